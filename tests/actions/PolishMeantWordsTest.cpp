// Where words could be meant, they stay. A removal is allowed only where no
// reading of the line keeps those words: an aside, a new clause, a double
// that grammar wants, a sound that is a word, a quotation of any kind keeps
// every word, in the rules and in what a model's answer may take out; a
// stumble, a hesitation or a wrong start replaced in kind still goes.
#include "actions/Polish.h"
#include "PolishCases.h"

#include "platform/FakeScheduler.h"
#include "platform/LanguageModel.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <random>

using Polish::Level;

namespace {

const Level L = Level::light, S = Level::standard, F = Level::full;
const Level levels[] = {L, S, F};

QString rules(const QString& said, Level level, const QString& language = {})
{
    return polish_cases::rulesOnly(said, level, language);
}

std::string show(const QString& s)
{
    return s.toStdString();
}

class Maker {
public:
    explicit Maker(unsigned seed) : rng_(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    QString any(const QStringList& list) { return list[pick(int(list.size()))]; }
    // Two different words of the list.
    std::pair<QString, QString> two(const QStringList& list)
    {
        const int a = pick(int(list.size()));
        int b = pick(int(list.size()) - 1);
        if (b >= a)
            ++b;
        return {list[a], list[b]};
    }

private:
    std::mt19937 rng_;
};

const QStringList names{"Anna", "Ben", "Priya", "Tomas", "Ines", "Marek", "Yuki", "Dara", "Oslo", "Lagos"};
const QStringList nouns{"report", "garden", "budget", "window", "ticket", "server", "invoice", "bridge", "ladder",
                        "signal", "market", "engine", "folder", "kettle", "jacket"};
const QStringList verbsPast{"called", "visited", "fixed", "painted", "checked", "moved", "signed", "opened"};
const QStringList asides{"sorry", "actually", "I mean", "rather", "no wait"};
const QStringList tails{"today", "before lunch", "on the way home", "after the call", "this week"};

// A line and the answer a model might give for it.
struct Trial {
    QString line;
    QString answer;
};

// Runs a property over seeded lines: every failure names its seed (kept
// seeds first, then the range).
void forSeeds(const char* what, int count, const std::function<std::string(Maker&)>& check,
              std::vector<unsigned> kept = {})
{
    for (unsigned seed = 1; seed <= unsigned(count); ++seed)
        kept.push_back(seed);
    int failures = 0;
    for (const unsigned seed : kept) {
        Maker maker(seed);
        const std::string failure = check(maker);
        if (!failure.empty() && ++failures <= 5)
            ADD_FAILURE() << what << ", seed " << seed << ": " << failure;
    }
    EXPECT_EQ(failures, 0) << what;
}

// Nothing of the line goes, by the rules at any level or by an answer.
std::string keptWhole(const Trial& t, Level answerLevel = S)
{
    for (const Level level : levels)
        if (rules(t.line, level) != t.line)
            return "rules at " + show(Polish::rawValue(level)) + " made " + show(rules(t.line, level)) + " of " +
                   show(t.line);
    if (!t.answer.isEmpty() && Polish::accept(t.answer, t.line, answerLevel))
        return "accepted " + show(t.answer) + " for " + show(t.line);
    return {};
}

} // namespace

// The examples of what was typed wrongly, as a table: every word stays.
TEST(PolishMeantWords, ExamplesKeepTheirWords)
{
    polish_cases::expectKeptWhole({
        // doubles that grammar wants
        "Where he is is a secret.",
        "All the cars we have have airbags.",
        "Take one vitamin A a day.",
        "Fans of Doctor Who who live abroad",
        "In World War I I lost two uncles.",
        "Who did you vote for, for mayor?",
        "He came to to find the room empty.",
        "The game is over over there.",
        "Is is a verb",
        "Well my my, look at that.",
        // sounds that are words
        "Er will Pizza.",
        "Kommt er, oder nicht?",
        "Det er, er, fint.",
        "Measure it in um, not nm.",
        "Cut several mm off the edge.",
        "Set uh to 5 and er to 6.",
        "Her name is Er, like the river.",
        "The uh sound is a schwa.",
        "He ended the email with um.",
        // quotations of every kind
        "Write \xE2\x80\x98the the\xE2\x80\x99 on the card.",
        "She wrote \xE2\x80\x9A" "the the\xE2\x80\x98 down.",
        "Il a dit \xE2\x80\xB9the the\xE2\x80\xBA hier.",
        "She wrote \xE3\x80\x8Cthe the\xE3\x80\x8D there.",
        "She wrote \xE3\x80\x8Ethe the\xE3\x80\x8F there.",
        "He said \xE2\x80\x9Ethe the\xE2\x80\x9C twice.",
        "He said \xC2\xBBthe the\xC2\xAB twice.",
        "git commit -m 'fix the the typo'",
        "He wrote \xE2\x80\x98um, well\xE2\x80\x99 on the card.",
    });
    EXPECT_EQ(show(rules("It's kind of Anna to drive us home.", F)), "It's kind of Anna to drive us home.");
    // er and um are words of the take's own language
    for (const Level level : levels)
        EXPECT_EQ(show(rules("Das ist er, um acht.", level, "de")), "Das ist er, um acht.");
}

// The comma around a sound stays where the words beside it would join into
// something else; the rules' own removals still happen.
TEST(PolishMeantWords, ExamplesOfWhatStillGoes)
{
    struct Case {
        const char* said;
        Level level;
        const char* typed;
    };
    const Case cases[] = {
        {"Let's eat, uh, kids.", L, "Let's eat, kids."},
        {"It is not, uh, not safe.", S, "It is not, not safe."},
        {"Buy eggs, um, milk, uh, bread.", S, "Buy eggs, milk, bread."},
        {"I think, um, we should go.", S, "I think we should go."},
        {"My my phone died again.", S, "My phone died again."},
        {"Can can you help me out?", S, "Can you help me out?"},
        {"The, uh, the plan works.", S, "The plan works."},
        {"We went to the, uh, the store.", S, "We went to the store."},
        {"We went to the, uh, the store.", L, "We went to the, the store."},
        {"It's so\xE2\x80\x94so good.", S, "It's so good."},
        {"It's kind of late, you know.", F, "It's kind of late, you know."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(rules(QString::fromUtf8(c.said), c.level)), c.typed)
            << c.said << " (" << show(Polish::rawValue(c.level)) << ")";
}

TEST(PolishMeantWords, ExampleAnswers)
{
    polish_cases::expectAnswers({
        // asides and new clauses are no corrections
        {"I broke it, sorry, it was an accident.", "I broke it was an accident.", S, false},
        {"I called Anna, sorry, Ben called Anna.", "I called Ben called Anna.", S, false},
        {"We visited Paris, actually, London too.", "We visited London too.", S, false},
        {"Book it for Monday, sorry, Monday is a holiday.", "Book it for Monday is a holiday.", S, false},
        {"Tell him, sorry, he can wait.", "Tell he can wait.", S, false},
        // doubles that grammar wants
        {"Where he is is a secret.", "Where he is a secret.", S, false},
        {"All the cars we have have airbags.", "All the cars we have airbags.", S, false},
        {"Take one vitamin A a day.", "Take one vitamin a day.", S, false},
        {"Fans of Doctor Who who live abroad", "Fans of Doctor who live abroad", S, false},
        {"In World War I I lost two uncles.", "In World War I lost two uncles.", S, false},
        {"Who did you vote for, for mayor?", "Who did you vote for mayor?", S, false},
        {"He came to to find the room empty.", "He came to find the room empty.", S, false},
        // sounds that are words, quotations, kindness
        {"Measure it in um, not nm.", "Measure it in not nm.", S, false},
        {"He ended the email with um.", "He ended the email with.", S, false},
        {"git commit -m 'fix the the typo'", "git commit -m 'fix the typo'", S, false},
        {"Write \xE2\x80\x9Ethe the\xE2\x80\x9C now, the the end.", "Write \xE2\x80\x9Ethe\xE2\x80\x9C now, the end.", S,
         false},
        {"It's kind of Anna to drive us home.", "It's Anna to drive us home.", F, false},
        {"Let's eat, uh, kids.", "Let's eat kids.", S, false},
        {"It is not, uh, not safe.", "It is not safe.", S, false},
        // faithful answers
        {"Meet at 2, no, 3 pm.", "Meet at 3 pm.", S, true},
        {"Patient has, no, fever.", "Patient has fever.", S, false},
        {"My my phone died again.", "My phone died again.", S, true},
        {"Can can you help me out?", "Can you help me out?", S, true},
        {"Ask Jon, I mean John, to call me.", "Ask John, to call me.", S, true},
        {"Ask Jon, I mean John, to call me.", "Ask John to call me.", S, true},
        {"Ask Jon, I mean John, to call me.", "Ask Jon, I mean John to call me.", S, false},
        {"Wake me at 6 a.m., sorry, 7 a.m. tomorrow.", "Wake me at 7 a.m. tomorrow.", S, true},
        {"Set it to 5 kilos, sorry, 5 pounds.", "Set it to 5 pounds.", S, true},
        {"Send it to Anna, sorry, to Ben today.", "Send it to Ben today.", S, true},
        {"He, sorry, she will call you.", "She will call you.", S, true},
        {"the plan works", "The plan works.", S, true},
        {"the plan works", "The plan works!", S, false},
        {"so, um, the plan works", "So the plan works.", S, true},
        {"Write \xE2\x80\x98the the\xE2\x80\x99 and the the end.", "Write \xE2\x80\x98the the\xE2\x80\x99 and the end.",
         S, true},
        {"We, uh, we met in Paris.", "We met in Paris.", S, true},
    });
    // lines with something the narrowed rules would take out go to the model
    for (const char* line : {"Ask Jon, I mean John, to call me.", "Wake me at 6 a.m., sorry, 7 a.m. tomorrow.",
                             "Meet at 2, no, 3 pm."})
        EXPECT_TRUE(Polish::needsModel(QString::fromUtf8(line), S)) << line;
    for (const char* line : {"I called Anna, sorry, Ben called Anna.", "Where he is is a secret.",
                             "Book it for Monday, sorry, Monday is a holiday."})
        EXPECT_FALSE(Polish::needsModel(QString::fromUtf8(line), F)) << line;
}

// An aside or apology between commas, followed by a new clause, the same
// words again or an addition: no answer may take out the words before it.
TEST(PolishMeantWords, AsidesAndNewClausesKeepTheirWords)
{
    forSeeds("aside", 2000, [](Maker& m) {
        const auto [first, second] = m.two(names);
        const QString verb = m.any(verbsPast), aside = m.any(asides);
        QString line, cut;
        switch (m.pick(4)) {
        case 0: { // a new subject and verb
            const QString again = m.any(verbsPast);
            line = QString("I %1 %2, %3, %4 %5 %2.").arg(verb, first, aside, second, again);
            cut = QString("I %1 %2 %3 %4.").arg(verb, second, again, first);
            break;
        }
        case 1: { // the same words again
            const QString tail = m.any(tails);
            line = QString("Book it for %1, %2, %1 is %3.").arg(first, aside, tail);
            cut = QString("Book it for %1 is %2.").arg(first, tail);
            break;
        }
        case 2: // an addition
            line = QString("We %1 %2, %3, %4 too.").arg(verb, first, aside, second);
            cut = QString("We %1 %2 too.").arg(verb, second);
            break;
        default: { // an object, then a subject pronoun and its verb
            const auto [object, subject] = m.pick(2) ? std::pair<QString, QString>{"him", "he"}
                                                     : std::pair<QString, QString>{"her", "she"};
            line = QString("Tell %1, %2, %3 can wait.").arg(object, aside, subject);
            cut = QString("Tell %1 can wait.").arg(subject);
            break;
        }
        }
        return keptWhole({line, cut}, m.pick(2) ? S : F);
    });
}

// A wrong start replaced by a different value of its kind, the sentence
// going on after it: the answer without it is typed.
TEST(PolishMeantWords, CorrectionsInKindAreTaken)
{
    const QList<QStringList> kinds{
        {"red", "blue", "green", "black"}, {"Monday", "Tuesday", "Friday", "Sunday"}, {"12", "14", "2.5", "40"},
        {"three", "four", "nine", "ten"}, {"kg", "ml", "pounds", "grams"}, {"morning", "evening", "noon"}};
    const QStringList markers{", sorry, ", ", no wait, ", ", I mean, ", ", make that ", ", actually, ", ", no, "};
    forSeeds("correction", 2000, [&](Maker& m) {
        const QStringList& kind = kinds[m.pick(int(kinds.size()))];
        const auto [wrong, right] = m.two(kind);
        const QString noun = m.any(nouns), tail = m.any(tails), marker = m.any(markers);
        const QString line = QString("Send the %1 %2%3%4 %5.").arg(noun, wrong, marker, right, tail);
        const QString answer = QString("Send the %1 %2 %3.").arg(noun, right, tail);
        const Level level = m.pick(2) ? S : F;
        if (!Polish::needsModel(line, level))
            return "no model asked for " + show(line);
        if (!Polish::accept(answer, line, level))
            return "refused " + show(answer) + " for " + show(line);
        // the same word again is no correction
        const QString same = QString("Send the %1 %2%3%2 %4.").arg(noun, wrong, marker, tail);
        const QString sameCut = QString("Send the %1 %2 %3.").arg(noun, wrong, tail);
        if (Polish::accept(sameCut, same, level))
            return "accepted " + show(sameCut) + " for " + show(same);
        return std::string();
    });
}

// Doubles that grammar wants stay whole; doubles it cannot want go.
TEST(PolishMeantWords, GrammaticalDoublesStayAndStumblesGo)
{
    forSeeds("grammatical double", 2000, [](Maker& m) {
        const QString noun = m.any(nouns), name = m.any(names);
        const QString verb = m.any(verbsPast), letter = m.any({"A", "E", "D"});
        const QString particle = m.any({"to", "in", "on", "over"}), aux = m.any({"is", "was", "will", "should", "can"});
        // a line, the double in it and the one word an answer would leave
        const std::tuple<QString, QString, QString> doubles[] = {
            {QString("Where the %1 is is a secret.").arg(noun), "is is", "is"},
            {QString("All the %1s we have have %2 stickers.").arg(noun, m.any({"red", "new", "two"})), "have have",
             "have"},
            {QString("Take one vitamin %1 a day with the %2.").arg(letter, noun), letter + " a", "a"},
            {QString("Fans of Doctor Who who %1 the %2 abroad").arg(verb, noun), "Who who", "Who"},
            {QString("In World War I I %1 the %2.").arg(verb, noun), "I I", "I"},
            {QString("Who did you %1 for, for %2?").arg(m.any({"vote", "ask", "wait"}), noun), "for, for", "for"},
            {QString("%1 came %2 %2 find the %3.").arg(name, particle, noun), particle + " " + particle, particle},
            {QString("The %1 %2 %2 %3.").arg(noun, aux, m.any({"fine", "late", "ready"})), aux + " " + aux, aux},
        };
        const auto& [line, twice, once] = doubles[m.pick(std::size(doubles))];
        QString cut = line;
        cut.replace(twice, once);
        return keptWhole({line, cut}, m.pick(2) ? S : F);
    });
    forSeeds("stumble", 2000, [](Maker& m) {
        const QString noun = m.any(nouns), tail = m.any(tails);
        QString line, typed;
        switch (m.pick(5)) {
        case 0: {
            const QString w = m.any({"the", "my", "your", "our", "their"});
            line = QString("Send %1 %1 %2 %3.").arg(w, noun, tail);
            typed = QString("Send %1 %2 %3.").arg(w, noun, tail);
            break;
        }
        case 1: {
            const QString w = m.any({"Can", "Could", "Will", "Do", "Did", "Should"});
            line = QString("%1 %2 you send the %3 %4?").arg(w, w.toLower(), noun, tail);
            typed = QString("%1 you send the %2 %3?").arg(w, noun, tail);
            break;
        }
        case 2: {
            const QString w = m.any({"We", "They", "He", "She", "I"});
            line = QString("%1 %2 sent the %3 %4.").arg(w, w == "I" ? "I" : w.toLower(), noun, tail);
            typed = QString("%1 sent the %2 %3.").arg(w, noun, tail);
            break;
        }
        case 3: {
            const QString w = m.any({"send", "check", "print", "sign"});
            const QString between = m.any({", uh, ", ", um, ", "\xE2\x80\x94", " - "});
            line = QString("Please %1%2%1 the %3 %4.").arg(w, between, noun, tail);
            typed = QString("Please %1 the %2 %3.").arg(w, noun, tail);
            break;
        }
        default:
            line = QString("Write the, the %1 %2.").arg(noun, tail);
            typed = QString("Write the %1 %2.").arg(noun, tail);
            break;
        }
        const QString got = rules(line, S);
        if (got != typed)
            return "rules made " + show(got) + " of " + show(line);
        if (!Polish::accept(typed, line, S))
            return "refused " + show(typed) + " for " + show(line);
        return std::string();
    });
}

// A sound that is a word where it stands: in a line of another language,
// after a preposition or a determiner, as a subject, a name or a unit.
TEST(PolishMeantWords, SoundsThatAreWordsStay)
{
    forSeeds("sound as a word", 2000, [](Maker& m) {
        const QString noun = m.any(nouns);
        QString line, cut;
        switch (m.pick(7)) {
        case 0:
            line = m.any({"Er kommt heute, oder nicht?", "Ich glaube, er ist da.", "Det er, er, fint.",
                          "Eu tenho um carro.", "Wir treffen uns um acht Uhr.", "Hun er her n\xC3\xA5."});
            cut = line;
            cut.replace(QRegularExpression("\\b(er|um),? ", QRegularExpression::CaseInsensitiveOption), "");
            break;
        case 1:
            line = QString("The %1 %2 is %3.").arg(m.any({"uh", "um", "er"}), m.any({"sound", "word", "bit"}),
                                                   m.any({"short", "odd", "fine"}));
            cut = line;
            cut.remove(QRegularExpression(" (uh|um|er)"));
            break;
        case 2:
            line = QString("He ended the %1 %2 %3.").arg(noun, m.any({"with", "in", "on"}), m.any({"um", "uh", "er"}));
            cut = line;
            cut.remove(QRegularExpression(" (um|uh|er)\\."));
            cut += u'.';
            break;
        case 3:
            line = QString("%1 %2 the %3.").arg(m.any({"Er", "Uh", "Um"}), m.any({"will", "is", "was", "can"}), noun);
            cut = line.section(u' ', 1);
            cut[0] = cut.at(0).toUpper();
            break;
        case 4:
            line = QString("Her name is %1, like the %2.").arg(m.any({"Er", "Um", "Uh"}), noun);
            cut = line;
            cut.remove(QRegularExpression(" (Er|Um|Uh),"));
            break;
        case 5:
            line = QString("Cut %1 mm off the %2.").arg(m.any({"several", "a few", "some", "12", "three"}), noun);
            cut = line;
            cut.remove(" mm");
            break;
        default:
            line = QString("The sizes nm, um and mm fit the %1.").arg(noun);
            cut = line;
            cut.remove(" um");
            break;
        }
        return keptWhole({line, cut});
    });
}

// Nothing inside a quotation of any kind goes; outside it, the stumble does.
TEST(PolishMeantWords, QuotationsOfEveryKindKeepTheirWords)
{
    const QList<QPair<QString, QString>> marks{
        {"\"", "\""}, {"\xE2\x80\x9C", "\xE2\x80\x9D"}, {"\xE2\x80\x98", "\xE2\x80\x99"},
        {"\xE2\x80\x9A", "\xE2\x80\x98"}, {"\xE2\x80\xB9", "\xE2\x80\xBA"}, {"\xE2\x80\xBA", "\xE2\x80\xB9"},
        {"\xE3\x80\x8C", "\xE3\x80\x8D"}, {"\xE3\x80\x8E", "\xE3\x80\x8F"}, {"\xE2\x80\x9E", "\xE2\x80\x9C"},
        {"\xE2\x80\x9E", "\xE2\x80\x9D"}, {"\xC2\xAB", "\xC2\xBB"}, {"\xC2\xBB", "\xC2\xAB"}, {"'", "'"}};
    forSeeds("quotation", 2000, [&](Maker& m) {
        const auto& [open, close] = marks[m.pick(int(marks.size()))];
        const QString noun = m.any(nouns);
        const QString inside = m.any({"the the %1", "um, the %1", "my my %1", "%1, sorry, %1s", "you know, %1"}).arg(noun);
        const QString command = m.any({"git commit -m", "She wrote", "Type", "He said"});
        const QString line = QString("%1 %2%3%4 and the the end.").arg(command, open, inside, close);
        const QString quote = open + inside + close;
        for (const Level level : levels) {
            const QString got = rules(line, level);
            if (!got.contains(quote))
                return "rules at " + show(Polish::rawValue(level)) + " made " + show(got) + " of " + show(line);
        }
        const QString typed = QString("%1 %2 and the end.").arg(command, quote);
        if (rules(line, S) != typed)
            return "the stumble outside stayed: " + show(rules(line, S));
        QString inner = inside;
        inner.replace("the the", "the").replace("um, ", "").replace("my my", "my").replace("you know, ", "");
        const QString cut = QString("%1 %2%3%4 and the end.").arg(command, open, inner, close);
        if (cut != typed && Polish::accept(cut, line, F))
            return "accepted " + show(cut) + " for " + show(line);
        return std::string();
    });
}
