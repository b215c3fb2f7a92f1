// The pieces polishing is made of, shared by its files: how a line is cut
// into words and the marks between them (PolishText.cpp), which of its
// words stand inside a quotation (PolishQuotes.cpp), the rules that say
// what may go (PolishSweep.cpp) and the check that a model's answer is
// made by those removals alone (PolishDerivation.cpp).
#pragma once

#include "actions/Polish.h"
#include "actions/Words.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Polish::detail {

// --- Words and marks -------------------------------------------------------

bool endsSentence(const QString& w);
bool sentenceMark(QChar c);
bool pauseMark(QChar c);
bool holds(QStringView text, bool (*mark)(QChar));
bool separates(char32_t c);
bool joinsDigits(const QString& line, int i, char32_t c);
char32_t codePointAt(const QString& text, qsizetype i);
bool isHyphen(char32_t c);

// Calls f(start, end) for each word of text: the runs between separators,
// with the marks between digits (2.5, 10:10, 555-555-0100); with signs,
// also a sign or a flag in front of a word and hyphens inside one (-5, -rf,
// so-so). Linear in the text: a run of hyphens is looked past once.
template <typename F> void forEachWord(const QString& text, bool signs, F f)
{
    qsizetype start = 0, end = 0;
    bool open = false;
    // Where the run of hyphens last looked past ends, and whether a word
    // stands there.
    qsizetype runEnd = -1;
    bool runWord = false;
    const auto wordFollows = [&](qsizetype i) {
        if (i > runEnd) {
            runEnd = i;
            while (runEnd < text.size() && isHyphen(text.at(runEnd).unicode()))
                ++runEnd;
            runWord = runEnd < text.size() && !separates(codePointAt(text, runEnd));
        }
        return runWord;
    };
    ActionWords::forEachCodePoint(text, [&](char32_t c, int i, int units) {
        bool inWord = !separates(c) || (open && joinsDigits(text, i, c));
        if (!inWord && signs && isHyphen(c))
            inWord = wordFollows(i + units) ||
                     (open && i + units < text.size() && isHyphen(text.at(i + units).unicode()));
        if (!inWord) {
            if (open)
                f(start, end);
            open = false;
            return;
        }
        if (!open)
            start = i;
        open = true;
        end = i + units;
    });
    if (open)
        f(start, end);
}

// A word of a line and where it stands in it.
struct Token {
    QString text; // ’ written as '
    qsizetype start = 0;
    qsizetype end = 0;
};
std::vector<Token> tokens(const QString& line);

bool startsUpper(const QString& w);
bool startsUpperLetter(const QString& word);
bool isPronounI(QStringView word);
// A capitalised word that does not open a sentence is a name (Bora Bora,
// The The), unless it is the pronoun I.
bool isName(const QString& word, bool opensSentence);
// Lower case, ’ as ', punctuation around the word left out.
QString repeatForm(const QString& w);
// A number in digits or in words.
bool numeric(const QString& lower);
bool isNumberWord(const QString& normal);
bool isNumber(const QString& word);
bool allCapitals(const QString& letters);
// Puts the first letter in upper case, past any opening mark.
QString capitalLetter(const QString& word);
// Words that carry no content of their own.
const QSet<QString>& functionWords();

// --- Quotations (PolishQuotes.cpp) ----------------------------------------

// For each UTF-16 unit of text, whether it stands inside a quotation, the
// quotation's own marks included: what somebody else said, or a command's
// quoted argument, is typed as said.
std::vector<char> quotedUnits(const QString& text);
// Which of the words (text cut at single spaces) stand inside a quotation
// or carry one of its marks.
std::vector<bool> quotedWords(const QString& text, const QStringList& words);
bool quoteOrBracketMark(QChar c);
bool closingMark(QChar c);
bool openingMark(QChar c);
// Marks that open a word and stay in front of it: ¿, ¡, a quotation or a
// bracket.
bool opensWord(QChar c);

// --- A line as words and the marks between them ------------------------------

// A word as written, with what belongs to it: a sign or a flag in front
// (-5, -rf), hyphens inside (so-so, no-no), the marks between digits (2.5,
// 10:10, 555-555-0100).
struct Piece {
    qsizetype start = 0;
    qsizetype end = 0;
    QString lower; // lower case, ’ as '
};
std::vector<Piece> pieces(const QString& text);

// A line cut into its words and the marks between them.
struct Said {
    QString text;
    std::vector<Piece> words;
    std::vector<char> quoted; // inside a quotation: typed as said
    std::vector<char> opens;  // opens a sentence
    std::vector<char> name;   // a capitalised word inside a sentence

    explicit Said(const QString& line);

    qsizetype size() const { return qsizetype(words.size()); }
    QStringView word(qsizetype k) const
    {
        return QStringView(text).mid(words[size_t(k)].start, words[size_t(k)].end - words[size_t(k)].start);
    }
    const QString& lower(qsizetype k) const { return words[size_t(k)].lower; }
    // The marks between word k-1 and word k: the line's opening for k = 0,
    // its close for k = size().
    QStringView gap(qsizetype k) const
    {
        const qsizetype from = k == 0 ? 0 : words[size_t(k - 1)].end;
        const qsizetype to = k == size() ? text.size() : words[size_t(k)].start;
        return QStringView(text).mid(from, to - from);
    }
    bool sameWords(qsizetype a, qsizetype b, qsizetype n) const;
};

bool softMark(QChar c);
bool soft(QStringView gap);
bool setOffMark(QChar c);
bool commaGap(QStringView gap);
bool dashGap(QStringView gap);
QStringView closers(QStringView gap);
QStringView openers(QStringView gap);
bool plain(QStringView gap);

// --- The rules (PolishSweep.cpp) ------------------------------------------

const QSet<QString>& sounds();
const QList<QStringList>& habits();
const QList<QStringList>& corrections();
const QStringList& openerPhrases();

// The line as the sound rule reads it: split at single spaces.
struct SoundContext {
    const QStringList& words;
    const std::vector<bool>& quoted;
    bool foreign = false; // er and um are words of the line's language
};

struct SoundLine {
    QStringList words;
    std::vector<bool> quoted;
    SoundContext context;

    SoundLine(const QString& line, const QString& language = {});
    SoundLine(const SoundLine&) = delete;
    SoundLine& operator=(const SoundLine&) = delete;
};

// Whether words[i], whose lower-cased letters past `open` leading marks
// are key, stands as a filler sound rather than as a word.
bool standsAsSound(const SoundContext& context, qsizetype i, qsizetype open, const QString& key);

// Whether the comma before a sound set off by commas carries meaning: the
// words on both sides would join into something else without it ("Let's
// eat, kids", "eggs, milk", "not, not").
bool commaCarries(const QString& before, const QString& after, bool afterEndsPhrase);

// A stumble: c copies of the n words from start.
struct Chain {
    qsizetype start = 0;
    qsizetype n = 0;
    qsizetype copies = 0;
};
// The longest run said again at d, when it is a stumble.
std::optional<Chain> chainAt(const Said& s, qsizetype d);
// Whether one word said on both sides of a hesitation (words k-1 and k+1,
// the sound at k) is a stumble: "the, uh, the", "we, um, we".
bool hesitantDouble(const Said& s, qsizetype k);

// Whether the habit phrase stands at word k as a habit.
struct HabitIndex;
bool habitAt(const Said& s, qsizetype k, const QStringList& habit, const HabitIndex* index = nullptr);
// The habit phrases of a line that stand as words of their own somewhere in
// it, counted once for the whole line.
struct HabitIndex {
    explicit HabitIndex(const Said& s);
    // How many times the two-word habit stands in the line as words.
    int asWords(const QStringList& habit) const;
    std::vector<std::pair<QStringList, int>> counts;
};

// A corrected wrong start: the words [from, to) that go, the wrong start
// and the correction phrase after it. When the replacement closes the
// aside with a comma ("Ask Jon, I mean John, to call me"), that comma, the
// marks before word closeAt, may go with them.
struct WrongStart {
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype closeAt = -1;
};
std::vector<WrongStart> wrongStarts(const Said& s);

// The rules of a level, on a trimmed line.
QString rulesFor(const QString& trimmed, Level level, const QString& language);
QString sweepFor(const QString& line, Level level, const QString& language);

// --- The check of an answer (PolishDerivation.cpp) --------------------------

bool needsModelFor(const QString& line, Level level, const QString& language);
bool acceptFor(const QString& candidate, const QString& base, Level level, const QString& language);

} // namespace Polish::detail
