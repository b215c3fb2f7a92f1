#include "commands/CommandRunner.h"
#include "commands/Router.h"
#include "Printing.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeScheduler.h"
#include "presentation/HUD.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using platform::FakeElement;
using platform::FakeKeys;
using VoiceCommands::Case;
using VoiceCommands::Command;
using VoiceCommands::Item;
using VoiceCommands::Scope;
using VoiceCommands::Style;
using Step = CommandRunner::Step;

namespace {

constexpr qint64 kNotes = 10;
constexpr qint64 kMail = 20;

std::shared_ptr<FakeElement> field(qint64 pid, const char* text)
{
    auto e = std::make_shared<FakeElement>();
    e->pidValue = pid;
    e->roleName = QStringLiteral("text");
    e->value = QString::fromUtf8(text);
    e->selected = platform::TextSpan{int(e->value->size()), 0};
    return e;
}

FakeKeys::Press key(quint32 sym, unsigned mods = 0) { return {sym, mods}; }
const FakeKeys::Press kPasteChord = key(XK_v, platform::ModControl);

class RunnerTest : public ::testing::Test {
protected:
    RunnerTest()
    {
        Paste::resetForTesting();
        desk.workspace.apps = {{kNotes, "Notes", "org.example.notes", 1}, {kMail, "Mail", "org.example.mail", 2}};
        focusOn(kNotes, field(kNotes, ""));
        feedback.hud = &hud;
        feedback.soundsOn = false;
        feedback.speech = Feedback::Speech::off;
        // As in a session: words a paste leaves on the clipboard wait for its end.
        runner.collecting = true;
        runner.onHandBack = [this](const QString& words, const QString& message, const QString&, bool onClipboard) {
            handedBack << words;
            quietly << !onClipboard;
            feedback.refuse(message, {});
        };
        runner.takeBackHandedBack = [this](const QString& words) { return handedBack.removeOne(words); };
    }
    ~RunnerTest() override
    {
        Paste::resetForTesting();
    }

    void focusOn(qint64 pid, std::shared_ptr<FakeElement> element)
    {
        desk.workspace.front = pid;
        focus = std::move(element);
        desk.accessibility.focus = focus;
    }

    // The focused program takes a posted paste: it reads the clipboard and
    // inserts the text at its caret.
    void targetTakesPaste()
    {
        ASSERT_FALSE(desk.keys.presses.empty());
        ASSERT_EQ(desk.keys.presses.back(), kPasteChord);
        const QString pasted = desk.clipboard.pasteInto(desk.workspace.frontmost().window);
        const auto at = focus->selected.value_or(platform::TextSpan{});
        focus->value->replace(at.location, at.length, pasted);
        focus->selected = platform::TextSpan{int(at.location + pasted.size()), 0};
        clock.runPending();
    }

    // Hands steps in, and lets the runner's reads and edits of the field
    // (off the main thread) and its answers come back.
    void run(const QList<Step>& steps)
    {
        runner.run(steps);
        clock.runPending();
    }

    void typed(const char* text)
    {
        run({Step::paste(QString::fromUtf8(text))});
        targetTakesPaste();
    }

    void say(const Command& command) { run({Step::run(command)}); }

    QString shown() { return hud.isShown() ? hud.view().text : QString(); }
    QString text() { return focus->value.value_or(QString()); }

    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeDesktop desk;
    std::shared_ptr<FakeElement> focus;
    HUD hud;
    Feedback feedback;
    QStringList handedBack; // what onHandBack was given, taken back ones left out
    QList<bool> quietly; // each without putting the words on the clipboard
    Ledger ledger{std::make_shared<MacTextContext>()};
    CommandRunner runner{ledger, feedback, Platform::make(), clock};
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

} // namespace

TEST_F(RunnerTest, PastesRecordTheRunAndScratchThatTakesOnlyOurWords)
{
    EXPECT_FALSE(runner.run({}));
    focusOn(kNotes, field(kNotes, "User typed. "));
    typed("Hello ");
    typed("world ");
    EXPECT_EQ(text(), "User typed. Hello world ");
    ASSERT_TRUE(ledger.entry);
    EXPECT_EQ(ledger.entry->chunks, (QStringList{"Hello ", "world "}));

    say(Command::scratchThat());
    EXPECT_EQ(text(), "User typed. Hello ");
    EXPECT_EQ(shown(), "Removed");
    say(Command::recase(Case::upper, Scope::that()));
    EXPECT_EQ(text(), "User typed. HELLO ");
    EXPECT_EQ(shown(), "In capitals");
    say(Command::deleteWords(1));
    EXPECT_EQ(text(), "User typed. ") << "the user's own words stay";
    EXPECT_EQ(focus->selected, (platform::TextSpan{12, 0})) << "the caret ends after the run";
}

// Words handed in with the window they were said in go there or nowhere:
// with another window in front at their paste, no chord is sent and they
// are handed back.
TEST_F(RunnerTest, WordsSaidInAWindowAreTypedOnlyThere)
{
    struct Row {
        const char* what;
        qint64 front;
        bool typed;
    };
    const Row rows[] = {
        {"its window is in front", kNotes, true},
        {"another window is in front", kMail, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        desk.keys.presses.clear();
        handedBack.clear();
        focusOn(row.front, field(row.front, ""));
        runner.collecting = false;
        runner.run({Step::paste(QStringLiteral("Dear Sam, "))}, desk.workspace.apps[0].window);
        clock.runPending();
        if (row.typed)
            targetTakesPaste();
        EXPECT_EQ(text(), row.typed ? QStringLiteral("Dear Sam, ") : QString());
        EXPECT_EQ(desk.keys.presses.empty(), !row.typed);
        EXPECT_EQ(handedBack, row.typed ? QStringList() : QStringList{QStringLiteral("Dear Sam,")});
        EXPECT_EQ(runner.openLines(), 0);
    }
}

TEST_F(RunnerTest, StepsAfterAPasteWaitForItToLand)
{
    // A deletion right behind a paste must see the pasted text in the field.
    run({Step::paste("one two "), Step::run(Command::deleteWords(1))});
    EXPECT_TRUE(runner.busy());
    EXPECT_EQ(shown(), "") << "nothing read back before the text arrived";
    run({Step::run(Command::undo())});  // handed in meanwhile: queues behind
    EXPECT_EQ(desk.keys.presses, std::vector{kPasteChord});
    targetTakesPaste();
    EXPECT_EQ(text(), "one ");
    EXPECT_EQ(desk.keys.presses, (std::vector{kPasteChord, key(XK_z, platform::ModControl)}));
    EXPECT_FALSE(runner.busy());

    // A target that never takes the text holds the next step only so long.
    desk.keys.presses.clear();
    run({Step::paste("lost "), Step::run(Command::redo())});
    clock.advance(Paste::kLandBound - 0.1);
    EXPECT_EQ(desk.keys.presses, std::vector{kPasteChord});
    clock.advance(0.1);
    EXPECT_EQ(desk.keys.presses, (std::vector{kPasteChord, key(XK_z, platform::ModControl | platform::ModShift)}));
    EXPECT_EQ(shown(), "Redone");
}

TEST_F(RunnerTest, ClipboardOnlyWordsAreKeptForTheHandBack)
{
    // Outside a session they go back at once.
    runner.collecting = false;
    desk.accessibility.isTrusted = false;
    run({Step::paste("at once ")});
    EXPECT_EQ(handedBack, QStringList{"at once"});
    EXPECT_EQ(shown(), "Accessibility is off. Your words are on the clipboard.");
    runner.warnedClipboardOnly = false;
    handedBack.clear();

    runner.collecting = true;
    EXPECT_TRUE(runner.run({Step::paste("first words ")})) << "a list with steps counts as handled";
    clock.runPending();
    EXPECT_EQ(shown(), "Accessibility is off. Your words are on the clipboard.");
    EXPECT_FALSE(ledger.entry);
    clock.advance(5);
    run({Step::paste("second words ")});
    EXPECT_EQ(shown(), "") << "warned once per runner";
    EXPECT_EQ(desk.clipboard.text(), "second words ");
    EXPECT_TRUE(desk.keys.presses.empty());

    EXPECT_EQ(runner.takeUntyped(), "first words second words");
    EXPECT_EQ(runner.takeUntyped(), std::nullopt);
    EXPECT_TRUE(handedBack.isEmpty());

    // Found after the session's end took what waited: back at once.
    run({Step::paste("late words ")});
    EXPECT_EQ(handedBack, QStringList{"late words"});
    EXPECT_EQ(runner.openLines(), 0);
}

// The editor stops just as the chord for a line reaches it. The next line
// for it waits with its record until the editor took the first, then goes in
// after it; "scratch that" then takes back that last line, not the first.
// An editor that answers again gets a moment to take what it owes.
TEST_F(RunnerTest, ALineAfterAPasteItsProgramHasNotTakenWaitsForIt)
{
    run({Step::paste("Dear Sam, ")});
    clock.advance(Paste::kLandBound);
    EXPECT_FALSE(runner.busy());
    desk.accessibility.answering = false;
    run({Step::paste("and eggs ")});
    EXPECT_TRUE(runner.busy());
    EXPECT_EQ(desk.clipboard.text(), "Dear Sam, ");
    EXPECT_EQ(desk.keys.presses, std::vector{kPasteChord});
    EXPECT_EQ(runner.openLines(), 2);
    desk.accessibility.answering = true;
    targetTakesPaste();
    EXPECT_EQ(desk.keys.presses, (std::vector{kPasteChord, kPasteChord}));
    targetTakesPaste();
    EXPECT_EQ(text(), "Dear Sam, and eggs ");
    EXPECT_EQ(runner.openLines(), 0);
    say(Command::scratchThat());
    EXPECT_EQ(text(), "Dear Sam, ");
    EXPECT_EQ(runner.takeUntyped(), std::nullopt);

    desk.keys.presses.clear();
    run({Step::paste("one ")});
    clock.advance(Paste::kLandBound);
    run({Step::paste("two ")});
    EXPECT_TRUE(runner.busy());
    EXPECT_EQ(desk.clipboard.text(), "one ");
    EXPECT_EQ(desk.keys.presses, std::vector{kPasteChord});
    targetTakesPaste();
    EXPECT_EQ(desk.keys.presses, (std::vector{kPasteChord, kPasteChord}));
    targetTakesPaste();
    EXPECT_EQ(text(), "Dear Sam, one two ");
    EXPECT_TRUE(handedBack.isEmpty());
}

// The editor wakes from a stop with its chord still queued and answers about
// its field at once, but on a busy machine fetches the text seconds later:
// the next line waits for the chord as long as the chord waits for it, and
// goes in after it. Only a chord that outlasts its wait is handed back.
TEST_F(RunnerTest, AProgramThatAnswersAgainHasItsChordsWholeWait)
{
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "takes it late" : "never takes it");
        Paste::resetForTesting();
        focusOn(kNotes, field(kNotes, ""));
        desk.keys.presses.clear();
        handedBack.clear();
        run({Step::paste("Dear Sam, ")});
        clock.advance(Paste::kLandBound);
        run({Step::paste("and eggs ")});
        clock.advance(Paste::kOwedBound - Paste::kLandBound - 1);
        EXPECT_TRUE(handedBack.isEmpty());
        EXPECT_EQ(desk.keys.presses, std::vector{kPasteChord}) << "the next chord waits behind the first";
        if (takes) {
            targetTakesPaste();
            targetTakesPaste();
            EXPECT_EQ(text(), "Dear Sam, and eggs ");
            EXPECT_TRUE(handedBack.isEmpty());
        } else {
            clock.advance(1);
            EXPECT_EQ(handedBack, QStringList{"Dear Sam,"});
            targetTakesPaste(); // its chord, late: nothing
            targetTakesPaste();
            EXPECT_EQ(text(), "and eggs ");
        }
        EXPECT_EQ(runner.openLines(), 0);
    }
}

// The editor wakes, takes the chord it owed, and says for a moment that
// nothing in it has the focus (the focus changes it missed while asleep come
// after the paste): the next line is read again a moment later and goes in.
// One that still says so has the line handed back.
TEST_F(RunnerTest, AProgramBackFromAStopThatSaysNothingHasTheFocusIsReadAgain)
{
    for (const bool focusBack : {true, false}) {
        SCOPED_TRACE(focusBack ? "its focus comes back" : "nothing has the focus");
        Paste::resetForTesting();
        focusOn(kNotes, field(kNotes, ""));
        desk.accessibility.onTheBus = true;
        desk.keys.presses.clear();
        handedBack.clear();
        run({Step::paste("Dear Sam, ")});
        clock.advance(Paste::kLandBound);
        run({Step::paste("and eggs ")});
        desk.accessibility.focus = nullptr;
        targetTakesPaste();
        EXPECT_EQ(desk.keys.presses, std::vector{kPasteChord}) << "no chord while it says nothing has the focus";
        if (focusBack)
            desk.accessibility.focus = focus;
        clock.advance(CommandRunner::kWokenFocusPause);
        clock.runPending();
        if (focusBack) {
            targetTakesPaste();
            EXPECT_EQ(text(), "Dear Sam, and eggs ");
            EXPECT_TRUE(handedBack.isEmpty());
        } else {
            // Left on the clipboard for the session's end to hand back.
            EXPECT_EQ(runner.takeUntyped(), std::optional<QString>("and eggs"));
            EXPECT_EQ(text(), "Dear Sam, ");
        }
        EXPECT_EQ(runner.openLines(), 0);
    }
}

// "Scratch that" said while the last line's chord waits for its program: it
// runs as the program takes that line, and finds it typed.
TEST_F(RunnerTest, ScratchThatQueuedBehindALineTakesItOutOnceTyped)
{
    typed("Dear Sam, ");
    run({Step::paste("and eggs ")});
    EXPECT_TRUE(runner.busy());
    say(Command::scratchThat());
    targetTakesPaste();
    clock.runPending();
    EXPECT_EQ(text(), "Dear Sam, ");
    EXPECT_EQ(shown(), "Removed");
    EXPECT_TRUE(handedBack.isEmpty());
    EXPECT_EQ(runner.openLines(), 0);
}

// The last line said before "scratch that" never came here (it waits for
// its place, or went back with a session's end): the line before it stays.
TEST_F(RunnerTest, ScratchThatWhoseLastLineWentElsewhereTakesNothingHere)
{
    Step line = Step::paste("Dear Sam, ");
    line.said = 1;
    runner.heard(1);
    run({line});
    targetTakesPaste();
    runner.heard(2);
    Step scratch = Step::run(Command::scratchThat());
    scratch.said = 3;
    run({scratch});
    EXPECT_EQ(text(), "Dear Sam, ");
    EXPECT_EQ(shown(), "The last thing you said wasn’t typed here, so nothing was taken back.");
}

// A program stopped at a line's chord; the next line is said in another
// program, which answers: it is typed there at once, and the stopped one
// still pastes its own line when it wakes, never the next.
TEST_F(RunnerTest, ALineForAnotherProgramDoesNotTakeTheStoppedOnesPlace)
{
    run({Step::paste("Dear Sam, ")});
    auto notes = focus;
    clock.advance(Paste::kLandBound + 1);
    auto mail = field(kMail, "");
    focusOn(kMail, mail);
    run({Step::paste("Hello Ann, ")});
    targetTakesPaste();
    EXPECT_EQ(mail->value, "Hello Ann, ");
    clock.advance(Paste::kOwedBound / 2);
    EXPECT_EQ(desk.clipboard.pasteInto(1), "Dear Sam, ") << "what the stopped editor pastes when it wakes";
    clock.runPending();
    EXPECT_EQ(runner.openLines(), 0);
    EXPECT_TRUE(handedBack.isEmpty());
}

// However a line's chord ends untaken, its words come back with a card that
// names them; words the user copied over are named and their copy stays.
TEST_F(RunnerTest, ALineWhoseChordEndsUntakenIsHandedBack)
{
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        QString message;
        bool quiet;
    };
    const Case cases[] = {
        {"the editor ends", [&] { desk.workspace.apps.removeFirst(); },
         "Notes closed before it took your words. They’re copied, press Ctrl+V.", false},
        {"the user copies something", [&] { desk.clipboard.userCopies(QStringLiteral("theirs")); },
         "You copied something before Notes took your words, so they weren’t typed. They’re in History; your copy "
         "stays on the clipboard, and Notes may paste it when it wakes.",
         true},
        {"the editor stays stopped", [&] { clock.advance(Paste::kOwedBound); },
         "Notes didn’t take your words. They’re copied, press Ctrl+V.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paste::resetForTesting();
        desk.workspace.apps = {{kNotes, "Notes", "org.example.notes", 1}, {kMail, "Mail", "org.example.mail", 2}};
        focusOn(kNotes, field(kNotes, ""));
        handedBack.clear();
        quietly.clear();
        run({Step::paste("Dear Sam, ")});
        clock.advance(1);
        EXPECT_TRUE(handedBack.isEmpty());
        c.meanwhile();
        clock.advance(Paste::kOwedLook);
        EXPECT_EQ(handedBack, QStringList{"Dear Sam,"});
        EXPECT_EQ(quietly, QList<bool>{c.quiet});
        EXPECT_EQ(shown(), c.message);
        EXPECT_EQ(runner.openLines(), 0);
        EXPECT_FALSE(ledger.entry) << "its run is not in the field";
    }
}

// "Scratch that" means the last line said, wherever it is now: never the
// line typed before it.
TEST_F(RunnerTest, ScratchThatTakesBackTheLastLineSaidWhereverItIs)
{
    struct Case {
        const char* what;
        std::function<void()> second; // how the second line ends up
        QString shownAfter;
        QStringList backAfter;
    };
    // Said while the field does not answer, the line is not typed there.
    const auto sayWhileTheFieldIsSilent = [&] {
        desk.accessibility.answering = false;
        run({Step::paste("and eggs ")});
        desk.accessibility.answering = true;
    };
    const Case cases[] = {
        {"its program has not got to its chord",
         [&] {
             run({Step::paste("and eggs ")});
             clock.advance(Paste::kLandBound);
         },
         "Removed", {}},
        {"kept for the session's hand-back", sayWhileTheFieldIsSilent, "Removed", {}},
        {"handed back",
         [&] {
             runner.collecting = false;
             sayWhileTheFieldIsSilent();
         },
         "Removed", {}},
        {"handed back and pasted by the user since",
         [&] {
             runner.collecting = false;
             sayWhileTheFieldIsSilent();
             handedBack.clear();
         },
         "“and eggs” was handed back already, so nothing was taken back.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paste::resetForTesting();
        runner.collecting = true;
        handedBack.clear();
        desk.keys.presses.clear();
        focusOn(kNotes, field(kNotes, "User typed. "));
        typed("Dear Sam, ");
        c.second();
        say(Command::scratchThat());
        EXPECT_EQ(shown(), c.shownAfter);
        EXPECT_EQ(handedBack, c.backAfter);
        EXPECT_EQ(runner.takeUntyped(), std::nullopt);
        clock.advance(Paste::kOwedBound);
        if (c.shownAfter == "Removed" && desk.keys.presses.size() == 2)
            targetTakesPaste(); // a stopped editor that wakes pastes nothing for it
        EXPECT_EQ(text(), "User typed. Dear Sam, ") << "the line before is the user's now";
        EXPECT_EQ(runner.openLines(), 0);
    }
}

TEST_F(RunnerTest, KeysThatCannotBePostedAreNotCalledMissingAccess)
{
    desk.keys.focusedWindow = false; // access granted, but no window takes keys
    run({Step::paste("first words ")});
    EXPECT_EQ(shown(), "Couldn’t type into this window. Your words are on the clipboard.");
    EXPECT_EQ(desk.clipboard.text(), "first words ");
    EXPECT_EQ(runner.takeUntyped(), "first words");
}

// Words said into a terminal whose paste key is not known (Debian's xterm,
// off the bus) are not typed: Ctrl+V would reach what runs there as a
// control character. They are kept for the hand-back, and said so.
TEST_F(RunnerTest, WordsForATerminalWithoutAKnownPasteKeyAreHandedBack)
{
    constexpr qint64 kXterm = 31;
    desk.workspace.apps << platform::RunningApp{kXterm, "XTerm", "debian-xterm", 4, {}, {}, {"xterm", "XTerm"},
                                                {"System", "TerminalEmulator"}};
    focusOn(kXterm, nullptr);
    run({Step::paste("ls -l ")});
    EXPECT_EQ(shown(), "Couldn’t type into this window. Your words are on the clipboard.");
    EXPECT_TRUE(desk.keys.presses.empty());
    EXPECT_EQ(desk.clipboard.text(), "ls -l ");
    EXPECT_EQ(runner.takeUntyped(), "ls -l");
}

TEST_F(RunnerTest, DeletionsFallBackToTheCursor)
{
    typed("Hello ");
    // In another app the ledger refuses; the word before the caret there goes.
    focusOn(kMail, field(kMail, "Dear Sam thanks"));
    say(Command::deleteWords(1));
    EXPECT_EQ(text(), "Dear Sam ");
    EXPECT_EQ(shown(), "Word removed");
    EXPECT_FALSE(ledger.entry);

    // A space after the caret: no double space.
    focus->value = "one two three";
    focus->selected = platform::TextSpan{7, 0};
    say(Command::deleteWords(1));
    EXPECT_EQ(text(), "one three");

    // A field that cannot be read: words go by keys, sentences are refused.
    auto opaque = field(kMail, "");
    opaque->value = std::nullopt;
    focusOn(kMail, opaque);
    desk.keys.presses.clear();
    say(Command::deleteWords(2));
    EXPECT_EQ(desk.keys.presses, (std::vector{key(XK_BackSpace, platform::ModControl), key(XK_BackSpace, platform::ModControl)}));
    say(Command::deleteSentences(1));
    EXPECT_EQ(shown(), "Mail can’t be edited. Try “Pellix, undo that”.");
    EXPECT_EQ(desk.keys.presses.size(), 2u);
}

TEST_F(RunnerTest, PasswordFieldsAreNeverTouched)
{
    auto secret = field(kMail, "");
    secret->password = true;
    focusOn(kMail, secret);
    for (const auto& command : {Command::undo(), Command::redo(), Command::deleteWords(1)}) {
        clock.advance(5);
        say(command);
        EXPECT_EQ(shown(), "Password field. Pellix won’t touch it.") << command.describe().toStdString();
    }
    EXPECT_TRUE(desk.keys.presses.empty());

    // Words said into it stay on the clipboard and are kept for the hand-back.
    run({Step::paste("hunter2 ")});
    EXPECT_EQ(shown(), "Password field. Pellix won’t touch it.");
    EXPECT_FALSE(runner.warnedClipboardOnly) << "not the missing-permission warning";
    EXPECT_TRUE(desk.keys.presses.empty());
    EXPECT_EQ(runner.takeUntyped(), "hunter2");
}

// Ctrl+Z in a terminal would suspend the program running there: undo and
// redo refuse instead of sending it.
TEST_F(RunnerTest, UndoAndRedoNeverReachATerminal)
{
    constexpr qint64 kTerminal = 30;
    struct Case {
        const char* what;
        const char* appId;
        const char* role;  // nullptr: the terminal shows nothing on the bus
        QStringList windowClass = {};
        QStringList categories = {};
    };
    const Case cases[] = {
        {"a known terminal", "org.gnome.Terminal", "text"},
        {"a terminal by its role", "org.example.shell", "terminal"},
        {"a terminal without accessibility", "xterm", nullptr},
        {"Debian's xterm", "debian-xterm", nullptr, {"xterm", "XTerm"}, {"System", "TerminalEmulator"}},
        {"a terminal its desktop entry names", "org.example.term", nullptr, {}, {"TerminalEmulator"}},
    };
    for (const Case& c : cases) {
        desk.workspace.apps = {{kNotes, "Notes", "org.example.notes", 1},
                               {kTerminal, "Shell", c.appId, 3, {}, {}, c.windowClass, c.categories}};
        auto element = field(kTerminal, "$ make");
        if (c.role)
            element->roleName = c.role;
        focusOn(kTerminal, c.role ? element : nullptr);
        for (const auto& command : {Command::undo(), Command::redo()}) {
            clock.advance(5);
            say(command);
            EXPECT_EQ(shown(), "Shell can’t be edited. Try “Pellix, undo that”.") << c.what;
        }
        EXPECT_TRUE(desk.keys.presses.empty()) << c.what;
    }

    focusOn(kNotes, field(kNotes, "note"));
    say(Command::undo());
    EXPECT_EQ(desk.keys.presses, std::vector{key(XK_z, platform::ModControl)});
    EXPECT_EQ(shown(), "Undone");
}

TEST_F(RunnerTest, CorrectWithinTheRun)
{
    typed("the cat ate the category ");
    say(Command::correct("cat", "dog"));
    EXPECT_EQ(shown(), "“cat” appears more than once");
    say(Command::correct("cow", "dog"));
    EXPECT_EQ(shown(), "Can't find “cow”");

    focusOn(kNotes, field(kNotes, ""));
    typed("we met in paris ");
    say(Command::correct("Paris", "Rome"));
    EXPECT_EQ(text(), "we met in Rome ");
    EXPECT_EQ(shown(), "“Paris” → “Rome”");
    EXPECT_EQ(ledger.entry->chunks.join(QString()), "we met in Rome ");
}

TEST_F(RunnerTest, StylesByMarkersShortcutOrNotAtAll)
{
    typed("plain ");
    say(Command::styled(Style::bold, Scope::that()));
    EXPECT_EQ(shown(), "Bold isn't available in Notes");

    desk.workspace.apps << platform::RunningApp{30, "Obsidian", "obsidian", 3};
    focusOn(30, field(30, ""));
    typed("note ");
    say(Command::styled(Style::bold, Scope::that()));
    EXPECT_EQ(text(), "**note** ");
    EXPECT_EQ(ledger.entry->chunks.join(QString()), "**note** ") << "the run grows by the markers";

    desk.workspace.apps << platform::RunningApp{40, "Slack", "slack", 4};
    for (const bool restylesAll : {false, true}) {
        focusOn(40, field(40, "Hi "));
        focus->styles[2] = {"Sans", "10", ""};
        typed("there ");
        desk.keys.presses.clear();
        say(Command::styled(Style::italic, Scope::that()));
        EXPECT_EQ(focus->selected, (platform::TextSpan{3, 5})) << "the span is selected for the shortcut";
        if (restylesAll)
            focus->styles[2] = {"Sans Italic", "10", ""};
        clock.advance(CommandRunner::kStyleCheck);
        const auto chord = key(XK_i, platform::ModControl);
        EXPECT_EQ(desk.keys.presses.size(), restylesAll ? 2u : 1u);
        EXPECT_EQ(desk.keys.presses.back(), chord);
        EXPECT_EQ(shown(), restylesAll ? "This document can’t hold formatting" : "Italic");
        EXPECT_EQ(focus->selected, (platform::TextSpan{9, 0})) << "the caret ends after the run";
        EXPECT_EQ(text(), "Hi there ");
    }
}

TEST_F(RunnerTest, EditsStayInsideTheRunWhenTheFieldRecomposesIt)
{
    // Typed decomposed, kept composed by the field: the run is one unit
    // shorter there than as typed, and the text after the caret is the user's.
    auto f = field(kNotes, "Note:  (end)");
    f->selected = platform::TextSpan{6, 0};
    focusOn(kNotes, f);
    typed("cafe\u0301");
    focus->value = focus->value->normalized(QString::NormalizationForm_C);
    focus->selected = platform::TextSpan{10, 0};
    ASSERT_EQ(text(), QString::fromUtf8("Note: caf\u00e9 (end)"));

    say(Command::select(Scope::words(1)));
    EXPECT_EQ(focus->selected, (platform::TextSpan{6, 4})) << "the run as the field holds it";
    focus->selected = platform::TextSpan{10, 0};

    say(Command::recase(Case::upper, Scope::that()));
    EXPECT_EQ(text(), QString::fromUtf8("Note: CAFE\u0301 (end)"));
    say(Command::deleteWords(1));
    EXPECT_EQ(text(), "Note:  (end)");
}

TEST_F(RunnerTest, BlindEditsUseKeysAtTheCaret)
{
    // A field whose text cannot be read, untouched since typing.
    auto opaque = field(kNotes, "");
    opaque->value = std::nullopt;
    focusOn(kNotes, opaque);
    run({Step::paste("abc ")});
    desk.clipboard.fetch();
    clock.runPending();
    ASSERT_TRUE(ledger.entry);
    desk.keys.presses.clear();
    say(Command::select(Scope::that()));
    EXPECT_EQ(shown(), "Notes can’t be edited. Try “Pellix, undo that”.") << "selecting needs to see the text";
    say(Command::scratchThat());
    EXPECT_EQ(desk.keys.presses, std::vector<FakeKeys::Press>(4, key(XK_BackSpace)));
    EXPECT_EQ(shown(), "Removed");
}

// Keys typed without seeing the field land wherever the caret is: they go
// only where the run is known to be, never over the user's own text.
TEST_F(RunnerTest, NoBlindKeysUnlessTheRunIsKnownToBeAtTheCaret)
{
    focusOn(kNotes, field(kNotes, "User typed. "));
    typed("Hello there. ");
    // The run is gone from the field (an edit that ended after it was
    // reported, or anything else), and nothing was pressed since.
    focus->value = "User typed. ";
    focus->selected = platform::TextSpan{12, 0};
    desk.keys.presses.clear();
    say(Command::scratchThat());
    EXPECT_EQ(shown(), "The text has changed, so nothing was deleted");
    EXPECT_TRUE(desk.keys.presses.empty());
    EXPECT_EQ(text(), "User typed. ");

    // An edit the field refused may have moved the caret: once the field can
    // no longer be read, nothing is deleted blind.
    focusOn(kNotes, field(kNotes, "User typed. "));
    typed("Hello there. ");
    focus->editable = false;
    say(Command::scratchThat());
    EXPECT_EQ(shown(), "Notes can’t be edited. Try “Pellix, undo that”.");
    focus->value = std::nullopt;
    desk.keys.presses.clear();
    say(Command::scratchThat());
    EXPECT_EQ(shown(), "Notes can’t be edited. Try “Pellix, undo that”.");
    EXPECT_TRUE(desk.keys.presses.empty());
}

// A program that does not answer may have a password field focused: its
// field is neither typed into nor edited, and the words are handed back.
TEST_F(RunnerTest, AProgramThatDoesNotAnswerIsNeverTypedInto)
{
    typed("Hello ");
    desk.accessibility.answering = false;
    desk.keys.presses.clear();
    run({Step::paste("hunter2 ")});
    EXPECT_EQ(shown(), "Notes didn’t answer, so nothing was typed. Your words are on the clipboard.");
    EXPECT_EQ(desk.clipboard.text(), "hunter2 ");
    EXPECT_EQ(runner.takeUntyped(), "hunter2");
    EXPECT_FALSE(ledger.entry);

    desk.accessibility.answering = true;
    typed("again ");
    desk.accessibility.answering = false;
    desk.keys.presses.clear();
    // It is told that the program did not answer, not that its field is
    // a password field or cannot be edited.
    for (const auto& command : {Command::scratchThat(), Command::deleteWords(1), Command::undo(),
                                Command::recase(Case::upper, Scope::that())}) {
        clock.advance(5);
        say(command);
        EXPECT_EQ(shown(), "Notes didn’t answer, so nothing was changed.") << command.describe().toStdString();
    }
    EXPECT_TRUE(desk.keys.presses.empty());
    EXPECT_EQ(text(), "Hello again ");
}

// A program that falls silent after its field was read, and stays so, was
// never asked to change anything: the user is told so, and the caret still
// counts as where the run left it.
TEST_F(RunnerTest, AnEditItsProgramNeverAnsweredChangedNothing)
{
    focusOn(kNotes, field(kNotes, "User typed. "));
    typed("Hello there. ");
    focus->answersEdits = false;
    for (const auto& command : {Command::scratchThat(), Command::recase(Case::upper, Scope::that())}) {
        clock.advance(5);
        say(command);
        EXPECT_EQ(shown(), "Notes didn’t answer, so nothing was changed.") << command.describe().toStdString();
    }
    EXPECT_EQ(text(), "User typed. Hello there. ");
    ASSERT_TRUE(ledger.entry);
    EXPECT_TRUE(ledger.entry->untouched);

    // Once its text can no longer be read, the run is still taken back by keys.
    focus->answersEdits = true;
    focus->value = std::nullopt;
    desk.keys.presses.clear();
    say(Command::scratchThat());
    EXPECT_EQ(shown(), "Removed");
    EXPECT_FALSE(desk.keys.presses.empty());

    // The same at the caret, with no run to go by.
    focusOn(kNotes, field(kNotes, "one two"));
    focus->answersEdits = false;
    say(Command::deleteWords(1));
    EXPECT_EQ(shown(), "Notes didn’t answer, so nothing was changed.");
    EXPECT_EQ(text(), "one two");
}

TEST_F(RunnerTest, CallbacksAndLedgerRefusals)
{
    int stops = 0, shows = 0;
    runner.onStopListening = [&] { ++stops; };
    runner.onShowCommands = [&] { ++shows; };
    say(Command::stopListening());
    say(Command::whatCanISay());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(shows, 1);

    say(Command::scratchThat());
    EXPECT_EQ(shown(), "Nothing to undo");
    typed("old words ");
    clock.advance(91);
    say(Command::recase(Case::title, Scope::that()));
    EXPECT_EQ(shown(), "That was too long ago to change");
}

TEST_F(RunnerTest, WordsThatOnlyReachedTheClipboardComeBackAtTheEndOfTheSession)
{
    // Wired as the application wires them.
    MacPlaces places;
    Router router(places, clock);
    router.deliver = [&](const QList<Item>& items) { return runner.run(CommandRunner::plan(items)); };
    router.takeUntyped = [&] { return runner.takeUntyped(); };

    desk.accessibility.isTrusted = false;
    router.receive({Item::makeText("first line")}, places.current());
    router.receive({Item::makeText("second line")}, places.current());
    clock.runPending();
    EXPECT_EQ(desk.clipboard.text(), "second line ");

    std::optional<QString> handedBack;
    router.end([&](std::optional<QString> text) { handedBack = text; });
    EXPECT_EQ(handedBack, "first line second line") << "nothing said is lost";
}

TEST_F(RunnerTest, TheEndOfASessionWaitsForPastesToLand)
{
    // Wired as the application wires them.
    MacPlaces places;
    Router router(places, clock);
    router.deliver = [&](const QList<Item>& items) { return runner.run(CommandRunner::plan(items)); };
    router.takeUntyped = [&] { return runner.takeUntyped(); };
    router.runnerBusy = [&] { return runner.busy(); };

    router.receive({Item::makeText("first line")}, places.current());
    router.receive({Item::makeText("second line")}, places.current());  // queued behind the first paste
    bool done = false;
    router.end([&](std::optional<QString>) { done = true; });
    clock.advance(0.2);
    EXPECT_FALSE(done) << "the first paste has not landed";
    targetTakesPaste();
    clock.advance(0.2);
    EXPECT_FALSE(done) << "the second paste has not landed";
    targetTakesPaste();
    clock.advance(0.2);
    EXPECT_TRUE(done);
    EXPECT_EQ(text(), "first line second line ");
}
