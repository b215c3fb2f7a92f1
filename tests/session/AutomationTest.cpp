// The four automation actions as another program runs them over the bus,
// against the application object with a scripted engine.
#include "session/AppHarness.h"

#include <gtest/gtest.h>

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
    h.mic->pump();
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
