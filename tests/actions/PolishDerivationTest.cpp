// The model's answer is typed only when it is derived from the line: made
// by taking out filler sounds, habit phrases (full), stumbles and corrected
// wrong starts, and nothing else. Every other word stays as written, in
// order; marks change only where words were taken out.
#include "actions/Polish.h"
#include "PolishCases.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>

using Polish::Level;

namespace {

const Level S = Level::standard, F = Level::full;

// line, answer, level, typed
using Case = polish_cases::Answer;

void expectCases(std::initializer_list<Case> cases)
{
    polish_cases::expectAnswers(cases);
}

} // namespace

// Answers that leave out the line's last words are refused, and read
// nothing past the line (this once read past its end).
TEST(PolishDerivation, AnAnswerWithoutTheLastWordsIsRefused)
{
    expectCases({
        {"a b", "a", S, false},
        {"a b", "a", F, false},
        {"It works, sorry, it works fine.", "It works, sorry, it works.", S, false},
        {"It works, sorry, it works fine.", "It works, sorry, it works.", F, false},
        {"the the", "the", S, false},
        {"We met, um", "We met", S, true},
        {"Call Anna, no wait, Bea", "Call Bea", S, true},
        {"Call Anna, no wait, Bea", "Call Anna", S, false},
        {"Call Anna, no wait, Bea", "Call", S, false},
    });
}

TEST(PolishDerivation, FaithfulCleanupsAreTyped)
{
    expectCases({
        {"Book a room for three, no wait, four nights.", "Book a room for four nights.", S, true},
        {"Paint the door red, sorry, blue.", "Paint the door blue.", S, true},
        {"Take the second left, I mean, right after the church.", "Take the second right after the church.", S, true},
        {"Send the file to Priya, sorry, to Tomas today.", "Send the file to Tomas today.", S, true},
        {"The call is on Monday, no wait, Tuesday at noon.", "The call is on Tuesday at noon.", S, true},
        {"Set the oven to 180, sorry, 200 degrees.", "Set the oven to 200 degrees.", S, true},
        {"Invite him, sorry, her to the launch.", "Invite her to the launch.", S, true},
        {"Order 12, sorry, 14 boxes.", "Order 14 boxes.", S, true},
        {"Ship it Friday, no wait, Monday morning.", "Ship it Monday morning.", S, true},
        {"Four, no wait, five people came.", "Five people came.", S, true},
        {"A table for four, make that five.", "A table for five.", S, true},
        {"Meet at nine, scratch that, ten tomorrow.", "Meet at ten tomorrow.", S, true},
        {"Meet at nine, wait, at ten tomorrow.", "Meet at ten tomorrow.", S, true},
        {"I met Eliot in London, sorry, in Paris.", "I met Eliot in Paris.", S, true},
        {"The balance is -250 euros, sorry, -300 euros.", "The balance is -300 euros.", S, true},
        {"Let's eat, Grandma, sorry, Grandpa.", "Let's eat, Grandpa.", S, true},
        {"Never run rm -rf on the the root folder.", "Never run rm -rf on the root folder.", S, true},
        {"Could you, um, check the logs?", "Could you check the logs?", S, true},
        {"Ready? Then, um, we start.", "Ready? Then we start.", S, true},
        {"Add the flour (about, um, 200 grams) slowly.", "Add the flour (about 200 grams) slowly.", S, true},
        {"So, like, the build is green.", "So the build is green.", F, true},
        {"It's sort of broken, you know.", "It's broken.", F, true},
        {"Basically, the plan works.", "The plan works.", F, true},
        {"She's, like, the best coach.", "She's the best coach.", F, true},
        {"The film was so-so, you know.", "The film was so-so.", F, true},
        {"So I, I think we, we should go, like, now.", "So I think we should go now.", F, true},
        {"Um, the meeting moved.", "The meeting moved.", S, true},
        // a quotation or bracket stays with its word when the words beside it go
        {"Move the anchor (about 5) a, a invoice, budget \"um, sure\", you know.",
         "Move the anchor (about 5) a invoice, budget \"um, sure\".", F, true},
        {"Um, \"stop\" he said.", "\"Stop\" he said.", S, true},
        {"He said, um, (quietly) no.", "He said, (quietly) no.", S, true},
        {"He said, um, (quietly) no.", "He said (quietly) no.", S, true},
        {"He said, um, (quietly) no.", "He said, quietly) no.", S, false},
        {"Is it ready? Um, we start.", "Is it ready? We start.", S, true},
    });
}

TEST(PolishDerivation, AnswersThatChangeAWordOrAMarkAreRefused)
{
    expectCases({
        // a comma that carries meaning
        {"Let's eat, Grandma, sorry, Grandpa.", "Let's eat Grandpa.", S, false},
        // signs, flags and hyphens
        {"Set the offset to -5 before the run.", "Set the offset to 5 before the run.", S, false},
        {"The balance is -250 euros, sorry, -300 euros.", "The balance is 300 euros.", S, false},
        {"Never run rm -rf on the the root folder.", "Never run rm rf on the root folder.", S, false},
        {"That was a no-no for the the team.", "That was a no no for the team.", S, false},
        {"That was a no-no, sorry, a mistake.", "That was a mistake.", S, false},
        {"The film was so-so, you know.", "The film was so.", F, false},
        // a double that grammar may want
        {"We need to to finish the draft.", "We need to finish the draft.", S, false},
        // number words and content words said twice
        {"Dial nine nine, then one.", "Dial nine, then one.", S, false},
        {"Gate four four, then two two.", "Gate four, then two.", S, false},
        {"We drove to walla walla in May.", "We drove to walla in May.", S, false},
        {"Chop chop, the bus is here.", "Chop, the bus is here.", S, false},
        {"tut tut, you missed it.", "tut, you missed it.", S, false},
        {"He served time in Sing Sing.", "He served time in Sing.", S, false},
        {"They had had enough.", "They had enough.", S, false},
        {"I met the boss, the boss was angry.", "I met the boss was angry.", S, false},
        // correction words used as words
        {"Buy eggs and flour, make that cake tonight.", "Buy eggs and cake tonight.", S, false},
        {"Scratch that record before you sell it.", "Record before you sell it.", S, false},
        {"Tell them to wait, the doctor is late.", "Tell them to, the doctor is late.", S, false},
        {"It's not, sorry, it's ready.", "It's ready.", S, false},
        // a question, a bracket, a capital where nothing was taken out
        {"Ready? Then, um, we start.", "Ready. Then we start.", S, false},
        {"Is it ready? Um, we start.", "Is it ready, we start.", S, false},
        {"We are done. Uh, next one.", "We are done, next one.", S, false},
        {"Is it ready, you know? We start.", "Is it ready? We start.", F, false},
        {"Add the flour (about, um, 200 grams) slowly.", "Add the flour about 200 grams slowly.", S, false},
        {"Capital letters: the shop closes at noon.", "Capital letters: The shop closes at noon.", S, false},
        {"Ask the the iPhone team.", "Ask the IPhone team.", S, false},
        {"Call Dana, sorry, Dave.", "Call\nDave.", S, false},
        {"Are you coming? Sorry, are you driving?", "Are you driving?", S, false},
        // habits that are words
        {"It's kind of you to come.", "It's you to come.", F, false},
        {"If you know, you know.", "If you know.", F, false},
        {"If you know, you know.", "If you know, .", F, false},
        {"It's fine, you know?", "It's fine?", F, false},
        {"There were, like, 40 people.", "There were 40 people.", F, false},
        {"So, like, the build is green.", "So the build is green.", S, false},
        // nothing inside quotes
        {"She wrote \"um, like, sure\" on the card.", "She wrote \"sure\" on the card.", F, false},
        {"Type \"the the\" to test it.", "Type \"the\" to test it.", S, false},
        {"He said \xE2\x80\x9C" "Basically, no\xE2\x80\x9D and left.", "He said \xE2\x80\x9CNo\xE2\x80\x9D and left.", F, false},
        // words added, changed or moved
        {"Send it to Ana, sorry, to Bea.", "Send it to Bea now.", S, false},
        {"Ship it Friday, no wait, Monday morning.", "Ship it morning Monday.", S, false},
        {"Order 12, sorry, 14 boxes.", "Order 16 boxes.", S, false},
        {"Order 12, sorry, 14 boxes.", "Order 12 boxes.", S, false},
    });
}

namespace {

// A random line built from parts: words that must stay as they are, and
// speech mess with the ways it may be tidied.
struct Part {
    QString said;
    QStringList tidied; // empty: the part stays as said
    bool habit = false; // tidied only at full
    bool fixed = false; // one word that may be dropped, changed or moved in the forbidden edits
};

class LineMaker {
public:
    explicit LineMaker(unsigned seed) : rng_(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }

    // A word of the list not used yet in this line.
    QString fresh(const QStringList& list)
    {
        for (int tries = 0; tries < 50; ++tries) {
            const QString w = list[pick(int(list.size()))];
            if (!used_.contains(w)) {
                used_ << w;
                return w;
            }
        }
        return QStringLiteral("spare%1").arg(used_.size());
    }

    std::vector<Part> line(bool full)
    {
        static const QStringList verbs{"send", "check", "paint", "move", "print", "order", "open", "fix", "pack", "sign"};
        static const QStringList content{
            "report", "garden", "budget", "window", "ticket", "coffee", "server", "invoice", "bridge", "planet",
            "lemon", "ladder", "signal", "pocket", "market", "rocket", "velvet", "harbor", "engine", "folder",
            "carpet", "pepper", "anchor", "button", "candle", "forest", "helmet", "island", "jacket", "kettle"};
        static const QStringList numbers{"12", "2.5", "-5", "-250", "+3", "10:30", "555-0100", "1,000", "nine",
                                         "forty", "3rd", "-0.75"};
        static const QStringList hyphened{"so-so", "no-no", "well-known", "re-run", "x-ray", "-rf", "--force",
                                          "e-mail", "follow-up"};
        static const QStringList traps{"walla walla", "chop chop", "tut tut", "nine nine", "four four", "had had",
                                       "that that", "Sing Sing", "bye bye", "very very", "Bora Bora"};
        static const QStringList quoted{"\"red tape\"", "\xE2\x80\x9C" "big deal\xE2\x80\x9D", "\"the the\"",
                                        "\"um, sure\"", "(see notes)", "(about 5)"};
        static const QStringList names{"Priya", "Tomas", "Oslo", "Lagos", "Ines", "Marek", "Yuki", "Dara"};
        static const QList<QPair<QString, QString>> kinds{
            {"red", "blue"}, {"left", "right"}, {"12", "14"}, {"Monday", "Tuesday"}, {"three", "four"}, {"him", "her"},
            {"morning", "evening"}, {"mg", "ml"}};
        static const QStringList markers{", sorry, ", ", no wait, ", ", I mean, ", ", make that ", ", scratch that, ",
                                         ", wait, ", ", actually, "};

        std::vector<Part> parts;
        const QString verb = fresh(verbs);
        // an opening sound or habit
        if (chance(15)) {
            const bool habit = full && chance(50);
            const QString open = habit ? (chance(50) ? "You know, " : "Basically, ") : (chance(50) ? "Um, " : "Uh, ");
            parts.push_back({open + verb, {verb.left(1).toUpper() + verb.mid(1)}, habit});
        } else {
            parts.push_back({verb.left(1).toUpper() + verb.mid(1), {}, false, true});
        }
        const int count = 3 + pick(6);
        bool afterQuestion = false;
        for (int k = 0; k < count; ++k) {
            if (afterQuestion && chance(50)) {
                // a sound opening the next sentence
                const QString next = fresh(content);
                parts.push_back({" Um, " + next, {" " + next.left(1).toUpper() + next.mid(1)}});
                afterQuestion = false;
                continue;
            }
            const int kind = afterQuestion ? 0 : pick(10);
            afterQuestion = false;
            // the word after speech mess: a sign or a hyphen may follow it
            const int follow = pick(4);
            const QString word = fresh(follow == 0 ? numbers : follow == 1 ? hyphened : content);
            const QString plainWord = follow == 0 ? fresh(content) : word; // no number after "like"
            switch (kind) {
            case 0:
            case 1: parts.push_back({" " + plainWord, {}, false, true}); break;
            case 2: parts.push_back({" " + fresh(numbers), {}, false, true}); break;
            case 3: parts.push_back({" " + fresh(hyphened), {}, false, true}); break;
            case 4: parts.push_back({" " + fresh(chance(50) ? traps : quoted)}); break;
            case 5: {
                // a stumble over "the" or "a"
                const QString the = chance(70) ? QStringLiteral("the") : QStringLiteral("a");
                const QString sep = chance(50) ? QStringLiteral(", ") : QStringLiteral(" ");
                parts.push_back({" " + the + sep + the + " " + word, {" " + the + " " + word}});
                break;
            }
            case 6: {
                // a sound set off by commas
                const QString sound = chance(50) ? QStringLiteral("um") : QStringLiteral("uh");
                parts.push_back({", " + sound + ", " + word, {", " + word, " " + word}});
                break;
            }
            case 7: {
                // a corrected wrong start, replaced in kind
                const int which = pick(int(kinds.size()) + 1);
                const QString marker = markers[pick(int(markers.size()))];
                QString wrong, right;
                if (which == kinds.size()) {
                    wrong = "to " + fresh(names);
                    right = "to " + fresh(names);
                } else {
                    wrong = kinds[which].first;
                    right = kinds[which].second;
                    if (used_.contains(wrong) || used_.contains(right)) {
                        parts.push_back({" " + word, {}, false, true});
                        break;
                    }
                    used_ << wrong << right;
                }
                parts.push_back({" " + wrong + marker + right + " " + word, {" " + right + " " + word}});
                break;
            }
            case 8: {
                // a habit set off by commas, or a question in the middle
                if (chance(40)) {
                    parts.push_back({" " + plainWord + "?", {}, false, false});
                    afterQuestion = true;
                } else {
                    // (not before a number: "like, 40 people" is about forty)
                    parts.push_back({", like, " + plainWord, {", " + plainWord, " " + plainWord}, true});
                }
                break;
            }
            default: parts.push_back({", " + plainWord, {}, false, false}); break;
            }
        }
        if (full && chance(20) && !afterQuestion)
            parts.push_back({", you know.", {"."}, true});
        else
            parts.push_back({QString(chance(80) ? "." : "?")});
        return parts;
    }

    QStringList usedWords() const { return used_; }

private:
    std::mt19937 rng_;
    QStringList used_;
};

QString joined(const std::vector<Part>& parts, const std::vector<int>& choice)
{
    QString out;
    for (size_t k = 0; k < parts.size(); ++k)
        out += choice[k] < 0 ? parts[k].said : parts[k].tidied[choice[k]];
    return out;
}

// One edit that no derivation allows, on the parts as chosen; empty when
// the line has nothing it applies to.
QString forbidden(LineMaker& maker, std::vector<Part> parts, const std::vector<int>& choice, QString* what)
{
    std::vector<size_t> fixed;
    for (size_t k = 0; k < parts.size(); ++k)
        if (parts[k].fixed)
            fixed.push_back(k);
    if (fixed.empty())
        return {};
    static const QStringList strangers{"zebra", "quartz", "banjo", "walrus", "nebula"};
    const size_t k = fixed[size_t(maker.pick(int(fixed.size())))];
    QString& said = parts[k].said;
    const bool first = k == 0;
    switch (maker.pick(8)) {
    case 0: // a word dropped
        if (first)
            return {};
        *what = "drop " + said;
        said.clear();
        break;
    case 1: // a word changed
        *what = "change " + said;
        said = (first ? "" : " ") + strangers[maker.pick(int(strangers.size()))];
        break;
    case 2: { // a letter's case changed inside a word
        const qsizetype at = said.lastIndexOf(u' ') + 2;
        if (at >= said.size() || !said.at(at).isLetter())
            return {};
        *what = "recase " + said;
        said[at] = said.at(at).isUpper() ? said.at(at).toLower() : said.at(at).toUpper();
        break;
    }
    case 3: { // two words swapped
        if (k + 1 >= parts.size() || !parts[k + 1].fixed || first)
            return {};
        *what = "swap " + said + " /" + parts[k + 1].said;
        std::swap(said, parts[k + 1].said);
        break;
    }
    case 4: // a word added
        *what = "add after " + said;
        said += " " + strangers[maker.pick(int(strangers.size()))];
        break;
    case 5: { // a sign, a flag's dash or a hyphen dropped, anywhere
        QString answer = joined(parts, choice);
        std::vector<qsizetype> dashes;
        for (qsizetype at = 0; at + 1 < answer.size(); ++at)
            if (answer.at(at) == u'-' && (answer.at(at + 1).isLetterOrNumber() || answer.at(at + 1) == u'.'))
                dashes.push_back(at);
        if (dashes.empty())
            return {};
        const qsizetype at = dashes[size_t(maker.pick(int(dashes.size())))];
        *what = "unhyphen at " + QString::number(at);
        answer.remove(at, 1);
        if (at > 0 && answer.at(at - 1).isLetter() && maker.chance(50))
            answer.insert(at, u' ');
        return answer;
    }
    case 6: { // a sentence's end or a question made a comma
        QString answer = joined(parts, choice);
        std::vector<qsizetype> marks;
        for (qsizetype at = 0; at < answer.size(); ++at)
            if (answer.at(at) == u'?' || answer.at(at) == u'.')
                if (at + 1 == answer.size() || answer.at(at + 1) == u' ')
                    marks.push_back(at);
        if (marks.empty())
            return {};
        const qsizetype at = marks[size_t(maker.pick(int(marks.size())))];
        *what = "comma for the mark at " + QString::number(at);
        answer[at] = u',';
        return answer;
    }
    default: // a mark added where nothing was taken out
        if (k + 1 >= parts.size() || !parts[k + 1].fixed)
            return {};
        *what = "comma after " + said;
        said += ",";
        break;
    }
    return joined(parts, choice);
}

} // namespace

// Random lines of words, numbers, signs, hyphens, quotations, names said
// twice and speech mess: an answer made by tidying the mess the allowed
// ways is typed; one made by any other edit is refused.
TEST(PolishDerivation, DerivedAnswersAreTypedAndAllOthersRefused)
{
    // Seeds that once failed, kept whatever the count below.
    std::vector<unsigned> seeds{};
    for (unsigned seed = 1; seed <= 4000; ++seed)
        seeds.push_back(seed);
    int accepted = 0, refused = 0, failures = 0;
    for (const unsigned seed : seeds) {
        LineMaker maker(seed);
        const Level level = maker.chance(50) ? Level::full : Level::standard;
        const std::vector<Part> parts = maker.line(level == Level::full);
        std::vector<int> choice(parts.size(), -1), habitChoice(parts.size(), -1);
        bool habitTidied = false;
        for (size_t k = 0; k < parts.size(); ++k) {
            if (parts[k].tidied.isEmpty() || !maker.chance(60))
                continue;
            if (parts[k].habit && level == Level::standard) {
                habitChoice[k] = 0;
                habitTidied = true;
                continue;
            }
            choice[k] = maker.pick(int(parts[k].tidied.size()));
            // the commas of an aside stay between two words that carry
            // content (a list, a name, "let's eat, kids"): every word
            // before an aside here is one
            if (choice[k] == 1 && k > 0)
                choice[k] = 0;
        }
        const QString line = joined(parts, std::vector<int>(parts.size(), -1));
        const QString answer = joined(parts, choice);
        const bool ok = Polish::accept(answer, line, level);
        if (!ok) {
            if (++failures <= 10)
                ADD_FAILURE() << "seed " << seed << " refused a derived answer:\n  " << line.toStdString() << "\n  "
                              << answer.toStdString() << " (" << Polish::rawValue(level).toStdString() << ")";
        } else {
            ++accepted;
        }
        // A habit is not taken out at standard.
        if (habitTidied) {
            const QString habitGone = joined(parts, habitChoice);
            if (Polish::accept(habitGone, line, Level::standard)) {
                if (++failures <= 10)
                    ADD_FAILURE() << "seed " << seed << " took a habit out at standard:\n  " << line.toStdString()
                                  << "\n  " << habitGone.toStdString();
            } else {
                ++refused;
            }
        }
        for (int edit = 0; edit < 4; ++edit) {
            QString what;
            const QString wrong = forbidden(maker, parts, choice, &what);
            if (wrong.isEmpty() || wrong == answer || wrong == line)
                continue;
            if (Polish::accept(wrong, line, level)) {
                if (++failures <= 10)
                    ADD_FAILURE() << "seed " << seed << " accepted a forbidden edit (" << what.toStdString() << "):\n  "
                                  << line.toStdString() << "\n  " << wrong.toStdString() << " ("
                                  << Polish::rawValue(level).toStdString() << ")";
            } else {
                ++refused;
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(accepted, 3500);
    EXPECT_GT(refused, 6000);
}
