#include "foundation/KeyCodes.h"
#include "foundation/MacKeys.h"
#include "foundation/Paste.h"
#include "foundation/UsersClipboard.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeScheduler.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using platform::ClipboardContents;
using platform::FakeKeys;

class PasteAtCursor : public ::testing::Test {
protected:
    PasteAtCursor()
    {
        Paste::resetForTesting();
        desk.workspace.apps = {{42, "Writer", "org.example.writer", 1}};
        desk.workspace.front = 42;
        desk.accessibility.focus = std::make_shared<platform::FakeElement>();
        desk.accessibility.focus->pidValue = 42;
    }
    ~PasteAtCursor() override
    {
        Paste::resetForTesting();
    }

    const ClipboardContents userContents{{"image/png", QByteArray("\x89PNG", 4)}, {"text/plain", "mine"}};
    platform::FakeScheduler clock;
    platform::FakeDesktop desk;
    const FakeKeys::Press ctrlV{XK_v, platform::ModControl};
    testing_support::Installed<platform::Scheduler> withClock{clock};
    int writes_ = 0; // of contents, once counted
};

TEST_F(PasteAtCursor, RestoresEveryFormatAfterTheTargetTookTheText)
{
    desk.clipboard.write(userContents);
    EXPECT_EQ(Paste::atCursor("hello"), PasteOutcome::pasted);
    EXPECT_EQ(desk.keys.presses, std::vector<FakeKeys::Press>{ctrlV});
    EXPECT_EQ(desk.clipboard.text(), "hello");
    desk.clipboard.fetch();
    clock.advance(1.1);
    EXPECT_EQ(desk.clipboard.text(), "hello");
    clock.advance(0.1);
    EXPECT_EQ(desk.clipboard.data, userContents);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PasteAtCursor, QuickPastesRestoreTheContentsFromBeforeTheFirst)
{
    desk.clipboard.write(userContents);
    Paste::atCursor("one");
    desk.clipboard.fetch();
    clock.advance(0.5);
    Paste::atCursor("two");
    desk.clipboard.fetch();
    clock.advance(1.1);
    EXPECT_EQ(desk.clipboard.text(), "two");
    clock.advance(0.1);
    EXPECT_EQ(desk.clipboard.data, userContents);
}

TEST_F(PasteAtCursor, RestoreGivesWayToANewCopyAndWaitsForTheTarget)
{
    desk.clipboard.write(userContents);
    Paste::atCursor("hello");
    desk.clipboard.fetch();
    clock.advance(0.5);
    desk.clipboard.userCopies("newer");
    clock.advance(2);
    EXPECT_EQ(desk.clipboard.text(), "newer");

    // The target is slow to take the text: the old contents wait for it...
    desk.clipboard.write(userContents);
    Paste::atCursor("slow");
    clock.advance(2.0);
    EXPECT_EQ(desk.clipboard.text(), "slow");
    desk.clipboard.fetch();
    clock.advance(0.1);
    EXPECT_EQ(desk.clipboard.data, userContents);

    // ...and a target that stopped answering still has the chord queued:
    // the user's contents wait for it, and come back once, as it takes its
    // own words.
    int& writes = writes_;
    desk.clipboard.wrote = [this](const ClipboardContents&) { ++writes_; };
    Paste::atCursor("taken late");
    clock.advance(Paste::kOwedBound - 1);
    EXPECT_EQ(desk.clipboard.text(), "taken late");
    EXPECT_EQ(desk.clipboard.pasteInto(1), "taken late");
    clock.advance(0);
    EXPECT_EQ(desk.clipboard.data, userContents);
    EXPECT_EQ(writes, 1);
}

TEST_F(PasteAtCursor, EmptyOrUnreadableClipboardKeepsTheText)
{
    struct Case {
        const char* what;
        bool unreadable;
    };
    for (const Case c : {Case{"empty", false}, Case{"its owner does not answer", true}}) {
        SCOPED_TRACE(c.what);
        Paste::resetForTesting();
        desk.clipboard.userCopies(c.unreadable ? userContents : ClipboardContents{});
        desk.clipboard.unanswered = c.unreadable;
        EXPECT_EQ(Paste::atCursor("one"), PasteOutcome::pasted);
        desk.clipboard.fetch();
        // A quick next paste does not take the first one's words for the user's.
        desk.clipboard.unanswered = false;
        Paste::atCursor("two");
        desk.clipboard.fetch();
        clock.advance(5);
        EXPECT_EQ(desk.clipboard.text(), "two") << "never wiped, never our own words put back";
    }
}

TEST_F(PasteAtCursor, UntrustedPasswordFieldOrNoFocusOnlyCopies)
{
    desk.clipboard.write(userContents);
    desk.accessibility.isTrusted = false;
    EXPECT_EQ(Paste::atCursor("hello"), PasteOutcome::copiedOnly);
    desk.accessibility.isTrusted = true;
    desk.accessibility.focus->password = true;
    EXPECT_EQ(Paste::atCursor("hello"), PasteOutcome::copiedOnly);
    // A program that does not say what its field is may hold a password field.
    desk.accessibility.focus->password = false;
    desk.accessibility.answering = false;
    EXPECT_EQ(Paste::atCursor("hello"), PasteOutcome::unanswered);
    EXPECT_EQ(Paste::atCursor("hello", PasteField{false, false, {}}), PasteOutcome::unanswered);
    EXPECT_TRUE(desk.keys.presses.empty());
    desk.accessibility.answering = true;
    desk.accessibility.focus->password = false;
    desk.keys.focusedWindow = false;
    EXPECT_EQ(Paste::atCursor("hello"), PasteOutcome::keysRefused) << "access is not what failed";
    EXPECT_TRUE(desk.keys.presses.empty());
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(desk.clipboard.text(), "hello");
    // The user's contents from before the first wait for the hand-back to
    // put them back, never our own words.
    EXPECT_EQ(UsersClipboard::keptForTesting(), std::optional(userContents));
    EXPECT_EQ(desk.clipboard.reads, 1);
}

// A program stops before it took a paste's text: its chord waits in its
// queue. A paste into another program and words left for a hand-back go on
// the clipboard meanwhile; the stopped program is still given its own words
// when it gets to the chord, and nobody else is.
TEST_F(PasteAtCursor, AChordsWordsAreKeptForItsProgramWhateverComesAfter)
{
    desk.workspace.apps << platform::RunningApp{43, "Chat", "org.example.chat", 2};
    desk.clipboard.userCopies(userContents);
    std::vector<Paste::Ending> first, second;
    EXPECT_EQ(Paste::atCursor("first", PasteField{}, [&](Paste::Ending e) { first.push_back(e); }), PasteOutcome::pasted);
    EXPECT_TRUE(Paste::owedBy(42));

    desk.workspace.front = 43;
    EXPECT_EQ(Paste::atCursor("second", PasteField{}, [&](Paste::Ending e) { second.push_back(e); }),
              PasteOutcome::pasted);
    EXPECT_EQ(desk.clipboard.pasteInto(2), "second");
    EXPECT_EQ(second, std::vector{Paste::Ending::taken});
    PasteField secure;
    secure.secure = true;
    EXPECT_EQ(Paste::atCursor("third", secure), PasteOutcome::copiedOnly);
    EXPECT_EQ(desk.clipboard.text(), "third");
    clock.advance(Paste::kRestoreDelay + 1);
    EXPECT_EQ(desk.clipboard.text(), "third") << "left for the hand-back";

    int waited = 0;
    Paste::whenTaken(42, 0, [&] { ++waited; });
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(desk.clipboard.pasteInto(1), "first");
    EXPECT_EQ(first, std::vector{Paste::Ending::taken});
    EXPECT_EQ(waited, 1);
    EXPECT_FALSE(Paste::owedBy(42));
    EXPECT_EQ(desk.clipboard.pasteInto(1), "third") << "its next paste is the user's own";
    Paste::whenTaken(42, 0, [&] { ++waited; });
    EXPECT_EQ(waited, 2) << "nothing owed: at once";
}

// How a chord its program has not got to ends: each way once, and one that
// ends untaken pastes nothing of ours when its program gets to it after all.
TEST_F(PasteAtCursor, EveryChordEndsOnceAndAnUntakenOnePastesNothingOfOurs)
{
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        Paste::Ending ending;
        QString thenPasted; // what the program is given when it gets to the chord
    };
    const Case cases[] = {
        {"the user copies something", [&] { desk.clipboard.userCopies(QStringLiteral("newer")); },
         Paste::Ending::userCopied, "newer"},
        {"the program ends", [&] { desk.workspace.apps.clear(); }, Paste::Ending::programGone, "mine"},
        {"it never gets there", [&] { clock.advance(Paste::kOwedBound); }, Paste::Ending::notTaken, ""},
        {"the words are taken back", [&] { EXPECT_TRUE(Paste::withdraw(7)); }, Paste::Ending::withdrawn, ""},
        {"it answers and skipped it", [&] { Paste::giveUp(42); }, Paste::Ending::ignored, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paste::resetForTesting();
        desk.workspace.apps = {{42, "Writer", "org.example.writer", 1}};
        desk.clipboard.userCopies(QStringLiteral("mine"));
        std::vector<Paste::Ending> endings;
        ASSERT_EQ(Paste::atCursor("words", PasteField{}, [&](Paste::Ending e) { endings.push_back(e); }, 7),
                  PasteOutcome::pasted);
        clock.advance(1);
        EXPECT_TRUE(endings.empty());
        c.meanwhile();
        clock.advance(Paste::kOwedLook);
        EXPECT_EQ(endings, std::vector{c.ending});
        EXPECT_FALSE(Paste::owedBy(42));
        EXPECT_FALSE(Paste::withdraw(7));
        clock.advance(Paste::kOwedBound + Paste::kRestoreDelay);
        EXPECT_EQ(desk.clipboard.pasteInto(1), c.thenPasted);
        if (c.ending == Paste::Ending::userCopied) {
            // Once the clipboard is ours again, it is given nothing of ours either.
            Paste::atCursor("next", PasteField{false});
            EXPECT_EQ(desk.clipboard.pasteInto(1), "");
        }
        EXPECT_EQ(endings.size(), 1u);
    }
}

// A program stopped at its chords and woke late: each paste, asked for as
// GTK asks (again with the next target while the answer is empty), gets its
// own chord's words or nothing; never a later chord's, never twice.
TEST_F(PasteAtCursor, EveryAskOfAPasteGetsItsOwnChordsWordsOrNothing)
{
    const QStringList gtk = {"UTF8_STRING", "COMPOUND_TEXT", "STRING", "text/plain;charset=utf-8"};
    struct Case {
        const char* what;
        std::function<void()> atFirstChord; // with the first chord owed
        QString firstPastes;
    };
    const Case cases[] = {
        {"the first chord ends untaken", [&] { clock.advance(Paste::kOwedBound); }, ""},
        // Its program pasted the user's copy from its owner, not from us.
        {"the user copies over it, and it pastes that",
         [&] {
             desk.clipboard.userCopies(QStringLiteral("copied"));
             clock.advance(Paste::kOwedLook);
             EXPECT_EQ(desk.clipboard.pasteInto(1, desk.keys.presses[0].time, gtk), "copied");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paste::resetForTesting();
        desk.keys.presses.clear();
        desk.clipboard.userCopies(userContents);
        std::vector<Paste::Ending> endings;
        const auto told = [&](Paste::Ending e) { endings.push_back(e); };
        ASSERT_EQ(Paste::atCursor("Line A.", PasteField{}, told), PasteOutcome::pasted);
        c.atFirstChord();
        ASSERT_EQ(Paste::atCursor("Line B.", PasteField{}, told), PasteOutcome::pasted);
        ASSERT_EQ(desk.keys.presses.size(), 2u);
        if (desk.clipboard.ours)
            EXPECT_EQ(desk.clipboard.pasteInto(1, desk.keys.presses[0].time, gtk), c.firstPastes);
        EXPECT_EQ(desk.clipboard.pasteInto(1, desk.keys.presses[1].time, gtk), "Line B.");
        EXPECT_EQ(desk.clipboard.pasteInto(1, desk.keys.presses[1].time, {"STRING"}), "Line B.")
            << "the same paste asking again";
        ASSERT_EQ(endings.size(), 2u);
        EXPECT_EQ(endings[1], Paste::Ending::taken);
    }
}

// A chord that ended untaken answers nothing but its own paste: the user's
// next paste in the program (pressing the paste keys, as the card asks, or
// in a new program given the same X client) gets what the clipboard holds on
// its first ask, whether or not the program got to the chord late, and
// whatever the user pressed in other programs meanwhile. The chord's own
// paste still gets nothing, also when the program stamps it with a later
// time (Qt asks with the latest event time it has seen), and when the
// user's press waited in the program's queue behind the chord. Each
// program asks as recorded (tests/desktop/pastes): Qt once with text/plain
// and once with UTF8_STRING, then never again for that paste.
TEST_F(PasteAtCursor, AChordThatEndedUntakenAnswersNoLaterPaste)
{
    const QStringList gtk = testing_support::recordedAsks("gtk-entry");
    const QStringList qt = testing_support::recordedAsks("qt-lineedit");
    struct Case {
        const char* what;
        std::function<void()> end;
        Paste::Ending ending;
    };
    const Case cases[] = {
        {"it never gets there", [&] { clock.advance(Paste::kOwedBound); }, Paste::Ending::notTaken},
        {"the words are taken back", [&] { EXPECT_TRUE(Paste::withdraw(7)); }, Paste::Ending::withdrawn},
        {"it answers and skipped it", [&] { Paste::giveUp(42); }, Paste::Ending::ignored},
    };
    enum class Late { never, asGtk, asQt, asQtWithTheUsersPressQueued };
    for (const Case& c : cases)
        for (const Late late : {Late::never, Late::asGtk, Late::asQt, Late::asQtWithTheUsersPressQueued}) {
            // A program that went past its chord has no press queued behind it.
            if (c.ending == Paste::Ending::ignored && late == Late::asQtWithTheUsersPressQueued)
                continue;
            SCOPED_TRACE(std::string(c.what)
                         + (late == Late::never  ? ", never asking for it"
                            : late == Late::asGtk ? ", then gets to the chord"
                            : late == Late::asQt  ? ", then gets to the chord with a later time"
                                                  : ", then gets to the chord and the user's press behind it"));
            Paste::resetForTesting();
            desk.keys.presses.clear();
            desk.clipboard.userCopies(QStringLiteral("mine"));
            std::vector<Paste::Ending> endings;
            ASSERT_EQ(Paste::atCursor("words", PasteField{}, [&](Paste::Ending e) { endings.push_back(e); }, 7),
                      PasteOutcome::pasted);
            const quint32 chord = desk.keys.presses.back().time;
            c.end();
            clock.advance(Paste::kOwedLook + Paste::kRestoreDelay);
            ASSERT_EQ(endings, std::vector{c.ending});
            ASSERT_EQ(desk.clipboard.text(), "mine");
            // The user's paste elsewhere, shortly before the program's late ask.
            EXPECT_EQ(desk.clipboard.ask(2, desk.clipboard.userPressesPaste(2), "UTF8_STRING"), QByteArray("mine"));
            if (late == Late::asGtk)
                EXPECT_EQ(desk.clipboard.pasteInto(1, chord, gtk), "") << "its own paste";
            if (late == Late::asQt)
                EXPECT_EQ(desk.clipboard.pasteInto(1, desk.serverTime += 3000, qt), "") << "its own paste, stamped late";
            if (late == Late::asQtWithTheUsersPressQueued) {
                desk.clipboard.userPressesPaste(1);
                const quint32 woke = desk.serverTime += 3000;
                EXPECT_EQ(desk.clipboard.pasteInto(1, woke, qt), "") << "its own paste, stamped late";
                EXPECT_EQ(desk.clipboard.pasteInto(1, woke, qt), "mine") << "the user's, stamped as late";
            }
            const quint32 users = desk.clipboard.userPressesPaste(1);
            EXPECT_EQ(desk.clipboard.ask(1, users, gtk.front()), QByteArray("mine")) << "the first ask of the next paste";
            EXPECT_EQ(desk.clipboard.pasteInto(1, ++desk.serverTime, gtk), "mine");
        }
}

// A program that got to its chord only after the user copied over it pasted
// their copy, from its owner, asking us nothing. Once it answered again, long
// after the chord, and was sent its next chord, stopped there with the
// user's Ctrl+V queued and woken with one late time, that chord's paste gets
// its words and the user's gets nothing while they are there. One that
// answers right after the chord may not have read its keys yet, and one that
// wakes only as we hold the clipboard again (for another program): its paste
// for the chord gets nothing, never the copy nor another line.
TEST_F(PasteAtCursor, AChordTheUserCopiedOverIsDoneWithOnceItsProgramAnswersAgain)
{
    const QStringList qt = testing_support::recordedAsks("qt-lineedit");
    desk.workspace.apps.push_back({43, "Other", "org.example.other", 2});
    enum class Then { wokeMeanwhile, answersBeforeItsKeys, wakesAsOursIsThere };
    for (const Then then : {Then::wokeMeanwhile, Then::answersBeforeItsKeys, Then::wakesAsOursIsThere}) {
        SCOPED_TRACE(then == Then::wokeMeanwhile          ? "it woke while the copy was on the clipboard"
                     : then == Then::answersBeforeItsKeys ? "it answers at once, its keys unread"
                                                          : "it wakes as ours is there again");
        Paste::resetForTesting();
        desk.workspace.front = 42;
        desk.clipboard.userCopies(QStringLiteral("mine"));
        std::vector<Paste::Ending> endings;
        ASSERT_EQ(Paste::atCursor("Line 1.", PasteField{}, [&](Paste::Ending e) { endings.push_back(e); }, 1),
                  PasteOutcome::pasted);
        desk.clipboard.userCopies(QStringLiteral("copy"));
        clock.advance(Paste::kOwedLook);
        ASSERT_EQ(endings, std::vector{Paste::Ending::userCopied});
        PasteField heard;
        heard.heard = true;
        if (then == Then::wokeMeanwhile) {
            clock.advance(Paste::kOwedBound);
            EXPECT_EQ(desk.clipboard.pasteInto(1, desk.serverTime += 3000, qt), "copy") << "from the copy's owner";
            ASSERT_EQ(Paste::atCursor("Line 3.", heard, {}, 3), PasteOutcome::pasted);
            desk.clipboard.userPressesPaste(1);
            const quint32 late = desk.serverTime += 3000;
            EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "Line 3.");
            EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "") << "the user's, while Line 3's words are there";
        } else if (then == Then::answersBeforeItsKeys) {
            ASSERT_EQ(Paste::atCursor("Line 3.", heard, {}, 3), PasteOutcome::pasted);
            const quint32 late = desk.serverTime += 3000;
            EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "") << "its paste for Line 1";
            EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "Line 3.");
        } else {
            desk.workspace.front = 43;
            ASSERT_EQ(Paste::atCursor("Line 2.", heard, {}, 2), PasteOutcome::pasted);
            const quint32 late = desk.serverTime += 3000;
            EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "") << "its paste for Line 1";
            EXPECT_EQ(desk.clipboard.pasteInto(2, late, qt), "Line 2.");
        }
    }
}

// A Qt program woken with chords queued asks for each in turn, with one
// late time: the first, whose words were taken back meanwhile, gets nothing,
// and only the second gets its words, never the first in its place, ahead
// of the keys sent between them; a press of the user's queued among them
// gets the user's contents, and takes no chord's turn.
TEST_F(PasteAtCursor, AProgramWokenWithChordsQueuedGetsEachChordsOwnWords)
{
    const QStringList qt = testing_support::recordedAsks("qt-lineedit");
    for (const bool usersPress : {false, true}) {
        SCOPED_TRACE(usersPress ? "the user's Ctrl+V queued between them" : "the chords alone");
        Paste::resetForTesting();
        desk.clipboard.userCopies(QStringLiteral("mine"));
        ASSERT_EQ(Paste::atCursor("Line A.", PasteField{}, {}, 1), PasteOutcome::pasted);
        ASSERT_TRUE(Paste::withdraw(1));
        if (usersPress)
            desk.clipboard.userPressesPaste(1);
        ASSERT_EQ(Paste::atCursor("Line B.", PasteField{}, {}, 2), PasteOutcome::pasted);
        ASSERT_EQ(Paste::atCursor("Line C.", PasteField{}, {}, 3), PasteOutcome::pasted);
        const quint32 late = desk.serverTime += 3000;
        EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "") << "the chord taken back";
        if (usersPress)
            EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "") << "the user's, while B and C are owed";
        EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "Line B.");
        EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "Line C.");
        EXPECT_FALSE(Paste::owedBy(42));
    }
}

// A Qt program that pasted one line, then stopped with the user's Ctrl+V
// queued ahead of the next chord, which ended meanwhile (its words handed
// back on the clipboard, or taken back), is woken and asks for both pastes
// with one late time. The chord's own paste gets nothing, never the
// clipboard's contents. The user's gets them when we held the clipboard
// since the program's last paste (it would have asked us had it got to the
// press before); after a copy elsewhere, the press may have pasted that
// copy long ago, and the first paste gets nothing too.
TEST_F(PasteAtCursor, AnEndedChordBehindTheUsersQueuedPasteGetsNothingWhenWokenLate)
{
    const QStringList qt = testing_support::recordedAsks("qt-lineedit");
    for (const bool copied : {false, true})
        for (const bool handedBack : {true, false}) {
            SCOPED_TRACE(std::string(handedBack ? "it never got there, its words handed back" : "its words taken back")
                         + (copied ? ", the user copied before their press" : ""));
            Paste::resetForTesting();
            desk.clipboard.userCopies(QStringLiteral("mine"));
            ASSERT_EQ(Paste::atCursor("Line 1.", PasteField{}, {}, 1), PasteOutcome::pasted);
            EXPECT_EQ(desk.clipboard.pasteInto(1, desk.keys.presses.back().time, qt), "Line 1.");
            clock.advance(Paste::kOwedLook + Paste::kRestoreDelay);
            if (copied)
                desk.clipboard.userCopies(QStringLiteral("copy"));
            desk.clipboard.userPressesPaste(1);
            std::vector<Paste::Ending> endings;
            ASSERT_EQ(Paste::atCursor("Line 2.", PasteField{}, [&](Paste::Ending e) { endings.push_back(e); }, 2),
                      PasteOutcome::pasted);
            UsersClipboard::ClaimPtr card;
            if (handedBack) {
                clock.advance(Paste::kOwedBound);
                card = UsersClipboard::claim(true);
                card->show(QStringLiteral("Line 2."));
            } else {
                ASSERT_TRUE(Paste::withdraw(2));
            }
            clock.advance(Paste::kOwedLook + Paste::kRestoreDelay);
            ASSERT_EQ(endings, std::vector{handedBack ? Paste::Ending::notTaken : Paste::Ending::withdrawn});
            const QString held = handedBack ? QStringLiteral("Line 2.") : copied ? QStringLiteral("copy") : QStringLiteral("mine");
            ASSERT_EQ(desk.clipboard.text(), held);
            const quint32 late = desk.serverTime += 3000;
            EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), copied ? QString() : held) << "the user's, queued ahead of the chord";
            EXPECT_EQ(desk.clipboard.pasteInto(1, late, qt), "") << "the chord's own";
            desk.clipboard.userPressesPaste(1);
            EXPECT_EQ(desk.clipboard.pasteInto(1, ++desk.serverTime, qt), held) << "the user's next paste";
        }
}

// The user's own paste into the program right after our line was pasted
// there (within the pause before their clipboard comes back) gets nothing,
// never the line a second time; a paste elsewhere is no business of the
// line's program: it gets what the clipboard holds, the line. After the
// pause the user's contents paste.
TEST_F(PasteAtCursor, TheUsersPasteRightAfterOursNeverPastesTheLineAgain)
{
    desk.clipboard.userCopies(QStringLiteral("mine"));
    const QStringList qt = testing_support::recordedAsks("qt-lineedit");
    const QStringList gtk = testing_support::recordedAsks("mousepad");
    for (const QStringList& asks : {qt, gtk}) {
        ASSERT_EQ(Paste::atCursor("Dear Sam,"), PasteOutcome::pasted);
        EXPECT_EQ(desk.clipboard.pasteInto(1, desk.keys.presses.back().time, asks), "Dear Sam,");
        clock.advance(0.5);
        EXPECT_EQ(desk.clipboard.pasteInto(1, desk.clipboard.userPressesPaste(1), asks), "")
            << asks.front().toStdString();
        EXPECT_EQ(desk.clipboard.pasteInto(2, desk.clipboard.userPressesPaste(2), asks), "Dear Sam,")
            << asks.front().toStdString();
        clock.advance(Paste::kRestoreDelay);
        EXPECT_EQ(desk.clipboard.pasteInto(1, desk.clipboard.userPressesPaste(1), asks), "mine")
            << asks.front().toStdString();
    }
}

// The user moved to another window while the field's program was slow to
// answer: the chord would go there.
TEST_F(PasteAtCursor, AnotherWindowInFrontSinceTheFieldWasReadGetsNoChord)
{
    desk.clipboard.write(userContents);
    desk.workspace.apps << platform::RunningApp{43, "Chat", "org.example.chat", 2};
    PasteField field;
    field.window = 1;
    desk.workspace.front = 43;
    EXPECT_EQ(Paste::atCursor("hello", field), PasteOutcome::focusMoved);
    EXPECT_TRUE(desk.keys.presses.empty());
    EXPECT_EQ(desk.clipboard.text(), "hello");
    EXPECT_EQ(UsersClipboard::keptForTesting(), std::optional(userContents));
    desk.workspace.front = 42;
    EXPECT_EQ(Paste::atCursor("hello", field), PasteOutcome::pasted);
}

// A program on the bus that answers that nothing in it has the focus (an
// About dialog) has no field for the words, nor does one whose focused
// element takes no typing, whatever the bus calls it (a link, a label with a
// link in it); one the bus does not know still takes them pasted.
TEST_F(PasteAtCursor, NothingThatTakesTypingFocusedOnlyCopies)
{
    desk.clipboard.write(userContents);
    const auto field = desk.accessibility.focus;
    desk.accessibility.focus = nullptr;
    desk.accessibility.onTheBus = true;
    EXPECT_EQ(Paste::atCursor("hello"), PasteOutcome::noTextField);
    for (const char* role : {"label", "link", "push button", "text"}) {
        auto element = std::make_shared<platform::FakeElement>();
        element->pidValue = 42;
        element->roleName = role;
        element->editable = false; // text it shows, none it takes
        desk.accessibility.focus = element;
        EXPECT_EQ(Paste::atCursor("hello"), PasteOutcome::noTextField) << role;
    }
    EXPECT_TRUE(desk.keys.presses.empty());
    EXPECT_EQ(desk.clipboard.text(), "hello");

    // Editing offered without the bus's own editing calls (or the other way
    // round) still takes the words.
    field->editable = false;
    field->typing = true;
    desk.accessibility.focus = field;
    EXPECT_EQ(Paste::atCursor("hello"), PasteOutcome::pasted);
    desk.accessibility.focus = nullptr;
    desk.accessibility.onTheBus = false;
    EXPECT_EQ(Paste::atCursor("hello"), PasteOutcome::pasted);
    EXPECT_EQ(desk.keys.presses.size(), 2u);
}

// Terminals are known by what the desktop says of them, whatever their
// desktop id: their window class, their entry's categories, the focused
// element's role. Where the paste key is not known, nothing is posted.
TEST(PasteKeys, ByWindowClassCategoriesAndRole)
{
    using K = Paste::PasteKey;
    const QStringList terminalEntry{"System", "TerminalEmulator"};
    struct Row {
        const char* what;
        platform::RunningApp app;
        QString busRole;
        K key;
        bool terminal;
    };
    const Row rows[] = {
        {"a text editor", {1, "Writer", "org.example.writer", 1, {}, {}, {"writer", "Writer"}, {"Office"}}, "text",
         K::control, false},
        {"a program the bus does not know", {1, "Game", "Game", 1, {}, {}, {"game", "Game"}, {}}, "", K::control, false},
        {"Debian's xterm", {1, "XTerm", "debian-xterm", 1, {}, {}, {"xterm", "XTerm"}, terminalEntry}, "", K::none,
         true},
        {"xterm without a desktop entry", {1, "XTerm", "XTerm", 1, {}, {}, {"xterm", "XTerm"}, {}}, "", K::none, true},
        {"urxvt", {1, "URxvt", "URxvt", 1, {}, {}, {"urxvt", "URxvt"}, {}}, "", K::none, true},
        {"an unknown terminal", {1, "Retro", "cool-retro-term", 1, {}, {}, {"cool-retro-term", "cool-retro-term"},
                                 terminalEntry},
         "", K::none, true},
        {"kitty, off the bus", {1, "kitty", "kitty", 1, {}, {}, {"kitty", "kitty"}, terminalEntry}, "", K::controlShift,
         true},
        {"st by its class alone", {1, "st", "st-256color", 1, {}, {}, {"st-256color", "st-256color"}, {}}, "",
         K::controlShift, true},
        {"GNOME Terminal", {1, "Terminal", "org.gnome.Terminal", 1, {}, {}, {"gnome-terminal-server", "Gnome-terminal"},
                            terminalEntry},
         "terminal", K::controlShift, true},
        {"a terminal widget in an editor", {1, "Geany", "geany", 1, {}, {}, {"geany", "Geany"}, {}}, "terminal",
         K::controlShift, true},
        {"a search box in a terminal", {1, "Terminal", "org.gnome.Terminal", 1, {}, {}, {}, terminalEntry}, "entry",
         K::control, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Paste::pasteKey(row.app, row.busRole), row.key) << row.what;
        EXPECT_EQ(Paste::isTerminal(row.app, row.busRole), row.terminal) << row.what;
    }
}

TEST_F(PasteAtCursor, TerminalsGetCtrlShiftVOrTheWordsBack)
{
    desk.clipboard.write(userContents);
    desk.accessibility.focus->roleName = "terminal";
    desk.workspace.apps[0].id = "some-terminal";
    EXPECT_EQ(Paste::atCursor("ls"), PasteOutcome::pasted);
    const FakeKeys::Press ctrlShiftV{XK_v, platform::ModControl | platform::ModShift};
    EXPECT_EQ(desk.keys.presses, std::vector<FakeKeys::Press>{ctrlShiftV});
    desk.clipboard.fetch();
    clock.advance(Paste::kRestoreDelay);
    EXPECT_EQ(desk.clipboard.data, userContents);

    // xterm is not on the bus and pastes only the primary selection: Ctrl+V
    // would type a control character. The words wait on the clipboard, and
    // the user's contents for the hand-back to put back.
    desk.accessibility.focus = nullptr;
    desk.workspace.apps[0] = {42, "XTerm", "debian-xterm", 1, {}, {}, {"xterm", "XTerm"}, {"System", "TerminalEmulator"}};
    EXPECT_EQ(Paste::atCursor("ls"), PasteOutcome::noPasteKey);
    EXPECT_EQ(desk.keys.presses.size(), 1u);
    EXPECT_EQ(desk.clipboard.text(), "ls");
    EXPECT_FALSE(Paste::owedBy(42));
    EXPECT_EQ(UsersClipboard::keptForTesting(), std::optional(userContents));
}

TEST_F(PasteAtCursor, KeysAreClampedAndNeedAccessibility)
{
    MacKeys keys;
    keys.deleteWordBackward(25);
    EXPECT_EQ(desk.keys.presses.size(), 10u);
    EXPECT_EQ(desk.keys.presses.front(), (FakeKeys::Press{XK_BackSpace, platform::ModControl}));
    keys.deleteWordBackward(-3);
    keys.deleteBackward(3);
    EXPECT_EQ(desk.keys.presses.size(), 13u);
    EXPECT_EQ(desk.keys.presses.back(), (FakeKeys::Press{XK_BackSpace, 0}));
    Paste::sendKey(KeyCodes::Z, KeyCodes::Command | KeyCodes::Shift);
    EXPECT_EQ(desk.keys.presses.back(), (FakeKeys::Press{XK_z, platform::ModControl | platform::ModShift}));
    Paste::sendKey(70000, 0);
    Paste::sendKey(-1, 0);
    EXPECT_EQ(desk.keys.presses.size(), 14u);
    desk.accessibility.isTrusted = false;
    keys.deleteBackward(2);
    Paste::sendKey(KeyCodes::V, KeyCodes::Command);
    EXPECT_EQ(desk.keys.presses.size(), 14u);
}

// GTK's text views ask for their own buffer format before the text: that
// ask takes nothing yet. A chord counts as taken once its text is asked for,
// so the next line's chord never reaches the program before the text it
// would be pasted in front of.
TEST_F(PasteAtCursor, AChordIsTakenOnceItsTextIsAskedFor)
{
    std::vector<Paste::Ending> endings;
    ASSERT_EQ(Paste::atCursor("Dear Sam,", PasteField{}, [&](Paste::Ending e) { endings.push_back(e); }),
              PasteOutcome::pasted);
    const quint32 chord = desk.keys.presses.back().time;
    bool landed = false;
    Paste::whenLanded([&] { landed = true; });
    EXPECT_EQ(desk.clipboard.ask(1, chord, "GTK_TEXT_BUFFER_CONTENTS"), std::nullopt);
    EXPECT_TRUE(endings.empty()) << "its text is not asked for yet";
    EXPECT_FALSE(landed);
    EXPECT_TRUE(Paste::owedBy(42));
    EXPECT_EQ(desk.clipboard.pasteInto(1, chord, {"text/plain;charset=utf-8", "UTF8_STRING"}), "Dear Sam,");
    EXPECT_EQ(endings, std::vector{Paste::Ending::taken});
    EXPECT_TRUE(landed);
}

TEST_F(PasteAtCursor, StepsAfterAPasteWaitUntilTheTargetTookIt)
{
    int ran = 0;
    Paste::whenLanded([&] { ++ran; }); // nothing pending
    EXPECT_EQ(ran, 1);

    Paste::atCursor("one");
    Paste::whenLanded([&] { ++ran; });
    clock.advance(0.5);
    EXPECT_EQ(ran, 1);
    desk.clipboard.fetch();
    EXPECT_EQ(ran, 2);

    Paste::atCursor("never taken");
    Paste::whenLanded([&] { ++ran; });
    clock.advance(Paste::kLandBound - 0.1);
    EXPECT_EQ(ran, 2);
    clock.advance(0.1);
    EXPECT_EQ(ran, 3);

    desk.accessibility.isTrusted = false; // nothing posted: nothing to wait for
    Paste::atCursor("copied");
    Paste::whenLanded([&] { ++ran; });
    EXPECT_EQ(ran, 4);
}
