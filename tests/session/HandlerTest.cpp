// The transcript handler's order of decisions, and delivery outside and
// inside a session.
#include "session/AppHarness.h"

#include <gtest/gtest.h>

using session_tests::AppHarness;

namespace {

struct Row {
    const char* said;
    bool inSession;
    bool choicesOnScreen;
    // What must follow.
    const char* typed;
    const char* pill;     // nullptr: not checked
    bool sessionAfter;
    bool stubWaits;
    bool actionRun;
    bool choicesAfter;
};

} // namespace

TEST(Handler, DecidesInItsFixedOrder)
{
    const Row rows[] = {
        // empty: nothing usable
        {"   ", false, false, "", "Didn’t catch that", false, false, false, false},
        // stop phrase during a session: the session ends, nothing is typed
        {"Pellix, stop listening.", true, false, "", nullptr, false, false, false, false},
        // the wake word alone waits for its request
        {"Pellix", false, false, "", nullptr, false, true, false, false},
        // a voice action runs instead of being typed
        {"Pellix journal entry felt calm today please", false, false, "", nullptr, false, false, true, false},
        // an answer to the choices on screen picks a row (a new line)
        {"the first one", false, true, "\n", nullptr, false, false, false, false},
        // other words close the choices and are handled as words
        {"Just words.", false, true, "Just words. ", nullptr, false, false, false, false},
        // text with an editing command after the wake word
        {"Dear Sam Pellix new line", false, false, "Dear Sam\n", nullptr, false, false, false, false},
        // a short command said alone acts at once instead of waiting as a request
        {"Pellix new line", false, false, "\n", nullptr, false, false, false, false},
        // plain words
        {"Plain words.", false, false, "Plain words. ", nullptr, false, false, false, false},
        // a wake-word request that matches nothing is offered back
        {"Pellix scratch hat", false, false, "", nullptr, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.said);
        AppHarness h;
        h.app->settings.actions.on = {QStringLiteral("journal")};
        if (row.inSession)
            h.app->startSession();
        if (row.choicesOnScreen)
            h.app->presentChoices({{QStringLiteral("New line"), QStringLiteral("“new line”"),
                                    QStringLiteral("Pellix, new line")}},
                                  QStringLiteral("new lime"), std::nullopt, false);
        h.app->handle(QString::fromUtf8(row.said), false, std::nullopt, false, true,
                      row.inSession ? h.app->sessionID : std::nullopt);
        h.advance(0.2);
        EXPECT_EQ(h.typed(), QString::fromUtf8(row.typed));
        if (row.pill)
            EXPECT_EQ(h.pill(), QString::fromUtf8(row.pill));
        EXPECT_EQ(!h.app->session.isOff(), row.sessionAfter);
        EXPECT_EQ(h.app->wakeStub.has_value(), row.stubWaits);
        EXPECT_EQ(h.journalWritten(), row.actionRun);
        EXPECT_EQ(h.app->pendingChoice.has_value(), row.choicesAfter);
        EXPECT_EQ(h.app->choicesShown(), row.choicesAfter);
    }
}

TEST(Handler, WakeWordAloneJoinsTheNextWordsWithinTenSeconds)
{
    struct Case { double later; const char* typed; bool actionRun; };
    for (const Case& c : {Case{5, "", true}, Case{12, "journal entry felt calm today please ", false}}) {
        AppHarness h;
        h.app->settings.actions.on = {QStringLiteral("journal")};
        h.app->handle(QStringLiteral("Pellix"), false, std::nullopt, false, true, std::nullopt);
        EXPECT_TRUE(h.app->wakeStub);
        h.advance(c.later);
        h.app->handle(QStringLiteral("journal entry felt calm today please"), false, std::nullopt, false, true,
                      std::nullopt);
        h.settle();
        EXPECT_EQ(h.typed(), QString::fromUtf8(c.typed)) << c.later;
        EXPECT_EQ(h.journalWritten(), c.actionRun) << c.later;
        EXPECT_FALSE(h.app->wakeStub);
    }
}

TEST(Handler, ChoicesEndByPickCancelTimeoutOrTheRequestAsSaid)
{
    const QList<Suggest::Choice> two{
        {QStringLiteral("New line"), QStringLiteral("“new line”"), QStringLiteral("Pellix, new line")},
        {QStringLiteral("Undo"), QStringLiteral("“undo”"), QStringLiteral("Pellix, undo")},
    };
    struct Case { std::function<void(App&)> act; double wait; const char* typed; const char* pill; bool open; };
    const Case cases[] = {
        {[](App& a) { a.pickChoice(2); }, 0.2, "new lime ", nullptr, false},            // "three": as said
        {[](App& a) { a.pickChoice(3); }, 0.2, "", nullptr, true},                      // "four": nothing
        {[](App& a) { a.cancelChoice(); }, 0.2, "", "Cancelled. Nothing was typed.", false},
        {[](App&) {}, 25.5, "", nullptr, false},                                        // timeout, silent
        {[](App& a) { a.typeChoice(QStringLiteral("typed instead")); }, 0.2, "typed instead ", nullptr, false},
    };
    for (const Case& c : cases) {
        AppHarness h;
        h.app->presentChoices(two, QStringLiteral("new lime"), std::nullopt, false);
        c.act(*h.app);
        h.advance(c.wait);
        EXPECT_EQ(h.typed(), QString::fromUtf8(c.typed));
        if (c.pill)
            EXPECT_EQ(h.pill(), QString::fromUtf8(c.pill));
        EXPECT_EQ(h.app->pendingChoice.has_value(), c.open);
    }
}

TEST(Handler, PickedWordsThatMatchNothingAreTypedNotOfferedAgain)
{
    AppHarness h;
    h.app->presentChoices({{QStringLiteral("X"), QStringLiteral("x"), QStringLiteral("Pellix new lime")}},
                          QStringLiteral("new lime"), std::nullopt, false);
    h.app->pickChoice(0);
    h.advance(0.2);
    EXPECT_FALSE(h.app->pendingChoice);
    EXPECT_EQ(h.typed(), QStringLiteral("Pellix new lime "));
}

TEST(Handler, LongPauseStartsAParagraphOnlyBeforeText)
{
    struct Case { const char* said; const char* typed; };
    for (const Case& c : {Case{"Next part.", "\n\nNext part. "}, Case{"Pellix scratch that", ""}}) {
        AppHarness h;
        h.app->handle(QString::fromUtf8(c.said), true, std::nullopt, false, true, std::nullopt);
        h.settle();
        EXPECT_EQ(h.typed(), QString::fromUtf8(c.typed)) << c.said;
    }
}

TEST(Handler, SwitchedOffCommandsAreTypedAsWords)
{
    AppHarness h;
    h.app->settings.voice.disabled = {VoiceCommands::Command::newLine().key()};
    h.app->handle(QStringLiteral("Dear Sam Pellix new line"), false, std::nullopt, false, false, std::nullopt);
    h.settle();
    EXPECT_EQ(h.typed(), QStringLiteral("Dear Sam Pellix new line "));
}

TEST(Delivery, SessionCommandsActBetweenTheRoutersDeliveries)
{
    AppHarness h;
    h.app->startSession();
    const Place here = h.app->places.current();
    using VoiceCommands::Command;
    using VoiceCommands::Item;
    // Paste here with nothing waiting; lock to an app that is not open.
    h.app->deliver({Item::makeText(QStringLiteral("One.")), Item::makeCommand(Command::pasteHere())}, here,
                   h.app->sessionID);
    h.settle();
    EXPECT_EQ(h.typed(), QStringLiteral("One. "));
    EXPECT_EQ(h.pill(), QStringLiteral("Nothing is waiting"));
    h.app->deliver({Item::makeCommand(Command::lock(QStringLiteral("Nowhere")))}, here, h.app->sessionID);
    EXPECT_EQ(h.pill(), QStringLiteral("No app called Nowhere is open"));
    h.app->deliver({Item::makeCommand(Command::lock())}, here, h.app->sessionID);
    EXPECT_EQ(h.pill(), QStringLiteral("Locked to Editor. Look anywhere, keep talking."));
    EXPECT_TRUE(h.app->router().mode.isLocked());
    h.app->deliver({Item::makeCommand(Command::unlock())}, here, h.app->sessionID);
    EXPECT_FALSE(h.app->router().mode.isLocked());

    // While draining, the session-wide commands are dropped, the words still go.
    h.app->stopSession();
    h.app->deliver({Item::makeCommand(Command::lock()), Item::makeText(QStringLiteral(" Two."))}, here,
                   h.app->sessionID);
    EXPECT_FALSE(h.app->router().mode.isLocked());
    h.settle();
    EXPECT_EQ(h.typed(), QStringLiteral("One. Two. "));
}
