#include "commands/CommandRunner.h"
#include "Printing.h"

#include <gtest/gtest.h>

using VoiceCommands::Case;
using VoiceCommands::Command;
using VoiceCommands::Item;
using VoiceCommands::Scope;
using VoiceCommands::Style;
using Step = CommandRunner::Step;

namespace {

Item t(const char* s) { return Item::makeText(QString::fromUtf8(s)); }
Item c(const Command& command) { return Item::makeCommand(command); }
Step paste(const char* s) { return Step::paste(QString::fromUtf8(s)); }
template <typename T>
T said(T said, int when)
{
    said.said = when;
    return said;
}

} // namespace

void PrintTo(const Step& s, std::ostream* os)
{
    *os << (s.kind == Step::Kind::paste ? "paste(\"" + s.text.toStdString() + "\")"
                                        : "run(" + s.command.describe().toStdString() + ")");
}

TEST(CommandPlan, CommandsActOnWordsSaidWithThem)
{
    struct Row {
        const char* what;
        QList<Item> items;
        QList<Step> steps;
    };
    const Row rows[] = {
        {"a deletion takes words said just before", {t("hello world"), c(Command::deleteWords(1))}, {paste("hello ")}},
        {"a deletion alone goes to the field", {c(Command::deleteWords(2))}, {Step::run(Command::deleteWords(2))}},
        {"lines join in one paste",
         {t("Buy milk"), c(Command::newLine()), t("Call mum")},
         {paste("Buy milk\nCall mum ")}},
        {"scratch that drops the words before it", {t("one"), c(Command::scratchThat())}, {}},
        {"scratch that drops the last of lines handed in together, one a time",
         {t("one"), t("two"), c(Command::newLine()), c(Command::scratchThat()), t("three"), c(Command::scratchThat()),
          c(Command::scratchThat())},
         {}},
        {"and keeps the ones before it",
         {t("one"), t("two"), c(Command::scratchThat())},
         {paste("one ")}},
        {"lines said apart are pasted apart, so a later scratch that takes only the last",
         {said(t("one"), 1), said(t("two"), 2), said(t("three"), 2)},
         {said(paste("one "), 1), said(paste("two three "), 2)}},
        {"styles never apply to pending text",
         {t("hello"), c(Command::styled(Style::bold, Scope::that()))},
         {paste("hello "), Step::run(Command::styled(Style::bold, Scope::that()))}},
        {"a paragraph deletion with a paragraph to spare",
         {t("first para"), c(Command::newParagraph()), t("second para"), c(Command::deleteParagraphs(1))},
         {paste("first para ")}},
        {"a paragraph deletion without one to spare",
         {t("only para"), c(Command::deleteParagraphs(1))},
         {paste("only para "), Step::run(Command::deleteParagraphs(1))}},
        {"recase in place",
         {t("make this loud"), c(Command::recase(Case::upper, Scope::words(1)))},
         {paste("make this LOUD ")}},
        {"recase of more than was said goes to the field",
         {t("loud"), c(Command::recase(Case::upper, Scope::words(3)))},
         {paste("loud "), Step::run(Command::recase(Case::upper, Scope::words(3)))}},
        {"a command between texts makes two pastes",
         {t("before"), c(Command::undo()), t("after")},
         {paste("before "), Step::run(Command::undo()), paste("after ")}},
        {"a line feed waiting before a deletion is typed after it",
         {c(Command::newLine()), c(Command::deleteWords(1)), t("next")},
         {Step::run(Command::deleteWords(1)), paste("\nnext ")}},
        {"deleting more than was said empties it", {t("two words"), c(Command::deleteSentences(4))}, {}},
        {"snippets and text are tidied",
         {t("Dear Sam ,"), c(Command::snippet("see you"))},
         {paste("Dear Sam, see you ")}},
        {"a paste ending in a line feed gets no space", {t("Title"), c(Command::newLine())}, {paste("Title\n")}},
    };
    for (const auto& row : rows) {
        const auto steps = CommandRunner::plan(row.items);
        EXPECT_EQ(steps, row.steps) << row.what;
    }
}
