// A recording transcribed end to end with the built engine folder: through
// the engine library in process and through whisper-cli. The test model
// transcribes nothing, so both ways succeed with empty text.
#include "audio/Engine.h"
#include "audio/Transcriber.h"
#include "foundation/Paths.h"
#include "platform/FakeScheduler.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

TEST(EndToEnd, TheRecordingGoesThroughTheLibraryAndThroughTheTool)
{
    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    const testing_support::Installed<platform::Scheduler> withClock(clock);
    Paths::setExecutableDirForTesting(QStringLiteral(PELLIX_BUILD_DIR "/bin"));
    ASSERT_EQ(Paths::engineDir(), QStringLiteral(PELLIX_BUILD_DIR "/lib/pellix/engine"));
    Engine::resetForTesting();
    QStringList log;
    Engine::log = [&log](const QString& line) { log << line; };

    const QString wav = testing_support::fixture("jfk.wav");
    const QString model = testing_support::fixture("for-tests-ggml-tiny.en.bin");
    const auto inProcess = Transcriber::run(wav, "Pellix", model, {}, /*keepLoaded=*/true);
    ASSERT_TRUE(inProcess.ok()) << inProcess.failure->message.toStdString();
    EXPECT_EQ(inProcess.text, "");
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("engine: loaded for-tests-ggml-tiny.en.bin in "));
    EXPECT_TRUE(QRegularExpression("^engine: 11000ms of audio in \\d+ms$").match(log[1]).hasMatch()) << log[1].toStdString();

    const auto tool = Transcriber::run(wav, "Pellix", model, {}, /*keepLoaded=*/false);
    ASSERT_TRUE(tool.ok()) << tool.failure->message.toStdString();
    EXPECT_EQ(tool.text, "");
    EXPECT_EQ(log.size(), 2);

    Engine::resetForTesting();
    Engine::log = [](const QString&) {};
    Paths::setExecutableDirForTesting({});
    clock.runPending();
}
