#include "commands/CommandSandbox.h"
#include "Printing.h"

#include <gtest/gtest.h>

using VoiceCommands::Case;
using VoiceCommands::Command;
using VoiceCommands::Item;
using VoiceCommands::Scope;
using VoiceCommands::Style;
using Range = CommandSandbox::Range;
using Ask = CommandSandbox::Ask;

namespace {

Item t(const char* s) { return Item::makeText(QString::fromUtf8(s)); }
Item c(const Command& command) { return Item::makeCommand(command); }

CommandSandbox boxWith(const char* text, Range selected)
{
    CommandSandbox box;
    box.adopt(QString::fromUtf8(text), selected);
    return box;
}

} // namespace

TEST(CommandSandbox, EveryCommandOnSampleTexts)
{
    struct Case_ {
        const char* start;
        Range selected;  // a caret is an empty range
        QList<Item> items;
        const char* text;
        const char* said;
    };
    const QString selectedHint = QStringLiteral(
        "Selected. Now say “Pellix, bold that”, “all caps that” or “scratch that”, or just talk to replace it.");
    const QList<Case_> cases = {
        // dictation: appended after a tidy space, at a caret, over a selection
        {"Hello", {5, 0}, {t("world")}, "Hello world", ""},
        {"Hello  ", {7, 0}, {t("world")}, "Hello world", ""},
        {"Line\n", {5, 0}, {t("next")}, "Line\nnext", ""},
        {"Hello!", {5, 0}, {t("world")}, "Hello world !", ""},
        {"Hello !", {5, 0}, {t("world")}, "Hello world !", ""},
        {"a b c", {2, 1}, {t("bee")}, "a bee c", ""},
        {"", {0, 0}, {c(Command::snippet("My address"))}, "My address", "Typed your saved text."},
        // deletions
        {"One two three", {13, 0}, {c(Command::deleteWords(1))}, "One two ", "Deleted the last word."},
        {"One two three", {13, 0}, {c(Command::deleteWords(2))}, "One ", "Deleted the last 2 words."},
        {"Just one.", {9, 0}, {c(Command::deleteSentences(1))}, "", "Deleted the last sentence."},
        {"A. B. C.", {8, 0}, {c(Command::deleteSentences(2))}, "A. ", "Deleted the last 2 sentences."},
        {"", {0, 0}, {c(Command::deleteSentences(1))}, "", "Nothing here to change yet."},
        {"P1\n\nP2", {6, 0}, {c(Command::deleteParagraphs(1))}, "P1", "Deleted the last paragraph."},
        {"P1\n\nP2\n\nP3", {9, 0}, {c(Command::deleteParagraphs(2))}, "P1", "Deleted the last 2 paragraphs."},
        // recase
        {"hello there", {11, 0}, {c(Command::recase(Case::upper, Scope::words(1)))}, "hello THERE",
         "Changed the case."},
        {"", {0, 0}, {t("one two"), c(Command::recase(Case::title, Scope::that()))}, "One Two", "Changed the case."},
        {"ALREADY", {7, 0}, {c(Command::recase(Case::upper, Scope::words(1)))}, "ALREADY",
         "That’s already in that case."},
        {"one two", {7, 0}, {c(Command::recase(Case::upper, Scope::words(5)))}, "one two",
         "Nothing here to change yet."},
        // correct
        {"the cat sat", {11, 0}, {c(Command::correct("cat", "dog"))}, "the dog sat", "Changed “cat” to “dog”."},
        {"the cat sat", {11, 0}, {c(Command::correct("cow", "dog"))}, "the cat sat", "Can’t find “cow”."},
        {"cat and cat", {11, 0}, {c(Command::correct("cat", "dog"))}, "cat and cat", "“cat” appears more than once."},
        {"haaa", {4, 0}, {c(Command::correct("aa", "b"))}, "hba", "Changed “aa” to “b”."},
        // scratch that
        {"", {0, 0}, {t("one"), t("two"), c(Command::scratchThat())}, "one", "Took back the last thing you said."},
        {"keep this", {0, 4}, {c(Command::scratchThat())}, "this", "Deleted what you selected."},
        {"keep this", {9, 0}, {c(Command::scratchThat())}, "keep this", "Nothing to take back."},
        // lines and the rest
        {"a", {1, 0}, {c(Command::newLine())}, "a\n", "Started a new line."},
        {"a", {1, 0}, {c(Command::newParagraph())}, "a\n\n", "Started a new paragraph."},
        {"a", {1, 0}, {c(Command::stopListening())}, "a", "That ends a session."},
        {"a", {1, 0}, {c(Command::redo())}, "a", "Nothing to redo."},
        {"", {0, 0}, {c(Command::undo())}, "", "Nothing to undo."},
        {"", {0, 0}, {c(Command::select(Scope::that()))}, "", "Nothing here to change yet."},
    };
    for (const auto& k : cases) {
        auto box = boxWith(k.start, k.selected);
        const auto outcome = box.apply(k.items);
        EXPECT_EQ(box.text, QString::fromUtf8(k.text)) << k.start << " / " << k.said;
        EXPECT_EQ(outcome.said, QString::fromUtf8(k.said)) << k.start << " / " << k.text;
    }
}

TEST(CommandSandbox, AdoptKeepsUndoPointAndReadsCaretAndSelection)
{
    CommandSandbox box;
    box.apply({t("Hello")});
    box.apply({c(Command::styled(Style::bold, Scope::that()))});
    ASSERT_TRUE(box.last && box.lastStyle);

    box.adopt("Hello", {5, 0});  // same text: only selection and caret change
    EXPECT_TRUE(box.last && box.lastStyle);
    EXPECT_FALSE(box.caret) << "a caret at the very end is no caret";

    box.adopt("Hello you", {2, 3});  // the user's own edit
    EXPECT_EQ(box.before, QString("Hello"));
    EXPECT_FALSE(box.last);
    EXPECT_FALSE(box.lastStyle);
    EXPECT_EQ(box.selection, (Range{2, 3}));
    EXPECT_FALSE(box.caret);

    box.adopt("Hello you", {3, 0});
    EXPECT_EQ(box.caret, 3);
    EXPECT_FALSE(box.selection);
    box.adopt("Hello you", {4, 9});  // runs past the end
    EXPECT_FALSE(box.selection);

    EXPECT_EQ(box.apply({c(Command::undo())}).said, "Put it back.");
    EXPECT_EQ(box.text, "Hello");
}

TEST(CommandSandbox, StyleUndoAndRedoRoundTrip)
{
    CommandSandbox box;
    box.apply({t("make it bold")});
    const auto bold = box.apply({c(Command::styled(Style::bold, Scope::words(1)))});
    const CommandSandbox::StyledRange pair{Style::bold, {8, 4}};
    EXPECT_EQ(bold.said, "Bold.");
    EXPECT_EQ(bold.style, pair);
    EXPECT_EQ(box.text, "make it bold") << "styles never change the text";

    const auto off = box.apply({c(Command::undo())});
    EXPECT_EQ(off.said, "Took the bold off.");
    EXPECT_EQ(off.style, pair);

    // Then the text undo, twice: the second brings the undone text back.
    box.apply({c(Command::deleteWords(1))});
    EXPECT_EQ(box.text, "make it ");
    EXPECT_EQ(box.apply({c(Command::undo())}).said, "Put it back.");
    EXPECT_EQ(box.text, "make it bold");
    box.apply({c(Command::undo())});
    EXPECT_EQ(box.text, "make it ");
    box.apply({c(Command::undo())});
    EXPECT_EQ(box.apply({c(Command::redo())}).said, "Done again.");
    EXPECT_EQ(box.text, "make it ");
}

TEST(CommandSandbox, SelectionCommandsAndWhatTheBoxMustDo)
{
    CommandSandbox box;
    box.adopt("all of it", {0, 0});
    const auto selected = box.apply({c(Command::select(Scope::that()))});
    EXPECT_EQ(selected.select, (Range{0, 9})) << "select that with nothing known selects everything";
    EXPECT_EQ(box.selection, (Range{0, 9}));

    box.adopt("shout this now", {6, 4});
    const auto upper = box.apply({c(Command::recase(Case::upper, Scope::that()))});
    EXPECT_EQ(box.text, "shout THIS now");
    EXPECT_EQ(upper.select, (Range{6, 4})) << "the recased selection stays selected";

    box.adopt("shout THIS now", {6, 4});
    const auto styled = box.apply({c(Command::styled(Style::italic, Scope::that())), t("more")});
    EXPECT_EQ(styled.style, (CommandSandbox::StyledRange{Style::italic, {6, 4}}));
    EXPECT_EQ(styled.said, "") << "a text item clears the sentence and the selection";
    EXPECT_FALSE(styled.select);

    const QList<std::pair<Command, Ask>> asks = {{Command::whatCanISay(), Ask::showCommands},
                                                 {Command::pasteHere(), Ask::pasteHere},
                                                 {Command::lock(), Ask::lock},
                                                 {Command::unlock(), Ask::unlock}};
    for (const auto& [command, ask] : asks) {
        CommandSandbox fresh;
        const auto outcome = fresh.apply({c(command), t("words")});
        EXPECT_EQ(outcome.ask, ask) << command.describe().toStdString() << ": kept after a text item";
    }
}

TEST(CommandSandbox, UndoAndRedoDropCaretAndSelectionOfTheSwappedText)
{
    // Dictating at a caret, then undo: the caret stood in the longer text.
    CommandSandbox box;
    box.adopt("ab", {1, 0});
    box.apply({t("a long insertion")});
    box.apply({c(Command::undo())});
    EXPECT_EQ(box.text, "ab");
    EXPECT_FALSE(box.caret);
    box.apply({t("more")});
    EXPECT_EQ(box.text, "ab more");

    // A selection made after undo would reach past the shorter redone text.
    CommandSandbox other;
    other.apply({t("one two three four five")});
    other.apply({c(Command::deleteWords(4))});
    other.apply({c(Command::undo())});
    other.apply({c(Command::select(Scope::words(3)))});
    other.apply({c(Command::redo())});
    EXPECT_EQ(other.text, "one ");
    EXPECT_FALSE(other.selection);
    EXPECT_FALSE(other.caret);
    other.apply({t("again")});
    EXPECT_EQ(other.text, "one again");
}

// The box applies the outcome to the text as the whole line left it, so a
// range reported before a later change of the same line must follow it.
TEST(CommandSandbox, ReportedRangesFollowLaterChangesInTheLine)
{
    auto box = boxWith("hello world", {11, 0});
    auto outcome = box.apply({c(Command::select(Scope::words(2))), c(Command::deleteWords(2))});
    EXPECT_EQ(box.text, "");
    EXPECT_FALSE(outcome.select);

    box = boxWith("one two three", {8, 5});
    outcome = box.apply({c(Command::styled(Style::bold, Scope::that())), c(Command::correct("one", "eleven"))});
    EXPECT_EQ(box.text, "eleven two three");
    EXPECT_EQ(outcome.style, (CommandSandbox::StyledRange{Style::bold, {11, 5}})) << "still on “three”";
    outcome = box.apply({c(Command::styled(Style::italic, Scope::words(1))), c(Command::deleteWords(1))});
    EXPECT_FALSE(outcome.style) << "the styled word is gone";

    // Every range any short line reports lies inside the text it leaves.
    const QList<Command> commands = {
        Command::select(Scope::that()), Command::select(Scope::words(2)), Command::styled(Style::bold, Scope::that()),
        Command::styled(Style::underline, Scope::words(1)), Command::recase(Case::upper, Scope::that()),
        Command::deleteWords(1), Command::deleteSentences(1), Command::scratchThat(), Command::correct("two", "a"),
        Command::undo(), Command::redo(), Command::newLine(), Command::snippet("Hi there")};
    const std::pair<const char*, Range> starts[] = {{"One two. Three four", {19, 0}},
                                                    {"One two. Three four", {4, 3}},
                                                    {"two", {0, 3}}};
    for (const auto& [start, selected] : starts) {
        for (const Command& first : commands) {
            for (const Command& second : commands) {
                auto b = boxWith(start, selected);
                b.apply({t("said first")});
                const auto out = b.apply({c(first), t("more"), c(second)});
                const auto inside = [&](const Range& r) {
                    return r.location >= 0 && r.length >= 1 && r.location + r.length <= b.text.size();
                };
                const std::string what = std::string(start) + ": " + first.describe().toStdString() + ", " +
                                         second.describe().toStdString();
                if (out.select)
                    EXPECT_TRUE(inside(*out.select)) << what;
                if (out.style)
                    EXPECT_TRUE(inside(out.style->range)) << what;
                if (b.lastStyle)
                    EXPECT_TRUE(inside(b.lastStyle->range)) << what;
                // What the box keeps for the next line lies inside it too.
                const auto within = [&](const Range& r) {
                    return r.location >= 0 && r.length >= 0 && r.location + r.length <= b.text.size();
                };
                if (b.last)
                    EXPECT_TRUE(within(*b.last)) << what;
                if (b.selection)
                    EXPECT_TRUE(within(*b.selection)) << what;
                if (b.caret)
                    EXPECT_TRUE(*b.caret >= 0 && *b.caret <= b.text.size()) << what;
            }
        }
    }

    // "Scratch that" over a selection trims the space it leaves at the end.
    box = boxWith("hello world ", {6, 5});
    box.apply({c(Command::scratchThat())});
    EXPECT_EQ(box.text, "hello");
    ASSERT_TRUE(box.last);
    EXPECT_LE(box.last->location + box.last->length, box.text.size());
}

TEST(CommandSandbox, UndoAfterAStyleAndADeletionPutsTheTextBack)
{
    auto box = boxWith("make it bold", {12, 0});
    box.apply({c(Command::styled(Style::bold, Scope::words(1)))});
    box.apply({c(Command::deleteWords(2))});
    EXPECT_EQ(box.text, "make ");
    const auto undone = box.apply({c(Command::undo())});
    EXPECT_EQ(undone.said, "Put it back.");
    EXPECT_FALSE(undone.style);
    EXPECT_EQ(box.text, "make it bold");
}
