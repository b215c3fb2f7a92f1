// The four automation actions as another program runs them over the bus,
// against the application object with a scripted engine.
#include "session/AppHarness.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <future>

using session_tests::AppHarness;

namespace {

struct Outcome {
    std::optional<QVariant> value;
    QString error;    // the error's name, e.g. "Engine"
    QString message;
};

platform::AutomationService::Call callInto(Outcome& out)
{
    platform::AutomationService::Call call;
    call.ok = [&out](const QVariant& value) { out.value = value; };
    call.fail = [&out](const QString& name, const QString& message) {
        out.error = name;
        out.message = message;
    };
    return call;
}

} // namespace

TEST(Automation, StartDictatingTogglesATakeAndTellsWhetherItRecords)
{
    AppHarness h;
    ASSERT_TRUE(h.automation->started);
    Outcome first, second;
    h.automation->handlers.startDictating(callInto(first));
    EXPECT_EQ(first.value, QVariant(true));
    h.say(1.0);
    h.pump();
    h.willHear(QStringLiteral("Typed by the action."));
    h.automation->handlers.startDictating(callInto(second));
    EXPECT_EQ(second.value, QVariant(false));
    h.settle();
    EXPECT_EQ(h.typed(), QStringLiteral("Typed by the action. "));
}

TEST(Automation, ListenAnswersWhenTheListenEnds)
{
    AppHarness h;
    Outcome heard;
    h.automation->handlers.listenAndReturnText(callInto(heard));
    EXPECT_FALSE(heard.value);  // the reply waits for the words
    h.willHear(QStringLiteral("Buy milk"));
    h.say(1.0);
    h.quiet(2.0);
    h.run();
    EXPECT_EQ(heard.value, QVariant(QStringLiteral("Buy milk")));

    h.app->startSession();
    Outcome busy;
    h.automation->handlers.listenAndReturnText(callInto(busy));
    EXPECT_EQ(busy.error, QStringLiteral("Engine"));
    EXPECT_EQ(busy.message, QStringLiteral("Pellix is already listening"));
}

TEST(Automation, TranscribesAFileAndReadsTheLastDictation)
{
    AppHarness h;
    Outcome none;
    h.automation->handlers.lastDictation(callInto(none));
    h.settle();
    EXPECT_EQ(none.value, QVariant(QString()));

    h.willHear(QStringLiteral("From a memo."));
    Outcome file;
    h.automation->handlers.transcribeAudio(testing_support::fixture(QStringLiteral("jfk.wav")), callInto(file));
    h.settle();
    EXPECT_EQ(file.value, QVariant(QStringLiteral("From a memo.")));
    EXPECT_TRUE(h.scratch().isEmpty());

    Outcome last;
    h.automation->handlers.lastDictation(callInto(last));
    h.settle();
    EXPECT_EQ(last.value, QVariant(QStringLiteral("From a memo.")));

    const QList<std::tuple<QString, QString, QString>> refused{
        {QStringLiteral("relative/memo.wav"), QStringLiteral("Engine"), QStringLiteral("Pass the audio file’s full path.")},
        {h.support.file(QStringLiteral("missing.wav")), QStringLiteral("Engine"), QStringLiteral("That file could not be read.")},
    };
    for (const auto& [path, name, message] : refused) {
        Outcome out;
        h.automation->handlers.transcribeAudio(path, callInto(out));
        h.settle();
        EXPECT_EQ(out.error, name) << path.toStdString();
        EXPECT_TRUE(out.message.startsWith(message)) << out.message.toStdString();
    }
    testing_support::writeFile(h.support.file(QStringLiteral("empty.m4a")), {});
    Outcome empty;
    h.automation->handlers.transcribeAudio(h.support.file(QStringLiteral("empty.m4a")), callInto(empty));
    h.settle();
    EXPECT_EQ(empty.error, QStringLiteral("NoAudio"));
    EXPECT_EQ(empty.message, QStringLiteral("No audio was passed in."));
}

TEST(Automation, TheLastDictationNeverWaitsForAFileTranscription)
{
    AppHarness h;
    History::add({QDateTime::currentDateTimeUtc(), QStringLiteral("Said before."), {}, {}, {}, History::Source::take});
    std::promise<void> entered;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    h.whileTranscribing = [&] {
        entered.set_value();
        released.wait_for(std::chrono::seconds(10));
    };
    h.willHear(QStringLiteral("From a long memo."));
    Outcome file;
    h.automation->handlers.transcribeAudio(testing_support::fixture(QStringLiteral("jfk.wav")), callInto(file));
    // Another thread runs the transcription, which stays busy until released.
    auto worker = std::async(std::launch::async, [&] { h.clock.runPending(); });
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    Outcome last;
    h.automation->handlers.lastDictation(callInto(last));
    h.clock.runPending();
    EXPECT_EQ(last.value, QVariant(QStringLiteral("Said before.")));

    release.set_value();
    worker.get();
    h.settle();
    EXPECT_EQ(file.value, QVariant(QStringLiteral("From a long memo.")));
}

TEST(Automation, QuittingAnswersEveryCallerStillWaiting)
{
    AppHarness h;
    const auto resume = qScopeGuard([] { Transcriber::resumeForTesting(); });
    int answers = 0;
    const auto counted = [&answers](Outcome& out) {
        platform::AutomationService::Call call = callInto(out);
        const auto fail = call.fail;
        call.fail = [&answers, fail](const QString& name, const QString& message) {
            ++answers;
            fail(name, message);
        };
        const auto ok = call.ok;
        call.ok = [&answers, ok](const QVariant& value) {
            ++answers;
            ok(value);
        };
        return call;
    };
    Outcome listening, file;
    h.automation->handlers.listenAndReturnText(counted(listening));
    h.willHear(QStringLiteral("Never heard."));
    h.automation->handlers.transcribeAudio(testing_support::fixture(QStringLiteral("jfk.wav")), counted(file));
    ASSERT_TRUE(h.app->recorder.isRecording());

    h.app->shutdown();
    EXPECT_FALSE(h.app->recorder.isRecording());
    EXPECT_TRUE(h.automation->stopped);
    for (const Outcome* out : {&listening, &file}) {
        EXPECT_EQ(out->error, QStringLiteral("Engine"));
        EXPECT_EQ(out->message, QStringLiteral("Pellix is quitting"));
    }
    // The transcription queued before the quit answers no one a second time.
    h.settle();
    EXPECT_EQ(answers, 2);
    EXPECT_FALSE(file.value);
}
