// The command runner against a real X server, accessibility bus and clipboard,
// typing into our own text-field program (run-under-xvfb.sh starts them).
#include "commands/CommandRunner.h"
#include "platform/Desktop.h"
#include "TextFields.h"

#include <gtest/gtest.h>

using testing_desktop::focus;
using testing_desktop::kWait;
using testing_desktop::TextFields;

namespace {

QList<CommandRunner::Step> heard(const char* line)
{
    return CommandRunner::plan(VoiceCommands::parse(QString::fromUtf8(line), VoiceCommands::Rule::wake));
}

} // namespace

TEST(RunnerDesktop, TypesALineWithANewLineThenScratchesIt)
{
    ASSERT_TRUE(platform::Desktop::shared().accessibility->trusted());
    TextFields app;
    app.ask("copy " + QString::fromLatin1(QByteArray("the user's words").toPercentEncoding()));
    // What the user copied is read ahead, as a take's start does.
    auto* clipboard = platform::Desktop::shared().clipboard;
    clipboard->prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->contents().has_value(); }, kWait));
    app.set("area", "Notes: ");
    ASSERT_TRUE(focus(app, "area", "AXTextArea"));
    app.ask("select area 7 0");

    Feedback feedback;
    feedback.soundsOn = false;
    feedback.speech = Feedback::Speech::off;
    Ledger ledger(std::make_shared<MacTextContext>());
    CommandRunner runner(ledger, feedback, Platform::make());

    ASSERT_TRUE(runner.run(heard("Dear Sam,")));
    ASSERT_TRUE(runner.run(heard("buy milk Pellix new line call mum")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner.busy(); }, kWait));
    EXPECT_EQ(app.get("area").text, "Notes: Dear Sam, buy milk\ncall mum ");

    // Straight behind another paste: the scratch waits for the program to
    // take the text, so it reads the field only once the text is there.
    ASSERT_TRUE(runner.run(heard("and eggs")));
    ASSERT_TRUE(runner.run(heard("Pellix scratch that")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner.busy(); }, kWait));
    ASSERT_TRUE(runner.run(heard("Pellix scratch that")));

    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("area").text == "Notes: Dear Sam, "; }, kWait))
        << app.get("area").text.toStdString();
    // The field shows the edit before the runner has put the caret back and
    // re-cut its run: on a busy machine that takes a while longer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner.busy(); }, kWait));
    ASSERT_TRUE(ledger.entry);
    EXPECT_EQ(ledger.entry->chunks, QStringList{"Dear Sam, "});
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.clipboard() == "the user's words"; }, kWait))
        << "the user's clipboard is back";
}
