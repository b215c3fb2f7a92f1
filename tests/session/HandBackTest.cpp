// Words that cannot be typed are handed back: on the clipboard with a card
// that stays until they are pasted or the card is closed, the focus left in
// the user's program, and the user's own clipboard put back afterwards.
#include "session/AppHarness.h"

#include "presentation/kit/Buttons.h"
#include "presentation/kit/NoticeCard.h"
#include "commands/Router.h"
#include "session/SessionTexts.h"
#include "settings_window/SettingsWindow.h"

#include <gtest/gtest.h>

using session_tests::AppHarness;
using session_tests::keepForReview;

namespace {

QString cardTitle()
{
    NoticeCard* card = NoticeCard::current();
    return card && card->view() ? card->view()->accessibleName() : QString();
}

void closeCard()
{
    ASSERT_NE(NoticeCard::current(), nullptr);
    NoticeCard::current()->view()->closeMark()->click();
}

// The editor stops as the chord for "Dear Sam," reaches it (the user's own
// copy on the clipboard), and "And eggs." is said meanwhile.
void sayTwoLinesAsTheEditorStops(AppHarness& h)
{
    h.desk.clipboard.userCopies(QStringLiteral("the user's own copy"));
    h.app->startSession();
    h.stalled = true; // from the chord on
    h.willHear(QStringLiteral("Dear Sam,"));
    h.say();
    h.quiet(1.0);
    h.run();
    h.advance(2);
    h.stall(true);
    h.willHear(QStringLiteral("And eggs."));
    h.say();
    h.quiet(1.0);
    h.run();
}

} // namespace

TEST(HandBack, WordsForAWindowWithoutATextBoxAreHandedBackUntilPasted)
{
    AppHarness h;
    h.desk.clipboard.userCopies(QStringLiteral("the user's own copy"));
    h.focusWithoutATextBox();
    h.dictateAndStop(QStringLiteral("Nobody typed this."));

    EXPECT_EQ(h.typed(), QString());
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Nobody typed this."));
    EXPECT_EQ(cardTitle(), SessionTexts::copiedPressPaste());
    // Nothing of ours comes forward: the user's Ctrl+V must reach their program.
    EXPECT_FALSE(h.app->settingsWindow && h.app->settingsWindow->isVisible());
    EXPECT_TRUE(h.desk.workspace.activations.isEmpty());

    keepForReview(NoticeCard::current()->panel(), QStringLiteral("handback-card"));
    // The card stays until it is read: time passes, it is still there.
    h.advance(120);
    EXPECT_EQ(cardTitle(), SessionTexts::copiedPressPaste());

    // The user pastes: the card goes, and their own copy comes back after the paste's pause.
    h.desk.clipboard.fetch();
    h.settle();
    EXPECT_EQ(NoticeCard::current(), nullptr);
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Nobody typed this."));
    h.advance(Paste::kRestoreDelay);
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("the user's own copy"));
}

// xterm pastes only the primary selection (Shift+Insert, the middle button)
// and takes Ctrl+V as a control character: the words are put there as well,
// and the card names the paste that works there. Closing the card lets go of
// them there too: Shift+Insert pastes no dictated word afterwards.
TEST(HandBack, WordsSaidIntoXtermAreGivenForItsOwnPaste)
{
    AppHarness h;
    h.desk.clipboard.userCopies(QStringLiteral("the user's own copy"));
    h.xtermInFront();
    h.dictateAndStop(QStringLiteral("ls -l"));

    EXPECT_TRUE(h.desk.keys.presses.empty());
    EXPECT_EQ(cardTitle(), SessionTexts::copiedPastePrimary());
    EXPECT_FALSE(cardTitle().contains(QStringLiteral("Ctrl+V")));
    EXPECT_EQ(h.desk.clipboard.primary, QStringLiteral("ls -l"));
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("ls -l"));
    closeCard();
    h.settle();
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("the user's own copy"));
    EXPECT_FALSE(h.desk.clipboard.primaryOurs);
    EXPECT_EQ(h.desk.clipboard.pastePrimary(), QString());

    // Selected by the user since: theirs, and left alone.
    h.dictateAndStop(QStringLiteral("ls -a"));
    ASSERT_EQ(h.desk.clipboard.primary, QStringLiteral("ls -a"));
    h.desk.clipboard.userSelects(QStringLiteral("selected by the user"));
    closeCard();
    h.settle();
    EXPECT_EQ(h.desk.clipboard.pastePrimary(), QStringLiteral("selected by the user"));
}

// Where Ctrl+V pastes, the card says Ctrl+V and the primary selection is
// left as it was.
TEST(HandBack, WordsForAnotherProgramLeaveThePrimarySelection)
{
    AppHarness h;
    h.desk.clipboard.primary = QStringLiteral("selected by the user");
    h.focusWithoutATextBox();
    h.dictateAndStop(QStringLiteral("Nobody typed this."));
    EXPECT_EQ(cardTitle(), SessionTexts::copiedPressPaste());
    EXPECT_EQ(h.desk.clipboard.primary, QStringLiteral("selected by the user"));
}

// A paste serves the card: Ctrl+V takes the words from the clipboard, and
// Shift+Insert in xterm from the primary selection. The card goes, and the
// user's own clipboard comes back after the paste's pause. A program that
// keeps a clipboard history reads the words the moment they arrive: that is
// no paste, so the card and the words stay for the user's own.
TEST(HandBack, APasteServesTheCardAndAReadAsTheWordsArriveDoesNot)
{
    struct Case {
        const char* what;
        void (AppHarness::*place)();
        std::function<void(platform::FakeClipboard&)> paste;
        QString card;
    };
    const Case cases[] = {
        {"Ctrl+V", &AppHarness::focusWithoutATextBox, [](platform::FakeClipboard& board) { board.fetch(); },
         SessionTexts::copiedPressPaste()},
        {"Shift+Insert in xterm", &AppHarness::xtermInFront,
         [](platform::FakeClipboard& board) { EXPECT_EQ(board.pastePrimary(), QStringLiteral("Kept for the paste.")); },
         SessionTexts::copiedPastePrimary()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppHarness h;
        h.desk.clipboard.userCopies(QStringLiteral("the user's own copy"));
        (h.*c.place)();
        h.dictateAndStop(QStringLiteral("Kept for the paste."));
        ASSERT_EQ(cardTitle(), c.card);

        c.paste(h.desk.clipboard);
        h.settle();
        h.advance(Paste::kRestoreDelay + 1);
        EXPECT_EQ(cardTitle(), c.card);
        EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Kept for the paste."));

        c.paste(h.desk.clipboard);
        h.settle();
        EXPECT_EQ(NoticeCard::current(), nullptr);
        h.advance(Paste::kRestoreDelay);
        EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("the user's own copy"));
    }
}

TEST(HandBack, ClosingTheCardGivesTheClipboardBackUnlessTheUserCopiedSince)
{
    struct Case {
        const char* what;
        bool copiesMeanwhile;
        QString after;
    };
    const Case cases[] = {
        {"closed", false, QStringLiteral("the user's own copy")},
        {"copied something else, then closed", true, QStringLiteral("a newer copy")},
    };
    for (const Case& c : cases) {
        AppHarness h;
        h.desk.clipboard.userCopies(QStringLiteral("the user's own copy"));
        h.focusWithoutATextBox();
        h.dictateAndStop(QStringLiteral("Handed back."));
        ASSERT_EQ(h.desk.clipboard.text(), QStringLiteral("Handed back.")) << c.what;
        if (c.copiesMeanwhile)
            h.desk.clipboard.userCopies(QStringLiteral("a newer copy"));
        closeCard();
        h.settle();
        EXPECT_EQ(NoticeCard::current(), nullptr) << c.what;
        EXPECT_EQ(h.desk.clipboard.text(), c.after) << c.what;
    }
}

TEST(HandBack, ASecondHandBackJoinsTheWordsStillWaiting)
{
    AppHarness h;
    h.desk.clipboard.userCopies(QStringLiteral("the user's own copy"));
    h.focusWithoutATextBox();
    h.dictateAndStop(QStringLiteral("First."));
    h.dictateAndStop(QStringLiteral("Second."));
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("First.\nSecond."));
    closeCard();
    h.settle();
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("the user's own copy"));
}

// Another card takes the place of ours, and is often given the very address
// ours had: it is still not ours. Words only named went with their card, and
// taking the words back (their history deleted) leaves the other card up.
TEST(HandBack, ACardThatTookOurCardsPlaceIsNeverTakenForOurs)
{
    for (const bool onClipboard : {true, false}) {
        SCOPED_TRACE(onClipboard ? "words on the clipboard" : "words named only");
        AppHarness h;
        h.desk.clipboard.userCopies(QStringLiteral("the user's own copy"));
        HandBack& back = h.app->handBacks();
        back.give(QStringLiteral("Dear Sam,"), QStringLiteral("Couldn’t type here"), {}, onClipboard);
        ASSERT_NE(NoticeCard::current(), nullptr);
        ASSERT_EQ(back.namesOnly(), !onClipboard);
        NoticeCard* other = NoticeCard::show({QStringLiteral("Microphone changed"), QString(), std::nullopt, nullptr}, 30);
        const quint64 number = other->number();
        EXPECT_FALSE(back.namesOnly());
        EXPECT_EQ(back.waiting(), onClipboard);
        back.withdraw();
        ASSERT_NE(NoticeCard::current(), nullptr);
        EXPECT_EQ(NoticeCard::current()->number(), number);
        EXPECT_EQ(cardTitle(), QStringLiteral("Microphone changed"));
        NoticeCard::current()->dismiss(false);
    }
}

// The field's program does not answer when the words come: the paste step
// leaves them on the clipboard and the end of the session hands them back.
// The user's clipboard comes back once they are pasted or the card is
// closed, never our own words in its place.
TEST(HandBack, WordsThePasteStepCouldNotTypeGiveTheUsersClipboardBack)
{
    for (const bool pastes : {true, false}) {
        SCOPED_TRACE(pastes ? "pasted" : "closed");
        AppHarness h;
        h.desk.clipboard.userCopies(QStringLiteral("the user's own copy"));
        h.desk.accessibility.answering = false;
        h.dictateAndStop(QStringLiteral("Not typed."));
        EXPECT_EQ(h.typed(), QString());
        EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Not typed."));
        ASSERT_EQ(cardTitle(), SessionTexts::copiedPressPaste());
        if (pastes) {
            h.advance(1);
            h.desk.clipboard.fetch();
            h.advance(Paste::kRestoreDelay);
        } else {
            closeCard();
            h.settle();
        }
        EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("the user's own copy"));
    }
}

// The editor stops as the chord for the first line reaches it, and the
// second line is said meanwhile: it waits for the editor, and goes in after
// the first once the editor wakes. An editor that stays stopped past the
// bound has both handed back on one card, and pastes nothing of them when it
// wakes after all.
TEST(HandBack, WordsSaidWhileTheEditorOwesAPasteWaitForIt)
{
    for (const bool wakes : {true, false}) {
        SCOPED_TRACE(wakes ? "wakes" : "stays stopped");
        AppHarness h;
        sayTwoLinesAsTheEditorStops(h);
        h.app->stopSession();
        h.settle();
        if (wakes) {
            h.advance(3);
            h.stall(false);
            h.settle();
            h.advance(Router::kRunnerBound);
            EXPECT_EQ(h.typed(), QStringLiteral("Dear Sam, And eggs. "));
            EXPECT_EQ(NoticeCard::current(), nullptr) << cardTitle().toStdString();
            h.advance(Paste::kRestoreDelay);
            EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("the user's own copy"));
            continue;
        }
        h.advance(Paste::kOwedBound);
        EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Dear Sam,\nAnd eggs."));
        ASSERT_NE(NoticeCard::current(), nullptr);
        EXPECT_EQ(NoticeCard::current()->view()->accessibleName(), QStringLiteral("Editor didn’t answer, so nothing was typed. Your words are on the clipboard."));
        keepForReview(NoticeCard::current()->panel(), QStringLiteral("handback-card-owed"));
        h.stall(false);
        h.settle();
        EXPECT_EQ(h.typed(), QString()) << "its chord pastes nothing now";
        closeCard();
        h.settle();
        EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("the user's own copy"));
    }
}

// The user copies something while the stopped editor owes the first line's
// paste, with the second line waiting behind it: both are named on the card,
// the second as it joins too, and nothing of ours is written over the copy,
// which stays once the card is closed. The card's Copy puts the words on the
// clipboard as the user's own: a later paste brings them back, not the older
// copy.
TEST(HandBack, OnceTheUserCopiedOverAnOwedPasteTheLinesAreNamedOnly)
{
    for (const bool copies : {false, true}) {
        SCOPED_TRACE(copies ? "copied from the card" : "the card closed");
        AppHarness h;
        sayTwoLinesAsTheEditorStops(h);
        h.desk.clipboard.userCopies(QStringLiteral("copied meanwhile"));
        const int copied = h.desk.clipboard.count;
        h.advance(Paste::kOwedLook);
        EXPECT_EQ(h.app->handBacks().words(), QStringLiteral("Dear Sam,\nAnd eggs."));
        // The card still says that the editor may paste the copy when it wakes.
        EXPECT_EQ(cardTitle(), SessionTexts::namedBesideTheUsersCopy({QStringLiteral("Editor")}));
        EXPECT_TRUE(cardTitle().endsWith(QStringLiteral("Editor may paste it when it wakes."))) << cardTitle().toStdString();
        h.app->stopSession();
        h.settle();
        EXPECT_EQ(h.app->handBacks().words(), QStringLiteral("Dear Sam,\nAnd eggs."));
        EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("copied meanwhile"));
        EXPECT_EQ(h.desk.clipboard.count, copied) << "nothing of ours was written over the copy";
        EXPECT_EQ(h.history().size(), 2) << "both are in History";
        keepForReview(NoticeCard::current()->panel(), QStringLiteral("handback-card-named-only"));
        if (!copies) {
            closeCard();
            h.settle();
            EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("copied meanwhile"));
            EXPECT_EQ(h.desk.clipboard.count, copied);
            continue;
        }
        ASSERT_NE(NoticeCard::current()->view()->actionButton(), nullptr);
        NoticeCard::current()->view()->actionButton()->click();
        h.settle();
        EXPECT_EQ(NoticeCard::current(), nullptr);
        EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Dear Sam,\nAnd eggs."));
        h.stall(false);
        h.settle();
        EXPECT_EQ(h.typed(), QString()) << "its chord pastes nothing now";
        h.app->startSession();
        h.willHear(QStringLiteral("Later."));
        h.say();
        h.quiet(1.0);
        h.run();
        EXPECT_EQ(h.typed(), QStringLiteral("Later. "));
        h.advance(Paste::kRestoreDelay + Paste::kOwedBound);
        EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Dear Sam,\nAnd eggs."));
    }
}

// The program the user copied from hands its text over but is too slow with
// its picture: after a paste the text comes back without the picture, and a
// card says so, once for that copy. Too slow with every format, nothing of
// the copy comes back: the dictated words stay, and a card says that too.
TEST(HandBack, ACopyThatComesBackWithoutItsPictureSaysSo)
{
    const platform::ClipboardContents copy{{QStringLiteral("image/png"), QByteArray("\x89PNG", 4)},
                                           {QStringLiteral("text/plain"), QByteArray("the user's own copy")}};
    struct Case {
        const char* what;
        QStringList slow;
        QString title;
        QString named;
    };
    const Case cases[] = {
        {"too slow with its picture", {QStringLiteral("image/png")}, SessionTexts::partlyBackTitle(),
         QStringLiteral("picture")},
        {"too slow with every format", {QStringLiteral("image/png"), QStringLiteral("text/plain")},
         SessionTexts::nothingBackTitle(), QStringLiteral("picture and text")},
    };
    for (const Case& c : cases) {
        AppHarness h;
        h.desk.clipboard.userCopies(copy);
        h.desk.clipboard.slow = c.slow;
        for (const QString& line : {QStringLiteral("Dear Sam,"), QStringLiteral("And eggs.")}) {
            SCOPED_TRACE(std::string(c.what) + ", " + line.toStdString());
            h.app->startSession();
            h.willHear(line);
            h.say();
            h.quiet(1.0);
            h.run();
            h.app->stopSession();
            h.advance(Paste::kRestoreDelay + 0.1);
            EXPECT_TRUE(h.typed().endsWith(line + QLatin1Char(' '))) << h.typed().toStdString();
            if (c.slow.size() == 1)
                EXPECT_EQ(h.desk.clipboard.data, platform::ClipboardContents{copy[1]}) << "what was handed over is back";
            else
                EXPECT_EQ(h.desk.clipboard.text(), line + QLatin1Char(' ')) << "nothing to put back: our words stay";
            if (line == QStringLiteral("Dear Sam,")) {
                EXPECT_EQ(cardTitle(), c.title);
                ASSERT_NE(NoticeCard::current(), nullptr);
                EXPECT_TRUE(NoticeCard::current()->view()->accessibleDescription().contains(c.named))
                    << NoticeCard::current()->view()->accessibleDescription().toStdString();
                h.advance(HandBack::kPartlyBackStay);
            }
            EXPECT_EQ(NoticeCard::current(), nullptr) << "once for that copy";
        }
    }
}

TEST(HandBack, ASessionStartsInAWindowNoProgramOwnsAndHandsItsWordsBack)
{
    AppHarness h;
    // A window manager's own dialog: no process id, nothing on the bus.
    h.desk.workspace.front = 0;
    h.desk.accessibility.focus = nullptr;
    h.dictateAndStop(QStringLiteral("Said to the dialog."));
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Said to the dialog."));
    EXPECT_EQ(cardTitle(), SessionTexts::copiedPressPaste());
}

TEST(HandBack, ThePillNeverSaysWordsAreWrittenWhenTheyCannotBe)
{
    AppHarness h;
    h.app->startSession();
    h.willHear(QStringLiteral("Typed."));
    h.say();
    h.quiet(1.0);
    h.run();
    ASSERT_EQ(h.typed(), QStringLiteral("Typed. "));
    EXPECT_FALSE(h.pill().contains(SessionTexts::wordsNotTyped()));

    // Typing goes off mid-session.
    h.desk.accessibility.isTrusted = false;
    h.willHear(QStringLiteral("Not typed."));
    h.say();
    h.quiet(1.0);
    h.run();
    h.advance(5); // past any passing message
    EXPECT_EQ(h.pill(), SessionTexts::wordsNotTyped());
    keepForReview(&h.app->hud.window(), QStringLiteral("pill-not-typed"));
    EXPECT_EQ(h.typed(), QStringLiteral("Typed. "));

    h.app->stopSession();
    h.settle();
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Not typed."));
    EXPECT_EQ(cardTitle(), SessionTexts::copiedPressPaste());
}
