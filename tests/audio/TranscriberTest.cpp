// The transcriber: the prompt from the vocabulary, the choice between the
// engine library and whisper-cli, the tool's exact command line and
// environment, its failures and the clean-up chain on both ways.
#include "EngineFolder.h"

#include "audio/Transcriber.h"
#include "foundation/Paths.h"
#include "support/TestSupport.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>
#include <vector>

#include <sched.h>

using namespace audio_tests;

namespace {

class TranscriberRun : public ::testing::Test {
protected:
    EngineFolder folder;
    QString wav = folder.file("take.wav");
    QString model = folder.model("ggml-small.en.bin");
    QString cliLog = folder.file("cli.txt");

    void SetUp() override
    {
        testing_support::writeFile(wav, engineWav(QList<qint16>(16000, 100)));
        qputenv("PELLIX_FAKE_CLI_LOG", QFile::encodeName(cliLog));
        qputenv("PELLIX_FAKE_CLI_OUTPUT", QFile::encodeName(folder.file("cli-output.txt")));
    }
    void TearDown() override
    {
        for (const char* name : {"PELLIX_FAKE_CLI_LOG", "PELLIX_FAKE_CLI_OUTPUT", "PELLIX_FAKE_CLI_STATUS",
                                 "PELLIX_FAKE_CLI_HANG", "PELLIX_FAKE_CLI_PID"})
            qunsetenv(name);
        Transcriber::setWatchdogSecondsForTesting(600);
    }
    void toolSays(const QByteArray& text) { testing_support::writeFile(folder.file("cli-output.txt"), text); }
    QStringList toolSaw() const
    {
        return QString::fromUtf8(testing_support::readFile(cliLog)).split('\n').mid(0, 18);
    }
};

} // namespace

TEST(TranscriberPrompt, BuiltFromTheVocabulary)
{
    QStringList many;
    for (int i = 1; i <= 200; ++i)
        many << QStringLiteral("w%1").arg(i);
    EXPECT_EQ(Transcriber::primingPrompt(many.join(",")), many.mid(0, 150).join(", "));

    struct Case {
        const char* vocabulary;
        const char* prompt;
    } cases[] = {
        {"", ""},
        {" , ,\n", ""},
        {" ,  Kubernetes\u00a0 , \t,", "Hello, welcome. Kubernetes."},
        {"Pellix, Anya Ko\nGraphQL\r\nPostgres\u2028Qt\u0085gRPC\u000bKDE\u000cX11\u2029Wayland",
         "Hello, welcome. Pellix, Anya Ko, GraphQL, Postgres, Qt, gRPC, KDE, X11, Wayland."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transcriber::whisperPrompt(QString::fromUtf8(c.vocabulary)), QString::fromUtf8(c.prompt))
            << c.vocabulary;
}

// The thread count follows the CPUs the process may use (taskset, cpusets),
// not the machine's total.
TEST(TranscriberThreads, FollowTheUsableCpus)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all))
            cpus.push_back(cpu);
    }
    for (const int allowed : {1, 2, 3, 4, 8, 9, 16}) {
        if (allowed > int(cpus.size()))
            continue;
        SCOPED_TRACE(allowed);
        // On a thread of its own, so the test's own thread keeps every CPU.
        std::thread pinned([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (int i = 0; i < allowed; ++i)
                CPU_SET(cpus[i], &some);
            ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
            EXPECT_EQ(Transcriber::usableCores(), allowed);
            EXPECT_GE(Transcriber::threadCount(), 1);
            EXPECT_LE(Transcriber::threadCount(), std::min(allowed, 8));
        });
        pinned.join();
    }
}

TEST_F(TranscriberRun, TheToolGetsExactlyItsArgumentsAndTheEngineFolder)
{
    toolSays(" Hello pelix.\n[MUSIC]\nThanks for watching!\n");
    const auto result = Transcriber::run(wav, "", model, {{"hello", "Hi"}}, /*keepLoaded=*/false);
    ASSERT_TRUE(result.ok()) << result.failure->message.toStdString();
    EXPECT_EQ(result.text, "Hi Pellix.");
    // The thread count follows the free cores of the moment: 1 to 8.
    const QStringList saw = toolSaw();
    const int threads = saw.value(16).toInt();
    EXPECT_TRUE(threads >= 1 && threads <= 8) << saw.value(16).toStdString();
    EXPECT_EQ(saw, (QStringList{"args 16", "-m", model, "-f", wav, "-l", "en", "-nt", "-np", "--prompt", "",
                                "-sns", "-nth", "0.7", "-nf", "-t", QString::number(threads),
                                "LD_LIBRARY_PATH=" + folder.engineDir()}));
    EXPECT_TRUE(folder.calls().isEmpty());  // the library is never touched
}

// Other users can read a process's command line: the tool runs without the
// vocabulary, whether it stands in for the library or serves a file.
TEST_F(TranscriberRun, TheVocabularyNeverReachesTheToolsCommandLine)
{
    toolSays("From the tool.\n");
    const QString broken = folder.file("ggml-large-v3.bin");
    testing_support::writeFile(broken, "not a model");
    for (const auto& [file, keepLoaded] : {std::pair{model, false}, std::pair{broken, false}, std::pair{broken, true}}) {
        QFile::remove(cliLog);
        const auto result = Transcriber::run(wav, "Pellix, Qt", file, {}, keepLoaded);
        EXPECT_EQ(result.text, "From the tool.");
        EXPECT_EQ(toolSaw().mid(9, 2), (QStringList{"--prompt", ""})) << "keepLoaded " << keepLoaded;
    }
}

TEST_F(TranscriberRun, KeepLoadedUsesTheLibraryAndFallsBackSilently)
{
    folder.script("  Open the pelix file.\n(typing)\n");
    auto result = Transcriber::run(wav, "Pellix", model, {{"file", "folder"}}, /*keepLoaded=*/true);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.text, "Open the Pellix folder.");
    const QStringList run = folder.calls().value(1).split(' ');
    EXPECT_EQ(run.mid(0, 2), (QStringList{"run", "16000"}));
    EXPECT_TRUE(run.value(2).toInt() >= 1 && run.value(2).toInt() <= 8) << run.value(2).toStdString();
    EXPECT_EQ(run.mid(3).join(' '), "Hello, welcome. Pellix.");
    EXPECT_FALSE(QFile::exists(cliLog));

    // keepLoaded false leaves the loaded library alone.
    toolSays("From the tool.\n");
    result = Transcriber::run(wav, "", model, {}, false);
    EXPECT_EQ(result.text, "From the tool.");
    EXPECT_EQ(folder.calls().size(), 2);

    // A failed run, then a model the library refuses: the tool answers.
    folder.script("#code -2\n");
    EXPECT_EQ(Transcriber::run(wav, "", model, {}, true).text, "From the tool.");
    const QString broken = folder.file("ggml-large-v3.bin");
    testing_support::writeFile(broken, "not a model");
    QFile::remove(cliLog);
    result = Transcriber::run(wav, "", broken, {}, true);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.text, "From the tool.");
    EXPECT_EQ(toolSaw().value(2), broken);
}

// The session runs the transcriber on a plain background thread of its own.
TEST_F(TranscriberRun, RunsFromABackgroundThread)
{
    toolSays("From a queue.\n");
    folder.script("From the library.\n");
    Transcriber::Result viaTool, viaLibrary;
    std::thread worker([&] {
        viaTool = Transcriber::run(wav, "", model, {}, false);
        viaLibrary = Transcriber::run(wav, "", model, {}, true);
    });
    worker.join();
    EXPECT_EQ(viaTool.text, "From a queue.");
    EXPECT_EQ(viaLibrary.text, "From the library.");
}

TEST_F(TranscriberRun, FailuresCarryTheirMessage)
{
    auto expectFailure = [](const Transcriber::Result& result, const QString& message) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure->domain, "Pellix");
        EXPECT_EQ(result.failure->code, 3);
        EXPECT_EQ(result.failure->message, message);
        EXPECT_EQ(result.text, "");
    };
    expectFailure(Transcriber::run(wav, "", folder.file("ggml-gone.bin"), {}, true),
                  "model missing at " + folder.file("ggml-gone.bin"));

    qputenv("PELLIX_FAKE_CLI_STATUS", "1");
    toolSays("Partial words.\n");
    expectFailure(Transcriber::run(wav, "", model, {}, false), "whisper-cli exited 1");
    qunsetenv("PELLIX_FAKE_CLI_STATUS");

    // Output that is not UTF-8 counts as nothing said.
    toolSays("caf\xe9\n");
    const auto result = Transcriber::run(wav, "", model, {}, false);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.text, "");

    qputenv("PELLIX_FAKE_CLI_HANG", "1");
    Transcriber::setWatchdogSecondsForTesting(0.2);
    expectFailure(Transcriber::run(wav, "", model, {}, false), "whisper-cli exited 15");
    EXPECT_TRUE(QFile::exists(wav));  // the recording is the caller's

    // A tool that ignores the stop request is killed rather than waited for.
    qputenv("PELLIX_FAKE_CLI_HANG", "deaf");
    expectFailure(Transcriber::run(wav, "", model, {}, false), "whisper-cli exited 9");
}

TEST_F(TranscriberRun, QuittingEndsARunningToolAndRefusesNewRuns)
{
    const QString pidFile = folder.file("cli.pid");
    qputenv("PELLIX_FAKE_CLI_HANG", "1");
    qputenv("PELLIX_FAKE_CLI_PID", QFile::encodeName(pidFile));
    // Long enough that only quitting can end the run within the test.
    Transcriber::setWatchdogSecondsForTesting(30);
    auto running = std::async(std::launch::async, [&] { return Transcriber::run(wav, "", model, {}, false); });
    for (int i = 0; i < 3000 && !testing_support::readFile(pidFile).endsWith('\n'); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pid_t tool = pid_t(testing_support::readFile(pidFile).trimmed().toInt());
    ASSERT_GT(tool, 0);

    Transcriber::stopAll();
    const auto resume = qScopeGuard([] { Transcriber::resumeForTesting(); });
    ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Transcriber::Result result = running.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure->message, "Pellix is quitting");
    EXPECT_NE(::kill(tool, 0), 0);  // ended and reaped

    // Later runs start nothing, in the library or the tool.
    QFile::remove(cliLog);
    folder.script("From the library.\n");
    for (const bool keepLoaded : {false, true}) {
        const Transcriber::Result later = Transcriber::run(wav, "", model, {}, keepLoaded);
        ASSERT_FALSE(later.ok());
        EXPECT_EQ(later.failure->message, "Pellix is quitting");
    }
    EXPECT_FALSE(QFile::exists(cliLog));
}

TEST(TranscriberWithoutTool, FailsEvenWhenTheLibraryIsThere)
{
    EngineFolder folder(/*withLibrary=*/true, /*withTool=*/false);
    const QString wav = folder.file("take.wav");
    testing_support::writeFile(wav, engineWav({1, 2, 3}));
    folder.script("Words.\n");
    for (bool keepLoaded : {true, false}) {
        const auto result = Transcriber::run(wav, "", folder.model("ggml-small.en.bin"), {}, keepLoaded);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure->message, "whisper-cli missing at " + Paths::engineDir() + "/whisper-cli");
    }
    EXPECT_TRUE(folder.calls().isEmpty());
}
