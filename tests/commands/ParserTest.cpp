#include "commands/VoiceCommands.h"
#include "Printing.h"

#include <gtest/gtest.h>

using namespace VoiceCommands;

namespace {

Item T(const char* s) { return Item::makeText(QString::fromUtf8(s)); }
Item L(const char* s) { return Item::makeLiteral(QString::fromUtf8(s)); }
Item C(const Command& c) { return Item::makeCommand(c); }

std::string show(const QList<Item>& items)
{
    QStringList parts;
    for (const Item& i : items)
        parts.append(i.describe());
    return ("[" + parts.join(", ") + "]").toStdString();
}

struct Case_ {
    const char* line;
    QList<Item> items;
};

void expectAll(const QList<Case_>& cases, const QStringList& wake = {}, const QList<CustomCommand>& custom = {},
               const QStringList& apps = {}, const Enabled& enabled = {})
{
    for (const Case_& c : cases) {
        const auto items = parse(QString::fromUtf8(c.line), Rule::wake, wake, custom, apps, enabled);
        EXPECT_EQ(items, c.items) << c.line << "\n  got      " << show(items) << "\n  expected " << show(c.items);
    }
}

} // namespace

TEST(Parser, TableHasEveryRowInOrder)
{
    const auto& rows = phraseTable();
    ASSERT_EQ(rows.size(), 135);
    EXPECT_EQ(rows.first().words, (QStringList{"scratch", "that"}));
    EXPECT_EQ(rows[20].command, Command::deleteWords(1));
    EXPECT_EQ(rows.last().words, (QStringList{"options"}));
    EXPECT_EQ(rows.last().command, Command::whatCanISay());
    for (const PhraseRow& row : rows)
        for (const QString& w : row.words)
            EXPECT_EQ(words(w), QStringList{w}) << "not in normalised form: " << w.toStdString();
    EXPECT_EQ(notTheWakeWord().size(), 18);
    EXPECT_EQ(leadingWords().size(), 18);
    EXPECT_EQ(numbers().size(), 20);
}

TEST(Parser, CommandsCountOnlyAfterTheWakeWord)
{
    expectAll({
        {"Pellix scratch that", {C(Command::scratchThat())}},
        {"scratch that", {T("scratch that")}},
        {"I will see you there Pellix new paragraph and then more",
         {T("I will see you there"), C(Command::newParagraph()), T("and then more")}},
        {"Pellix please can you delete the last three words", {C(Command::deleteWords(3))}},
        {"Pellix new line Pellix new paragraph", {C(Command::newLine()), C(Command::newParagraph())}},
        {"Pellix new line new paragraph", {C(Command::newLine()), T("new paragraph")}},
        {"Pellix delete last word please", {C(Command::deleteWords(1))}},
        {"Dear Sam, Pellix, new line. Good to see you!",
         {T("Dear Sam,"), C(Command::newLine()), T("Good to see you!")}},
        {"  Pellix’s undo that  ", {C(Command::undo())}},
        {"Pell ix scratch that", {C(Command::scratchThat())}},
        {"Felix scratch that", {T("Felix scratch that")}},
        {"Pollex scratch that", {T("Pollex scratch that")}},
        {"Pellix", {T("Pellix")}},
        {"Pellix what's the weather", {T("Pellix what's the weather")}},
        {"…  🙂 !!", {}},
        {"   ", {}},
        {"Pellix, stop.", {C(Command::stopListening())}},
        {"Pellix go ahead and show commands now", {C(Command::whatCanISay())}},
        {"Pellix scratch the last sentence", {C(Command::deleteSentences(1))}},
        {"Pellix strike last to words", {C(Command::deleteWords(2))}},
        {"Pellix delete to words", {T("Pellix delete to words")}},
        {"Pellix new line thanks", {C(Command::newLine())}},
        {"Pellix delete paragraphs", {T("Pellix delete paragraphs")}},
        {"Pellix remove the two paragraphs", {C(Command::deleteParagraphs(2))}},
        {"Pellix clear 10 sentences thanks", {C(Command::deleteSentences(10)), T("thanks")}},
        {"Pellix never-mind", {C(Command::scratchThat())}},
        {"Pellix dill dat", {C(Command::scratchThat())}},
        {"Pellix unlock the cursor", {C(Command::unlock())}},
        {"Pellix lock off", {C(Command::unlock())}},
        {"Pellix paste it here", {C(Command::pasteHere())}},
    });
}

TEST(Parser, RecaseStyleAndSelect)
{
    const Scope that = Scope::that();
    expectAll({
        {"Pellix make the last two words all caps", {C(Command::recase(Case::upper, Scope::words(2)))}},
        {"Pellix cap that", {C(Command::recase(Case::title, that))}},
        {"Pellix capthat", {C(Command::recase(Case::title, that))}},
        {"Pellix caps that", {C(Command::recase(Case::title, that))}},
        {"Pellix make that caps", {C(Command::recase(Case::upper, that))}},
        {"Pellix turn it into lower case please", {C(Command::recase(Case::lower, that))}},
        {"Pellix set the last sentence to sentence case", {C(Command::recase(Case::sentence, Scope::sentences(1)))}},
        {"Pellix put this in title case", {C(Command::recase(Case::title, that))}},
        // "change" opens a correction first
        {"Pellix change this to title case", {C(Command::correct("this", "title case"))}},
        {"Pellix make that bold", {C(Command::styled(Style::bold, that))}},
        {"Pellix make that blue", {T("Pellix make that blue")}},
        {"Pellix bold", {T("Pellix bold")}},
        {"Pellix boldthat", {C(Command::styled(Style::bold, that))}},
        {"Pellix bowled that", {C(Command::styled(Style::bold, that))}},
        {"Pellix remove bold that", {C(Command::styled(Style::bold, that))}},
        {"Pellix unbold the last word", {C(Command::styled(Style::bold, Scope::words(1)))}},
        {"Pellix italicize last three words", {C(Command::styled(Style::italic, Scope::words(3)))}},
        {"Pellix underline that please", {C(Command::styled(Style::underline, that)), T("please")}},
        {"Pellix all caps that", {C(Command::recase(Case::upper, that))}},
        {"Pellix no caps the last paragraph", {C(Command::recase(Case::lower, Scope::paragraphs(1)))}},
        {"Pellix uppercase last 2 words", {C(Command::recase(Case::upper, Scope::words(2)))}},
        {"Pellix select that", {C(Command::select(that))}},
        {"Pellix highlight the last two sentences", {C(Command::select(Scope::sentences(2)))}},
        {"Pellix select last", {C(Command::select(that))}},
        {"Pellix cap last to words", {C(Command::recase(Case::title, Scope::words(2)))}},
    });
}

TEST(Parser, LockOntoNamedApps)
{
    const QStringList apps = {"Notes", "Cursor", "Visual Studio Code"};
    expectAll(
        {
            {"Pellix lock Notes", {C(Command::lock(QString("Notes")))}},
            {"Pellix locknotes", {C(Command::lock(QString("Notes")))}},
            {"Pellix lock to my cursor", {C(Command::lock())}},
            {"Pellix lock Cursor app", {C(Command::lock(QString("Cursor")))}},
            {"Pellix lock cursor", {C(Command::lock(QString("Cursor")))}},
            {"Pellix lock this text box", {C(Command::lock())}},
            {"Pellix lock into visual studio code window", {C(Command::lock(QString("Visual Studio Code")))}},
            {"Pellix lock it here please", {C(Command::lock())}},
            {"Pellix keep it here", {C(Command::lock())}},
        },
        {}, {}, apps);
    expectAll({
        {"Pellix lock Notes", {C(Command::lock()), T("Notes")}},
        {"Pellix lock to my cursor", {C(Command::lock())}},
    });
}

TEST(Parser, CorrectionsKeepTheWordsAsHeard)
{
    expectAll({
        {"Pellix correct Monday to Tuesday.", {C(Command::correct("Monday", "Tuesday"))}},
        {"Pellix correct Monday", {T("Pellix correct Monday")}},
        {"See you then. Pellix, please fix Jon Smyth into John Smith!",
         {T("See you then."), C(Command::correct("Jon Smyth", "John Smith"))}},
        {"Pellix replace colour with color", {C(Command::correct("colour", "color"))}},
        {"Pellix swap cats for dogs", {C(Command::correct("cats", "dogs"))}},
        {"Pellix change to to too", {C(Command::correct("to", "too"))}},
        {"Pellix correct Monday to", {T("Pellix correct Monday to")}},
        {"correct Monday to Tuesday", {T("correct Monday to Tuesday")}},
    });
    // Only the whole-line rules take a correction without the wake word.
    EXPECT_EQ(parse("correct Monday to Tuesday", Rule::whole), QList<Item>{C(Command::correct("Monday", "Tuesday"))});
}

TEST(Parser, LiteralEscapeTypesTheRest)
{
    expectAll({
        {"literally Pellix scratch that", {L("Pellix scratch that")}},
        {"Type: Pellix, new line", {L("Pellix, new line")}},
        {"Literally um, uh, hmm.", {L("um, uh, hmm.")}},
        {"Type the the end.", {L("the the end.")}},
        {"literally", {}},
        {"literally …", {}},
    });
}

TEST(Parser, DisabledCommandsAndCustomPhrases)
{
    const auto noScratch = [](const Command& c) { return c.kind != Command::Kind::scratchThat; };
    expectAll({{"Pellix scratch that", {T("Pellix scratch that")}}}, {}, {}, {}, noScratch);
    // A disabled longer row lets a shorter enabled command at the same place win.
    const auto noWordDelete = [](const Command& c) { return c.kind != Command::Kind::deleteWords; };
    expectAll({{"Pellix scratch that word", {C(Command::scratchThat()), T("word")}}}, {}, {}, {},
              noWordDelete);

    const auto signOff = *CustomCommand::make("sign off", Command::snippet("Best,\nSam"));
    const auto myDelete = *CustomCommand::make("delete that", Command::deleteWords(2));
    expectAll(
        {
            {"Pellix sign off", {C(Command::snippet("Best,\nSam"))}},
            {"Pellix signoff", {C(Command::snippet("Best,\nSam"))}},
            {"Thanks again, Pellix sign off now", {T("Thanks again,"), C(Command::snippet("Best,\nSam")), T("now")}},
            {"Pellix delete that", {C(Command::deleteWords(2))}},  // a custom phrase wins a tie with the table
            {"Pellix delete that please", {C(Command::scratchThat())}},  // the longer table match wins
        },
        {}, {signOff, myDelete});
    const auto noSnippets = [](const Command& c) { return c.kind != Command::Kind::snippet; };
    expectAll({{"Pellix sign off", {T("Pellix sign off")}}}, {}, {signOff}, {}, noSnippets);
}

TEST(Parser, CustomWakeWord)
{
    const QStringList wake = {"computer"};
    expectAll(
        {
            {"Computer new line", {C(Command::newLine())}},
            {"Pellix new line", {T("Pellix new line")}},
            {"compooter, scratch that", {C(Command::scratchThat())}},
        },
        wake);
    // Five letters is too short to be heard reliably.
    expectAll({{"Alexa new line", {T("Alexa new line")}}}, {"alexa"});
}

TEST(Parser, OtherRules)
{
    EXPECT_EQ(parse(" Pellix scratch that ", Rule::off), QList<Item>{T("Pellix scratch that")});
    EXPECT_EQ(parse("scratch that", Rule::whole), QList<Item>{C(Command::scratchThat())});
    EXPECT_EQ(parse("scratch that and more", Rule::whole), QList<Item>{T("scratch that and more")});
    EXPECT_EQ(parse("new paragraph", Rule::both), QList<Item>{C(Command::newParagraph())});
    EXPECT_EQ(parse("Hello Pellix new line", Rule::both), (QList<Item>{T("Hello"), C(Command::newLine())}));
}
