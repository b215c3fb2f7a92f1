// The engine binding's states with the scripted engine library and the fake
// clock: load, replace, refuse, idle release, failures and the exit guard.
#include "EngineFolder.h"

#include "audio/Engine.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <unistd.h>

using namespace audio_tests;

namespace {

class EngineBinding : public ::testing::Test {
protected:
    EngineFolder folder;
    QString wav = folder.file("take.wav");
    void SetUp() override { testing_support::writeFile(wav, engineWav(QList<qint16>(32000, 1000))); }

    int countOf(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : folder.calls())
            n += line.startsWith(prefix);
        return n;
    }
};

// Polls for up to thirty seconds.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 15000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

bool matches(const QString& text, const char* pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(pattern))).match(text).hasMatch();
}

} // namespace

TEST_F(EngineBinding, LoadsOnceRunsAndRecordsTheTiming)
{
    const QString model = folder.model("ggml-small.en.bin");
    folder.script("  Hello there.\n[MUSIC]\n");

    EXPECT_EQ(Engine::transcribe(wav, model, "Hello, welcome. Pellix.", 6), "  Hello there.\n[MUSIC]\n");
    EXPECT_EQ(Engine::transcribe(wav, model, "", 6), "  Hello there.\n[MUSIC]\n");

    EXPECT_EQ(folder.calls(), (QStringList{"load " + model, "run 32000 6 Hello, welcome. Pellix.", "run 32000 6 "}));
    const QStringList log = folder.log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(matches(log[0], "engine: loaded ggml-small\\.en\\.bin in \\d+ms")) << log[0].toStdString();
    EXPECT_TRUE(matches(log[1], "engine: 2000ms of audio in \\d+ms")) << log[1].toStdString();

    folder.clock().runPending();
    const QJsonObject speed = QJsonDocument::fromJson(testing_support::readFile(folder.support() + "/speed.json")).object();
    EXPECT_EQ(speed.value("ggml-small.en.bin").toArray().size(), 2);
}

TEST_F(EngineBinding, AnotherModelReplacesTheLoadedOne)
{
    const QString small = folder.model("ggml-small.en.bin");
    const QString large = folder.model("ggml-large-v3.bin");
    folder.script("Hi.\n");
    ASSERT_TRUE(Engine::transcribe(wav, small, "", 4));
    ASSERT_TRUE(Engine::transcribe(wav, large, "", 4));
    EXPECT_EQ(folder.calls(),
              (QStringList{"load " + small, "run 32000 4 ", "free " + small, "load " + large, "run 32000 4 "}));
    EXPECT_EQ(folder.log().filter(QRegularExpression("^engine: loaded ")).size(), 2);
}

TEST_F(EngineBinding, AModelThatWillNotLoadIsRefusedForTheProcess)
{
    const QString broken = folder.file("ggml-broken.bin");
    testing_support::writeFile(broken, "not a model");
    EXPECT_EQ(Engine::transcribe(wav, broken, "", 4), std::nullopt);
    EXPECT_EQ(Engine::transcribe(wav, broken, "", 4), std::nullopt);
    Engine::prewarm(broken);
    folder.clock().runPending();
    EXPECT_EQ(countOf("load "), 1);
    EXPECT_EQ(folder.log(), QStringList{"engine: ggml-broken.bin would not load; using whisper-cli"});
}

// A pre-warm only loads: nothing runs on the model before a segment, so a
// segment never waits for more than the load.
TEST_F(EngineBinding, PrewarmLoadsInTheBackgroundOnlyWhatExists)
{
    const QString model = folder.file("ggml-small.en.bin");
    Engine::prewarm(model);  // no file yet: nothing, and not refused
    folder.clock().runPending();
    EXPECT_EQ(countOf("load "), 0);

    folder.model("ggml-small.en.bin");
    Engine::prewarm(model);
    EXPECT_EQ(countOf("load "), 0);  // queued, not done on the caller's thread
    folder.clock().runPending();
    Engine::prewarm(model);  // loaded already: nothing
    folder.clock().runPending();
    EXPECT_EQ(folder.calls(), QStringList{"load " + model});
    folder.script("Hi.\n");
    EXPECT_EQ(Engine::transcribe(wav, model, "", 4), "Hi.\n");
    EXPECT_EQ(folder.calls(), (QStringList{"load " + model, "run 32000 4 "}));
    const QStringList log = folder.log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(matches(log[0], "engine: warmed ggml-small\\.en\\.bin in \\d+ms")) << log[0].toStdString();
}

TEST_F(EngineBinding, ATranscriptionWaitingForTheLoadGoesBeforeTheWarmUp)
{
    const QString model = folder.model("ggml-small.en.bin");
    const QString gate = folder.file("gate");
    qputenv("PELLIX_ENGINE_GATE", QFile::encodeName(gate));
    testing_support::writeFile(gate, "load");
    folder.script("Take.\n");

    std::thread warming([&] {
        Engine::prewarm(model);
        folder.clock().runPending();
    });
    ASSERT_TRUE(eventually([&] { return countOf("load ") == 1; }));
    std::optional<QString> heard;
    std::thread take([&] { heard = Engine::transcribe(wav, model, "", 4); });
    ASSERT_TRUE(eventually([] { return Engine::transcriptionsWaitingForTesting() == 1; }));
    QFile::remove(gate);
    warming.join();
    take.join();
    qunsetenv("PELLIX_ENGINE_GATE");

    EXPECT_EQ(heard, "Take.\n");
    EXPECT_EQ(folder.calls(), (QStringList{"load " + model, "run 32000 4 "}));
}

// OpenMP keeps a pool of workers per calling thread: the pre-warm, takes
// from several threads and the idle release all reach the library from one.
TEST_F(EngineBinding, EveryCallReachesTheLibraryFromOneThread)
{
    const QString model = folder.model("ggml-small.en.bin");
    const QString threads = folder.file("threads");
    qputenv("PELLIX_ENGINE_THREADS", QFile::encodeName(threads));
    folder.script("Hi.\n");
    Engine::prewarm(model);
    folder.clock().runPending();
    ASSERT_TRUE(Engine::transcribe(wav, model, "", 4));
    std::thread other([&] { EXPECT_TRUE(Engine::transcribe(wav, model, "", 4)); });
    other.join();
    folder.clock().advance(121);
    qunsetenv("PELLIX_ENGINE_THREADS");

    ASSERT_EQ(countOf("free "), 1);
    const QStringList ids = QString::fromUtf8(testing_support::readFile(threads)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(ids.size(), 4);  // load, two runs, free
    EXPECT_EQ(ids.count(ids.first()), ids.size()) << ids.join(' ').toStdString();
    EXPECT_NE(ids.first(), QString::number(gettid()));
}

TEST_F(EngineBinding, FreesTheModelAfterTwoIdleMinutes)
{
    const QString model = folder.model("ggml-small.en.bin");
    folder.script("Hi.\n");
    ASSERT_TRUE(Engine::transcribe(wav, model, "", 4));
    folder.clock().advance(100);
    ASSERT_TRUE(Engine::transcribe(wav, model, "", 4));  // moves the release on
    folder.clock().advance(100);
    EXPECT_EQ(countOf("free "), 0);
    folder.clock().advance(20);
    EXPECT_EQ(countOf("free "), 1);
    folder.clock().advance(600);
    EXPECT_EQ(folder.log().filter("engine: idle, model freed").size(), 1);

    // A pre-warm of the model already loaded does not move the release on.
    Engine::prewarm(model);
    folder.clock().runPending();
    folder.clock().advance(110);
    Engine::prewarm(model);
    folder.clock().advance(10);
    EXPECT_EQ(countOf("free "), 2);
    EXPECT_EQ(countOf("load "), 2);
}

TEST_F(EngineBinding, FailedRunsGiveNothingAndKeepTheModel)
{
    const QString model = folder.model("ggml-small.en.bin");
    folder.script("#code -2\n");
    EXPECT_EQ(Engine::transcribe(wav, model, "", 4), std::nullopt);
    EXPECT_TRUE(folder.log().last().endsWith("ms (failed -2)")) << folder.log().last().toStdString();

    folder.script(QByteArray(70000, 'a') + "\n");  // more than the 64 KiB buffer
    EXPECT_EQ(Engine::transcribe(wav, model, "", 4), std::nullopt);
    EXPECT_TRUE(folder.log().last().endsWith("ms (failed -3)"));

    folder.script("Back.\n");
    EXPECT_EQ(Engine::transcribe(wav, model, "", 4), "Back.\n");
    EXPECT_EQ(countOf("load "), 1);
    folder.clock().runPending();
    const QJsonObject speed = QJsonDocument::fromJson(testing_support::readFile(folder.support() + "/speed.json")).object();
    EXPECT_EQ(speed.value("ggml-small.en.bin").toArray().size(), 1);  // only successes are timed
}

TEST_F(EngineBinding, UnreadableAudioNeverReachesTheLibrary)
{
    const QString model = folder.model("ggml-small.en.bin");
    const QString empty = folder.file("empty.wav");
    testing_support::writeFile(empty, riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", "x", false)));
    const QString stereo = folder.file("stereo.wav");
    testing_support::writeFile(stereo, riff(chunk("fmt ", fmtBody(1, 2, 16000, 16)) + chunk("data", "abcd")));
    EXPECT_EQ(Engine::transcribe(empty, model, "", 4), std::nullopt);
    EXPECT_EQ(Engine::transcribe(stereo, model, "", 4), std::nullopt);
    EXPECT_EQ(Engine::transcribe(folder.file("missing.wav"), model, "", 4), std::nullopt);
    EXPECT_TRUE(folder.calls().isEmpty());
    EXPECT_TRUE(folder.log().isEmpty());
}

TEST_F(EngineBinding, InvalidUtf8IsReplacedNotDropped)
{
    const QString model = folder.model("ggml-small.en.bin");
    folder.script("caf\xc3\xa9 \xff!\n");
    EXPECT_EQ(Engine::transcribe(wav, model, "", 4), QString::fromUtf8("café \xef\xbf\xbd!\n"));
}

TEST(EngineWithoutLibrary, GivesNothingAndNeverLooksAgain)
{
    EngineFolder folder(/*withLibrary=*/false);
    const QString wav = folder.file("take.wav");
    testing_support::writeFile(wav, engineWav({1, 2, 3}));
    const QString model = folder.model("ggml-small.en.bin");
    EXPECT_EQ(Engine::transcribe(wav, model, "", 4), std::nullopt);
    QFile::link(QStringLiteral(PELLIX_BUILD_DIR "/tests/engine/libpellix-engine.so"),
                folder.engineDir() + "/libpellix-engine.so");
    EXPECT_EQ(Engine::transcribe(wav, model, "", 4), std::nullopt);
    EXPECT_TRUE(folder.log().isEmpty());
}

// Once the library has been used, the process ends right at exit, still with
// the status it asked for and with buffered output written.
TEST(EngineExitGuardDeathTest, KeepsTheExitStatusAndFlushesOutput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start, so the file is named
    // after the parent's process id rather than a temporary folder.
    const auto flushedFile = [](qint64 parent) {
        return QDir::tempPath() + QStringLiteral("/pellix-exit-guard-%1.txt").arg(parent);
    };
    const QString flushed = flushedFile(getpid());
    EXPECT_EXIT(
        {
            const QString flushed = flushedFile(getppid());
            EngineFolder folder;
            const QString wav = folder.file("take.wav");
            testing_support::writeFile(wav, engineWav({1, 2, 3}));
            folder.script("Hi.\n");
            Engine::enableExitGuard();
            if (!Engine::transcribe(wav, folder.model("ggml-small.en.bin"), "", 4))
                std::_Exit(90);
            FILE* out = std::fopen(QFile::encodeName(flushed).constData(), "w");
            std::fputs("buffered", out);  // no fflush: the guard must do it
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(testing_support::readFile(flushed), "buffered");
    QFile::remove(flushed);
}
