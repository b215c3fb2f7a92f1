// A session's road from the microphone to text: jfk.wav fed through the
// fake input, cut by the recorder, each segment queued for the transcriber
// (over the scripted engine) in the order handed over, and the last one
// after stop.
#include "audio/Recorder.h"

#include "AudioTestSupport.h"
#include "EngineFolder.h"
#include "audio/Transcriber.h"
#include "foundation/Paths.h"
#include "platform/FakeAudioInput.h"
#include "support/FullDisk.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace audio_test;

namespace {

TEST(RecorderEndToEnd, SegmentsReachTheEngineInTheOrderSpoken)
{
    audio_tests::EngineFolder folder;
    folder.script("  And so, my fellow Americans.\n");
    const QString model = folder.model(QStringLiteral("ggml-test.bin"));

    // Speech, a 1.5 s pause, speech again, and a little silence: two cuts
    // apart, the second one ended by stop.
    auto in = std::make_unique<platform::FakeAudioInput>();
    platform::FakeAudioInput* input = in.get();
    const QString jfk = testing_support::fixture(QStringLiteral("jfk.wav"));
    input->appendSilence(0.512);
    ASSERT_TRUE(input->appendWav(jfk));
    input->appendSilence(1.5);
    ASSERT_TRUE(input->appendWav(jfk));
    input->appendSilence(double(4096 - input->queuedFrames() % 4096) / 16000); // whole tap buffers
    const std::size_t total = input->queuedFrames();
    ASSERT_EQ(total % 4096, 0u);
    Recorder recorder(std::move(in), &folder.clock());

    const platform::QueuePtr queue = folder.clock().makeQueue(QStringLiteral("pellix.transcribe"));
    QStringList texts;
    std::vector<std::size_t> sizes;
    auto transcribe = [&](const QString& file) {
        sizes.push_back(readWav(file).samples.size());
        queue->async([&, file] {
            const Transcriber::Result result = Transcriber::run(file, QString(), model, {}, true);
            texts << (result.ok() ? result.text : result.failure->message);
            QFile::remove(file); // the consumer's to delete
        });
    };
    recorder.onSegment = [&](const QString& file, double) { transcribe(file); };

    ASSERT_TRUE(startAndWait(recorder, *input, true, 0.7));
    ASSERT_EQ(input->pump(), total / 4096);
    folder.clock().runPending();
    const auto last = recorder.stop();
    ASSERT_TRUE(last);
    transcribe(*last);
    folder.clock().runPending();

    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(texts, QStringList(2, QStringLiteral("And so, my fellow Americans.")));
    // The engine got every sample of each segment, in order.
    QStringList runs = folder.calls().filter(QRegularExpression(QStringLiteral("^run ")));
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].section(QLatin1Char(' '), 1, 1).toULongLong(), sizes[0]);
    EXPECT_EQ(runs[1].section(QLatin1Char(' '), 1, 1).toULongLong(), sizes[1]);
    // Both readings, each with the pause after it up to the cut or the stop.
    EXPECT_EQ(sizes[0] + sizes[1], total);
}

// A take on a full disk: the engine gets every sample said, from memory,
// whether or not the model is kept loaded, and the words come back.
TEST(RecorderEndToEnd, ATakeTheDiskHadNoRoomForReachesTheEngineWhole)
{
    audio_tests::EngineFolder folder;
    folder.script("  And so, my fellow Americans.\n");
    const QString model = folder.model(QStringLiteral("ggml-test.bin"));
    auto in = std::make_unique<platform::FakeAudioInput>();
    platform::FakeAudioInput* input = in.get();
    ASSERT_TRUE(input->appendWav(testing_support::fixture(QStringLiteral("jfk.wav"))));
    input->appendSilence(double(4096 - input->queuedFrames() % 4096) / 16000);
    const std::size_t total = input->queuedFrames();
    Recorder recorder(std::move(in), &folder.clock());
    bool told = false;
    recorder.onDiskFull = [&] { told = true; };

    std::optional<QString> last;
    {
        testing_support::FullDisk disk(Paths::scratch());
        ASSERT_TRUE(startAndWait(recorder, *input, false, 0.7));
        ASSERT_EQ(input->pump(3), 3u);
        disk.fill();
        input->pump();
        folder.clock().runPending();
        last = recorder.stop();
        folder.clock().runPending();
        disk.free();
        ASSERT_TRUE(last);
        EXPECT_TRUE(told);
        EXPECT_LT(QFileInfo(*last).size(), qint64(total * 2)) << "the disk took it all";

        const Transcriber::Result result = Transcriber::run(*last, QString(), model, {}, false);
        ASSERT_TRUE(result.ok()) << result.failure->message.toStdString();
        EXPECT_EQ(result.text, QStringLiteral("And so, my fellow Americans."));
        const QStringList runs = folder.calls().filter(QRegularExpression(QStringLiteral("^run ")));
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].section(QLatin1Char(' '), 1, 1).toULongLong(), total);
        QFile::remove(*last);
    }
}

} // namespace
