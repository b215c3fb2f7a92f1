// Whether a model's reading of a loose request keeps what was asked: each
// field is held to the utterance, and every word around the fields must be
// accounted for as the wording of asking.
//
// The content is the utterance's own words, in order and in one stretch;
// inside it only a filler sound, a little word said twice or the time of a
// reminder or an event may stand between them, and only the first letter's
// case may differ. It begins where what a request is about can begin (after
// the request's own wording, a joining word such as "to" or "saying", a
// recipient, a pause, or at the request's start) and ends its clause: after
// it come only the time, the recipient, and past a pause the wording of
// asking and closing ("thanks", "don't let me forget"). The recipient or
// destination is a whole name as said: "Anna" of "Anna de Vries" is not the
// name. The time the action would be filed at is read back by the same
// reader that files it and compared, as a value, with the time the utterance
// says; a time inside the content's own noun phrase ("the 9 o'clock news") is
// no time of the request.
//
// Every other word goes only as a phrase of the lexicon of asking words
// (AskingWords): the reading's own action's wording, asking, politeness and
// closings, fillers, and joining words before the content. Any other word
// (an undoing verb, a question, another person, a second clause, another
// action's word) refuses the reading: a refused reading is offered as
// choices, a wrongly taken one does what was not asked. The wake word,
// filler sounds and a time the speaker took back ("at 9, sorry, at 10")
// always go. A reminder or an event said with a repeat or a condition
// ("every day", "in case") is refused wherever it stands. A search over every
// labelling of the words (the utterance is short) decides whether one exists.
#include "actions/ActionRunner.h"
#include "actions/AskingWords.h"
#include "actions/DateReader.h"
#include "actions/Intelligence.h"
#include "actions/Words.h"
#include "commands/VoiceCommands.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace Intelligence {

namespace {

struct Word {
    QString text; // lower case, ’ as '
    QString said; // as said, ’ as '
    int start = 0;
    int end = 0;
};

bool isDigit(const QString& text, int i) { return i >= 0 && i < text.size() && text.at(i).isDigit(); }

// Words as runs of letters, digits, marks and apostrophes; "5:30", "2.5" and
// "555-0100" stay one word.
std::vector<Word> wordsOf(const QString& text)
{
    std::vector<Word> out;
    Word current;
    bool open = false;
    ActionWords::forEachCodePoint(text, [&](char32_t c, int i, int units) {
        const bool apostrophe = c == U'\'' || c == U'\u2019';
        const bool joinsDigits =
            c < 0x80 && QStringView(u":.,-/").contains(QChar(c)) && isDigit(text, i - 1) && isDigit(text, i + 1);
        if (!ActionWords::isAlnumOrMark(c) && !apostrophe && !joinsDigits) {
            if (open)
                out.push_back(std::exchange(current, Word{}));
            open = false;
            return;
        }
        if (!open)
            current.start = i;
        open = true;
        const QString piece = apostrophe ? QStringLiteral("'") : text.mid(i, units);
        current.said += piece;
        current.text += piece.toLower();
        current.end = i + units;
    });
    if (open)
        out.push_back(current);
    // "dont" is "don't" as heard without its apostrophe.
    static const QHash<QString, QString> apostrophes{
        {"dont", "don't"},     {"doesnt", "doesn't"},   {"didnt", "didn't"},   {"isnt", "isn't"},
        {"wasnt", "wasn't"},   {"arent", "aren't"},     {"werent", "weren't"}, {"wouldnt", "wouldn't"},
        {"shouldnt", "shouldn't"}, {"couldnt", "couldn't"}, {"havent", "haven't"}, {"hasnt", "hasn't"},
        {"im", "i'm"},         {"ive", "i've"},         {"itd", "it'd"},       {"thats", "that's"}};
    for (Word& w : out)
        w.text = apostrophes.value(w.text, w.text);
    return out;
}

QStringList lowerWords(const QString& text)
{
    QStringList out;
    for (const Word& w : wordsOf(text))
        out << w.text;
    return out;
}

bool subsequence(const QStringList& part, const QStringList& whole)
{
    qsizetype at = 0;
    for (const QString& word : part) {
        while (at < whole.size() && whole[at] != word)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

// Punctuation between two words sets them apart; a hyphen inside a word
// ("stand-up") does not.
bool pauses(QStringView gap)
{
    for (const QChar c : gap)
        if (QStringView(u",;:.!?\u2026\u2013\u2014").contains(c))
            return true;
    return gap.contains(u'-') && gap.size() > 1 && (gap.front().isSpace() || gap.back().isSpace());
}

bool endsSentence(QStringView gap)
{
    for (const QChar c : gap)
        if (QStringView(u".!?:").contains(c))
            return true;
    return false;
}

// ---- The request's own wording -----------------------------------------------

// Phrases as their words.
QList<QStringList> split(const QStringList& phrases)
{
    QList<QStringList> out;
    for (const QString& phrase : phrases)
        out << phrase.split(u' ');
    return out;
}

const QList<QStringList>& wordingOf(const QString& action)
{
    return AskingWords::phrases(action);
}

// The action's wording that may also close a request: where it goes ("in my
// calendar", "to my notes") or how it is sent ("by email"), never a verb that
// could be what it is about; and "remind me" after what to remind of.
bool closes(const QStringList& words)
{
    static const QSet<QString> places{"in", "on", "to", "into"};
    static const QSet<QString> owners{"my", "the"};
    return (words.size() >= 3 && places.contains(words[0]) && owners.contains(words[1]))
           || (words.size() >= 2 && words[0] == QLatin1String("by")) || words == QStringList{"remind", "me"};
}

// Wording that asks for an action of its own wherever it stands: inside a
// field it means a second request merged into the first.
const QStringList& requestingWording()
{
    static const QStringList phrases{
        "remind me",        "set a reminder",   "add a reminder",    "create a reminder", "don't let me forget",
        "do not let me forget", "make a note",  "take a note",       "note that",         "in my calendar",
        "on my calendar",   "to my calendar",   "into my calendar",  "in my journal",     "to my journal",
        "in my diary",      "to my diary",      "in my notes",       "to my notes",       "dear diary",
        "send an email",    "draft an email",   "write an email",    "draft a message",   "add a task",
        "nudge me",         "ping me",          "give me a nudge",   "give me a shout",   "help me remember",
        "jog my memory",    "put me down for",  "book me in",        "pencil me in",      "for the record",
        "mental note",      "note to self",     "make a mental note"};
    return phrases;
}

// Said at the very front of a request, before what it is about: "please
// call the plumber".
bool frontWord(const QString& w)
{
    static const QSet<QString> words{"please", "hey", "ok", "okay", "so", "also", "now"};
    return words.contains(w);
}

bool isNumber(const QString& w)
{
    static const QSet<QString> words{"zero",    "one",     "two",      "three",    "four",    "five",    "six",
                                     "seven",   "eight",   "nine",     "ten",      "eleven",  "twelve",  "thirteen",
                                     "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty",
                                     "thirty",  "forty",   "fifty",    "sixty",    "seventy", "eighty",  "ninety",
                                     "hundred", "thousand", "million", "billion",  "dozen",   "half"};
    for (const QChar c : w)
        if (c.isDigit())
            return true;
    return words.contains(w);
}

bool isCapitalised(const QString& said)
{
    return !said.isEmpty() && QChar::isUpper(said.toUcs4().value(0));
}

// "I", "I'm": capitals that are no name.
bool isI(const QString& w)
{
    static const QSet<QString> words{"i", "i'm", "i'd", "i'll", "i've"};
    return words.contains(w);
}

// A word that belongs to the name it stands in: "Anna de Vries".
bool isParticle(const QString& w)
{
    static const QSet<QString> words{"de", "van", "von", "der", "den", "ter", "bin", "ibn", "al", "el",
                                     "da", "di", "du",  "del", "della", "dos", "das", "le",  "la"};
    return words.contains(w);
}

// Words after which what a request is about begins: "remind me to ...",
// "an email saying ...", "note that ...", "make sure I ...", "I've got ...".
// A message may also follow "to say".
const QList<QStringList>& leadingWords(bool addressed)
{
    static const QList<QStringList> words = split({"to", "that", "saying", "says", "about", "so i", "sure i", "there's",
                                                   "there is", "i have", "i've got", "we have", "we've got"});
    static const QList<QStringList> message = words + QList<QStringList>{{"to", "say"}};
    return addressed ? message : words;
}

// A single joining word: two in a row ("that that", "that to") do not both join.
bool joins(const QString& w)
{
    static const QSet<QString> words{"to", "that", "saying", "says", "about"};
    return words.contains(w);
}

// Before a request word, these make it a noun of what it is about: "the
// note", "a book".
bool isDeterminer(const QString& w)
{
    static const QSet<QString> words{"a", "an", "the", "my", "our", "your", "his", "her", "their", "its", "this",
                                     "these", "those"};
    return words.contains(w);
}

bool isFiller(const QString& w)
{
    static const QSet<QString> sounds{"um", "umm", "uh", "uhh", "uhm", "er", "erm", "hmm", "hm", "mm", "mmm"};
    return sounds.contains(w);
}

// Words that cannot stand twice in a row: said twice, one is a stumble.
// ("on on Monday", "is is", "to to" can be meant.)
bool stumbles(const QString& w)
{
    static const QSet<QString> words{"a", "an", "the", "my", "our", "your", "their"};
    return words.contains(w);
}

// A word that, before a time, belongs to it.
bool leadsTime(const QString& w)
{
    static const QSet<QString> words{"at",    "on",     "by",    "in",  "for",  "around", "from", "until",
                                     "till",  "before", "after", "the", "this", "next",   "every", "each"};
    return words.contains(w);
}

// A word that, before an expression, is part of how the time reader reads it.
bool partOfTimeText(const QString& w)
{
    static const QSet<QString> words{"at", "on", "by", "around", "until", "till", "before"};
    return words.contains(w);
}

const QList<QStringList>& correctionMarks()
{
    static const QList<QStringList> marks{{"no", "wait"}, {"i", "mean"}, {"i", "meant"}, {"make", "that"},
                                          {"sorry"},      {"no"},        {"wait"},       {"actually"}};
    return marks;
}

// ---- The utterance, read once -----------------------------------------------

struct Expression {
    int first = 0; // word indexes, inclusive
    int last = 0;
    bool dated = false;
    bool timed = false;
    bool standing = true; // not taken back by the speaker
    bool bare = false;    // an hour said alone after a correction: "sorry, 10"
};

enum Label : int { drop = 0, content = 1, when = 2, target = 3 };

struct Said {
    QString text;
    std::vector<Word> words;
    std::vector<int> expressionAt; // per word: its expression, or -1
    std::vector<Expression> expressions;
    int request = 0; // the first word after the wake word
    std::vector<bool> soft, requesting, timeish;
    std::vector<bool> takenBack; // only ever left out: in a field it would say it again
    std::vector<bool> standingTime; // a word of a time that stands: never left out
    std::vector<bool> leadsInto;    // "at" before a time of day, "on" before a day: may go
    std::vector<bool> pause;        // set off from the word before by punctuation
    std::vector<bool> sentence;     // opens the request or a sentence: may have a capital
    bool ambiguousTime = false; // two dates or two times that do not make one
    bool repeating = false;     // "every Monday": no single time
    QString timeText;           // the words of the times that stand
    std::optional<QDateTime> due; // the time the utterance says, as the runner reads it
};

// Where a phrase's words stand in the words from `from` on: each start.
std::vector<int> occurrences(const std::vector<Word>& words, const QStringList& phrase, int from = 0)
{
    std::vector<int> out;
    const int n = int(phrase.size());
    for (int i = from; i + n <= int(words.size()); ++i) {
        bool all = true;
        for (int k = 0; k < n && all; ++k)
            all = words[size_t(i + k)].text == phrase[k];
        if (all)
            out.push_back(i);
    }
    return out;
}

void mark(std::vector<bool>& flags, const std::vector<Word>& words, const QStringList& phrases, int from = 0)
{
    for (const QString& phrase : phrases) {
        const QStringList parts = phrase.split(u' ');
        for (const int at : occurrences(words, parts, from))
            for (int k = 0; k < int(parts.size()); ++k)
                flags[size_t(at + k)] = true;
    }
}

// "in 10 minutes", "after an hour": a time the runner counts from now.
bool relativeAt(const std::vector<Word>& w, int i, int& last)
{
    static const QSet<QString> amounts{"a",      "an",     "one",    "two",     "three",  "four",    "five",
                                       "six",    "seven",  "eight",  "nine",    "ten",    "eleven",  "twelve",
                                       "fifteen", "twenty", "thirty", "forty",  "half"};
    static const QSet<QString> units{"minute", "minutes", "min", "mins", "hour", "hours", "hr", "hrs"};
    const auto at = [&](int k) { return k < int(w.size()) ? w[size_t(k)].text : QString(); };
    if (at(i) != QLatin1String("in") && at(i) != QLatin1String("after"))
        return false;
    int k = i + 1;
    const QString amount = at(k);
    bool digits = !amount.isEmpty() && amount.size() <= 3;
    for (const QChar c : amount)
        digits = digits && c.isDigit();
    if (!digits && !amounts.contains(amount))
        return false;
    if (amount == QLatin1String("forty") && at(k + 1) == QLatin1String("five"))
        ++k;
    // "in half an hour", "in a half hour"
    if ((amount == QLatin1String("half") && (at(k + 1) == QLatin1String("an") || at(k + 1) == QLatin1String("a")))
        || (amount == QLatin1String("a") && at(k + 1) == QLatin1String("half")))
        ++k;
    if (!units.contains(at(k + 1)))
        return false;
    last = k + 1;
    return true;
}

int wordAt(const std::vector<Word>& words, int offset)
{
    for (int i = 0; i < int(words.size()); ++i)
        if (words[size_t(i)].end > offset)
            return i;
    return int(words.size());
}

// The length of a correction mark at word i, or 0.
int correctionAt(const Said& s, int i)
{
    for (const QStringList& mark : correctionMarks()) {
        const int n = int(mark.size());
        bool all = i + n <= int(s.words.size());
        for (int k = 0; k < n && all; ++k)
            all = s.words[size_t(i + k)].text == mark[k];
        if (all)
            return n;
    }
    return 0;
}

// After a determiner and before the word it describes, a time is part of a
// noun phrase.
bool describesNoun(const Said& s, const Expression& x)
{
    static const QSet<QString> determiners{"the", "a", "an", "my", "our", "your", "his", "her", "their", "this",
                                           "that", "tonight's", "today's"};
    static const QSet<QString> timeWords{"morning", "afternoon", "evening", "night", "noon", "midday", "midnight",
                                         "week", "weekend", "month", "year", "after", "before", "next", "am", "pm",
                                         "o'clock", "sharp", "today", "tomorrow", "tonight"};
    const int next = x.last + 1;
    if (x.first == 0 || next >= int(s.words.size()) || s.pause[size_t(next)])
        return false;
    const QString& w = s.words[size_t(next)].text;
    bool number = false;
    for (const QChar c : w)
        number = number || c.isDigit();
    // A word that may open wording of asking is no noun: "the Friday after
    // next schedule the call".
    static const QSet<QString> asking = [] {
        QSet<QString> words;
        for (const QString& section : {QStringLiteral("remind"), QStringLiteral("calendar"), QStringLiteral("note"),
                                       QStringLiteral("journal"), QStringLiteral("email"), QStringLiteral("send"),
                                       AskingWords::asking, AskingWords::closing, AskingWords::filler,
                                       AskingWords::joining})
            for (const QStringList& phrase : AskingWords::phrases(section))
                words.insert(phrase.first());
        return words;
    }();
    return determiners.contains(s.words[size_t(x.first - 1)].text) && !number && !timeWords.contains(w)
           && !asking.contains(w) && !leadsTime(w) && !isFiller(w);
}

void findExpressions(Said& s, const QDateTime& now, const QTimeZone& zone)
{
    const int n = int(s.words.size());
    s.expressionAt.assign(size_t(n), -1);
    std::vector<Expression> found;
    // Times said by the clock's face: "half past six".
    for (auto it = ActionRunner::clockTime().globalMatch(s.text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int first = wordAt(s.words, int(match.capturedStart(2)));
        const int last = wordAt(s.words, int(match.capturedEnd(4)) - 1);
        if (first < n && last < n)
            found.push_back({first, last, false, true, true});
    }
    // Relative times first: the time reader does not know them.
    for (int i = 0; i < n; ++i) {
        int last = 0;
        const bool clock = std::any_of(found.begin(), found.end(), [&](const Expression& e) { return e.first == i; });
        if (!clock && relativeAt(s.words, i, last)) {
            found.push_back({i, last, true, true, true});
            i = last;
        }
    }
    for (int from = 0; from < s.text.size();) {
        const auto f = DateReader::firstDate(s.text.mid(from), now, zone);
        if (!f)
            break;
        const int start = from + f->location, end = start + f->length;
        from = std::max(end, from + 1);
        const int first = wordAt(s.words, start);
        int last = first;
        while (last + 1 < n && s.words[size_t(last + 1)].start < end)
            ++last;
        if (first >= n)
            break;
        bool overlaps = false;
        for (const Expression& e : found)
            overlaps = overlaps || !(last < e.first || first > e.last);
        if (!overlaps)
            found.push_back({first, last, f->dated, f->timed, true});
    }
    std::sort(found.begin(), found.end(), [](const Expression& a, const Expression& b) { return a.first < b.first; });
    // A bare hour that corrects a time of day: "at 9, sorry, 10".
    for (size_t e = 0; e < found.size(); ++e) {
        const int mark = found[e].timed ? correctionAt(s, found[e].last + 1) : 0;
        const int at = found[e].last + 1 + mark;
        if (mark == 0 || at >= n || (e + 1 < found.size() && found[e + 1].first <= at))
            continue;
        static const QSet<QString> hours{"one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                                         "ten", "eleven", "twelve"};
        const QString& w = s.words[size_t(at)].text;
        bool digits = !w.isEmpty() && w.size() <= 5;
        for (const QChar c : w)
            digits = digits && (c.isDigit() || c == u':');
        if (digits || hours.contains(w)) {
            Expression bare{at, at, false, true, true, true};
            found.insert(found.begin() + qsizetype(e + 1), bare);
        }
    }
    // A time inside a noun phrase is what it is about, no time of the
    // request: "the 9 o'clock news", "the Friday rota".
    std::erase_if(found, [&](const Expression& x) { return describesNoun(s, x); });
    s.expressions = found;
    for (int e = 0; e < int(found.size()); ++e)
        for (int i = found[size_t(e)].first; i <= found[size_t(e)].last; ++i)
            s.expressionAt[size_t(i)] = e;
}

// A word that, before a time, says which one: "the", "this", "next".
bool determinesTime(const QString& w)
{
    static const QSet<QString> words{"the", "this", "next", "every", "each"};
    return words.contains(w);
}

// The words leading into expression e, as the first index: its
// determiners and one preposition before them ("on the 20th", "at 9"), none
// when it opens with its own. In "check in at 9" the "in" is no part of it.
int leadIn(const Said& s, int e)
{
    int first = s.expressions[size_t(e)].first;
    const auto preposition = [](const QString& w) { return leadsTime(w) && !determinesTime(w); };
    bool led = preposition(s.words[size_t(first)].text);
    while (!led && first > 0 && s.expressionAt[size_t(first - 1)] < 0 && leadsTime(s.words[size_t(first - 1)].text)) {
        --first;
        led = preposition(s.words[size_t(first)].text);
    }
    return first;
}

// Whether the time that stands replaces the one taken back in kind: a day
// for a day, or a time of day for a time of day.
bool covers(const Expression& kept, const Expression& taken)
{
    return (kept.dated && taken.dated) || (kept.timed && taken.timed);
}


// A time the speaker took back: "at 9, sorry, at 10", and for the time of a
// reminder or an event also "today, not tomorrow", "not tonight but
// tomorrow" (in a message or a note that "not" is said to its reader). The
// words taken back may go.
void takeBack(Said& s, bool ofTheAction)
{
    const int count = int(s.expressions.size());
    const auto setSoft = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            s.soft[size_t(i)] = s.takenBack[size_t(i)] = true;
    };
    for (int e = 0; e + 1 < count; ++e) {
        Expression& said = s.expressions[size_t(e)];
        const Expression& next = s.expressions[size_t(e + 1)];
        const int mark = correctionAt(s, said.last + 1);
        if (mark > 0 && leadIn(s, e + 1) == said.last + 1 + mark) {
            if (!covers(next, said)) {
                s.ambiguousTime = true;
                continue;
            }
            said.standing = false;
            setSoft(leadIn(s, e), said.last + mark);
        }
    }
    for (int e = 0; e < count && ofTheAction; ++e) {
        Expression& taken = s.expressions[size_t(e)];
        const int from = leadIn(s, e);
        if (from == 0 || s.words[size_t(from - 1)].text != QLatin1String("not"))
            continue;
        const int notAt = from - 1;
        // "today, not tomorrow"
        if (e > 0 && s.expressions[size_t(e - 1)].last == notAt - 1) {
            if (!covers(s.expressions[size_t(e - 1)], taken)) {
                s.ambiguousTime = true;
                continue;
            }
            taken.standing = false;
            setSoft(notAt, taken.last);
            continue;
        }
        // "not tonight but tomorrow", "not tonight, tomorrow"
        if (e + 1 < count) {
            int after = taken.last + 1;
            const bool but = after < int(s.words.size()) && s.words[size_t(after)].text == QLatin1String("but");
            if (leadIn(s, e + 1) == after + (but ? 1 : 0)) {
                if (!covers(s.expressions[size_t(e + 1)], taken)) {
                    s.ambiguousTime = true;
                    continue;
                }
                taken.standing = false;
                setSoft(notAt, taken.last + (but ? 1 : 0));
            }
        }
    }
}

// The time the utterance says, read by the runner's own reader from the
// words of the times that stand.
void readTime(Said& s, const QDateTime& now, const QTimeZone& zone)
{
    QStringList parts;
    int dated = 0, timed = 0;
    for (int e = 0; e < int(s.expressions.size()); ++e) {
        const Expression& x = s.expressions[size_t(e)];
        if (!x.standing)
            continue;
        dated += x.dated;
        timed += x.timed;
        int first = x.first;
        if (first > 0 && partOfTimeText(s.words[size_t(first - 1)].text))
            --first;
        const int lead = leadIn(s, e);
        for (int k = lead; k < x.first; ++k)
            s.repeating = s.repeating || s.words[size_t(k)].text == QLatin1String("every")
                          || s.words[size_t(k)].text == QLatin1String("each");
        const int start = s.words[size_t(first)].start;
        const QString said = s.text.mid(start, s.words[size_t(x.last)].end - start);
        parts << (x.bare && first == x.first ? QStringLiteral("at ") + said : said);
    }
    if (dated > 1 || timed > 1)
        s.ambiguousTime = true;
    s.timeText = parts.join(u' ');
    if (!parts.isEmpty())
        s.due = ActionRunner::splitDate(s.timeText, now, zone).due;
}

Said read(const QString& utterance, const QString& action, const QStringList& wakeWord, const QDateTime& now,
          const QTimeZone& zone)
{
    Said s;
    s.text = utterance;
    s.words = wordsOf(utterance);
    const int n = int(s.words.size());
    for (auto* flags : {&s.soft, &s.requesting, &s.timeish, &s.takenBack, &s.standingTime, &s.leadsInto, &s.pause,
                        &s.sentence})
        flags->assign(size_t(n), false);

    // The wake word and the words that lead into the request.
    if (const auto after = VoiceCommands::afterWakeWordDetail(utterance, wakeWord)) {
        const QString trimmed = utterance.trimmed();
        const int offset = int(utterance.indexOf(trimmed)) + int(trimmed.size() - after->rest.size());
        s.request = wordAt(s.words, offset);
    }
    mark(s.requesting, s.words, requestingWording(), s.request);

    for (int i = 0; i < n; ++i) {
        const QString& w = s.words[size_t(i)].text;
        const bool doubled = i + 1 < n && s.words[size_t(i + 1)].text == w;
        // "mm" after a number is a unit ("10 mm screws"), no sound.
        const bool unit = w == QLatin1String("mm") && i > 0 && isNumber(s.words[size_t(i - 1)].text);
        if ((isFiller(w) && !unit) || (doubled && stumbles(w)))
            s.soft[size_t(i)] = true;
        if (i > 0) {
            const int from = s.words[size_t(i - 1)].end;
            QStringView gap = QStringView(s.text).mid(from, s.words[size_t(i)].start - from);
            // The full stops of "a.m." and "p.m." are no pause.
            const QString& previous = s.words[size_t(i - 1)].text;
            const bool meridiem =
                (previous == QLatin1String("a") || previous == QLatin1String("p")) && w == QLatin1String("m");
            const bool afterMeridiem = i >= 2 && previous == QLatin1String("m")
                                       && (s.words[size_t(i - 2)].text == QLatin1String("a")
                                           || s.words[size_t(i - 2)].text == QLatin1String("p"));
            if (meridiem || (afterMeridiem && gap.startsWith(u'.')))
                gap = gap.mid(1);
            // The comma of "um," or "the, the" is a stumble, no pause.
            s.pause[size_t(i)] = pauses(gap) && !s.soft[size_t(i - 1)];
            s.sentence[size_t(i)] = i == s.request || endsSentence(gap);
        } else {
            s.sentence[0] = true;
        }
    }

    findExpressions(s, now, zone);
    takeBack(s, action == QLatin1String("remind") || action == QLatin1String("calendar"));
    readTime(s, now, zone);
    // A time's words and the words that lead into it: "on", "the" in "on
    // the 20th", never the "on" of "switch the heater on on Monday".
    for (int e = 0; e < int(s.expressions.size()); ++e)
        for (int i = leadIn(s, e); i <= s.expressions[size_t(e)].last; ++i)
            s.timeish[size_t(i)] = true;
    // A time that stands is never left out, whatever word it is made of.
    for (int e = 0; e < int(s.expressions.size()); ++e) {
        const Expression& x = s.expressions[size_t(e)];
        if (!x.standing)
            continue;
        for (int i = x.first; i <= x.last; ++i) {
            s.soft[size_t(i)] = false;
            s.standingTime[size_t(i)] = true;
        }
        // "at 5 pm" is 5 pm, "on Monday" is Monday, "for 4 pm" is 4 pm and
        // an event "for Friday" is on Friday; "by Friday" or a reminder "for
        // Friday" say more than the time.
        const int lead = leadIn(s, e);
        if (lead < x.first) {
            const QString& word = s.words[size_t(lead)].text;
            s.leadsInto[size_t(lead)] = (word == QLatin1String("at") && x.timed)
                                        || (word == QLatin1String("on") && x.dated)
                                        || (word == QLatin1String("for") && x.dated && action == QLatin1String("calendar"))
                                        || (word == QLatin1String("for") && x.timed);
        }
    }
    return s;
}

// ---- Where a field may begin and end -------------------------------------------

// The length of the phrase if its words stand at word i, after the wake
// word, none of them a time that stands; or 0.
int phraseAt(const Said& s, const QStringList& parts, int i)
{
    const int n = int(parts.size());
    if (i < s.request || i + n > int(s.words.size()))
        return 0;
    for (int k = 0; k < n; ++k)
        if (s.words[size_t(i + k)].text != parts[k] || s.standingTime[size_t(i + k)])
            return 0;
    return n;
}

struct Edges {
    std::vector<bool> contentStarts; // what it is about may begin at the word
    std::vector<bool> nameStarts;    // a name may begin at the word: none goes on before it
    std::vector<bool> nameEnds;      // a name may end at the word: none goes on after it
    std::vector<bool> longerName;    // a longer destination is said from the word on
    std::vector<std::vector<int>> closing; // lengths of closing wording at the word
    std::vector<std::vector<int>> asking;  // lengths of the lexicon's phrases at the word
    std::vector<std::vector<int>> joining; // ... of its joining words: only before the content
};

// The word before i, passing over noise; -1 when it is the wake word's or
// there is none.
int before(const Said& s, int i)
{
    int j = i - 1;
    while (j >= s.request && s.soft[size_t(j)])
        --j;
    return j >= s.request ? j : -1;
}

// Whether a phrase of the action's wording ends at word j.
bool wordingEndsAt(const Said& s, const QString& action, int j)
{
    for (const QStringList& phrase : wordingOf(action)) {
        const int start = j - int(phrase.size()) + 1;
        if (start >= 0 && phraseAt(s, phrase, start))
            return true;
    }
    return false;
}

// Whether the action is asked for again after word j, past a pause: "book
// club, pop that in the calendar" asks once, and "book" is what it is about.
bool askedAgainAfter(const Said& s, const QString& action, int j)
{
    static const QSet<QString> places{"in", "on", "to", "into", "by"};
    bool paused = false;
    for (int m = j + 1; m < int(s.words.size()); ++m) {
        paused = paused || s.pause[size_t(m)];
        if (!paused)
            continue;
        // A verb of the request, not the end of "to my calendar".
        const QString& previous = s.words[size_t(m - 1)].text;
        if (places.contains(previous) || isDeterminer(previous))
            continue;
        for (const QStringList& phrase : wordingOf(action)) {
            const QString& first = phrase.first();
            if (!closes(phrase) && !places.contains(first) && !isDeterminer(first) && phraseAt(s, phrase, m))
                return true;
        }
    }
    return false;
}

// Whether word i can open what the request is about: at the request's
// start or after a pause; after a joining word ("to", "saying") that no
// other joining word comes just before; after the action's own wording, when
// that is no noun ("the note") and not piled on more of it ("put book club"
// is about a book club); or after "please" and such at the very front.
bool opensContent(const Said& s, const QString& action, int i)
{
    bool paused = s.pause[size_t(i)];
    int j = i - 1;
    // Noise and a time may stand between the wording and what it is about.
    while (j >= s.request && (s.soft[size_t(j)] || s.timeish[size_t(j)])) {
        paused = paused || s.pause[size_t(j)];
        --j;
    }
    if (j < s.request || paused)
        return true;
    const bool addressed = action == QLatin1String("email") || action == QLatin1String("send");
    for (const QStringList& phrase : leadingWords(addressed)) {
        const int start = j - int(phrase.size()) + 1;
        if (start < 0 || !phraseAt(s, phrase, start))
            continue;
        const int k = before(s, start);
        if (k < 0 || s.pause[size_t(start)] || !joins(s.words[size_t(k)].text))
            return true;
    }
    for (const QStringList& phrase : wordingOf(action)) {
        const int start = j - int(phrase.size()) + 1;
        if (start < 0 || !phraseAt(s, phrase, start) || askedAgainAfter(s, action, j))
            continue;
        // Not "the note", "put book", "that post the letter".
        const int k = before(s, start);
        const QString w = k < 0 ? QString() : s.words[size_t(k)].text;
        if (k < 0 || s.pause[size_t(start)]
            || (!isDeterminer(w) && !wordingEndsAt(s, action, k) && (!joins(w) || w == QLatin1String("to"))))
            return true;
    }
    bool front = frontWord(s.words[size_t(j)].text);
    for (int m = s.request; m < j && front; ++m)
        front = frontWord(s.words[size_t(m)].text) || s.soft[size_t(m)];
    return front;
}

// Words that may stand between the request's wording and what it is about
// besides a joining word, a time and the recipient: "an email from me
// saying", "shoot an email over to".
bool between(const QString& w)
{
    static const QSet<QString> words{"me",  "us",   "him",  "her",  "them", "you", "it",    "this", "for",
                                     "from", "over", "please", "just", "also", "now", "quick", "quickly"};
    return words.contains(w) || joins(w) || isParticle(w);
}

// Whether beginning what it is about at word i leaves none of it out: once
// the action's wording has been said in this part of the request, what
// follows it is what the request is about ("remind me to call the bank
// about the loan" is not about the loan alone).
bool skipsNothing(const Said& s, const QString& action, const QStringList& target, int i)
{
    int from = i;
    while (from > s.request && !s.pause[size_t(from)])
        --from;
    int end = -1;
    for (int m = from; m < i; ++m)
        for (const QStringList& phrase : wordingOf(action))
            if (const int length = phraseAt(s, phrase, m); length && m + length <= i)
                end = std::max(end, m + length);
    static const QSet<QString> leading = [] {
        QSet<QString> words;
        for (const QStringList& phrase : leadingWords(true))
            for (const QString& w : phrase)
                words.insert(w);
        return words;
    }();
    for (int k = std::max(end, 0); end >= 0 && k < i; ++k) {
        const QString& w = s.words[size_t(k)].text;
        if (!s.soft[size_t(k)] && !s.timeish[size_t(k)] && !between(w) && !leading.contains(w) && !target.contains(w))
            return false;
    }
    return true;
}

bool mayBeginContent(const Said& s, const QString& action, const QStringList& target, int i)
{
    return i >= s.request && opensContent(s, action, i) && skipsNothing(s, action, target, i);
}

// A capital that starts no sentence and is no "I": a name.
bool namelike(const Said& s, int i)
{
    const Word& w = s.words[size_t(i)];
    return isCapitalised(w.said) && !s.sentence[size_t(i)] && !isI(w.text) && !frontWord(w.text)
           && s.expressionAt[size_t(i)] < 0;
}

// The length of the phrase if its words stand from word i on, noise between
// them passed over, none of them a time that stands; or 0.
int looseLength(const Said& s, const QStringList& parts, int i)
{
    const int n = int(s.words.size());
    if (i >= n || s.soft[size_t(i)])
        return 0;
    int at = i;
    for (int k = 0; k < int(parts.size()); ++k) {
        while (k > 0 && at < n && s.soft[size_t(at)])
            ++at;
        if (at >= n || s.words[size_t(at)].text != parts[k] || s.standingTime[size_t(at)])
            return 0;
        ++at;
    }
    return at - i;
}

Edges edges(const Said& s, const QString& action, const QStringList& target, const QStringList& destinations)
{
    const int n = int(s.words.size());
    Edges e;
    for (auto* flags : {&e.contentStarts, &e.nameStarts, &e.nameEnds, &e.longerName})
        flags->assign(size_t(n), false);
    e.closing.assign(size_t(n), {});
    e.asking.assign(size_t(n), {});
    e.joining.assign(size_t(n), {});

    for (const QStringList& phrase : wordingOf(action))
        if (closes(phrase))
            for (int i = s.request; i < n; ++i)
                if (const int length = phraseAt(s, phrase, i))
                    e.closing[size_t(i)].push_back(length);
    // The words that may go: the lexicon's phrases for this action and for
    // any request.
    const auto lengths = [&](const QString& section, std::vector<std::vector<int>>& into) {
        for (const QStringList& phrase : AskingWords::phrases(section))
            for (int i = 0; i < n; ++i)
                if (const int length = looseLength(s, phrase, i))
                    into[size_t(i)].push_back(length);
    };
    for (const QString& section : {action, AskingWords::asking, AskingWords::closing, AskingWords::filler})
        lengths(section, e.asking);
    lengths(AskingWords::joining, e.joining);

    for (int i = 0; i < n; ++i) {
        e.contentStarts[size_t(i)] = mayBeginContent(s, action, target, i);
        // A name goes on over a particle and the word after it, or a capital.
        const bool startsApart = i == 0 || s.pause[size_t(i)];
        e.nameStarts[size_t(i)] = startsApart || i - 1 < s.request
                                  || (!isParticle(s.words[size_t(i - 1)].text) && !namelike(s, i - 1));
        const bool endsApart = i + 1 >= n || s.pause[size_t(i + 1)];
        e.nameEnds[size_t(i)] = endsApart
                                || !((isParticle(s.words[size_t(i + 1)].text) && i + 2 < n
                                      && !s.pause[size_t(i + 2)])
                                     || namelike(s, i + 1));
    }

    // One of the user's destinations whose name goes on past the one read
    // ("Team" of "Team Inbox", when both are the user's).
    for (const QString& name : destinations) {
        const QStringList words = lowerWords(name);
        const bool longer = !target.isEmpty() && words.size() > target.size() && words.mid(0, target.size()) == target;
        for (int i = s.request; longer && i + int(words.size()) <= n; ++i) {
            bool all = true;
            for (int k = 0; k < int(words.size()) && all; ++k)
                all = s.words[size_t(i + k)].text == words[k];
            e.longerName[size_t(i)] = e.longerName[size_t(i)] || all;
        }
    }
    return e;
}

// ---- The labelling -------------------------------------------------------------

struct Fields {
    std::vector<Word> content; // as said: its case is compared
    QStringList when;
    QStringList target;
};

// The content's word k against the utterance's word: the same, but for the
// first letter's case of the content's first word.
bool sameWord(const Word& said, const Word& read, int k)
{
    if (k > 0)
        return said.said == read.said;
    return said.text.left(1) == read.text.left(1) && said.said.mid(1) == read.said.mid(1);
}

// One way the words so far can be labelled.
struct State {
    int c = 0, w = 0, t = 0; // words of each field found
    int last = drop;         // the previous word's label
    bool open = false;       // the content has ended, and nothing yet closed it
    bool paused = false;     // ... and a pause came since
    bool joined = false;     // ... and a joining word came since ("to" before a recipient)
    bool named = false;      // the recipient was just said
};

// Whether the utterance's words can be labelled as the header says.
bool derivable(const Said& s, const Fields& f, const Edges& e, bool addressed)
{
    const int n = int(s.words.size());
    const int C = int(f.content.size()), W = int(f.when.size()), T = int(f.target.size());
    const qint64 layer = qint64(C + 1) * (W + 1) * (T + 1) * 4 * 16;
    // Utterances are at most a few hundred characters; this bounds the search.
    if (layer * (n + 1) > 40'000'000)
        return false;
    const auto index = [&](const State& x) {
        const int bits = (x.open ? 1 : 0) | (x.paused ? 2 : 0) | (x.joined ? 4 : 0) | (x.named ? 8 : 0);
        return ((((qint64(x.c) * (W + 1) + x.w) * (T + 1) + x.t) * 4 + x.last) * 16) + bits;
    };
    std::vector<std::vector<State>> at(size_t(n + 1));
    std::vector<std::vector<char>> seen(size_t(n + 1));
    const auto reach = [&](int i, const State& x) {
        auto& marks = seen[size_t(i)];
        if (marks.empty())
            marks.assign(size_t(layer), 0);
        char& mark = marks[size_t(index(x))];
        if (!mark) {
            mark = 1;
            at[size_t(i)].push_back(x);
        }
    };
    reach(0, State{});
    for (int i = 0; i < n; ++i) {
        const Word& word = s.words[size_t(i)];
        const bool sameExpression =
            i > 0 && s.expressionAt[size_t(i)] >= 0 && s.expressionAt[size_t(i)] == s.expressionAt[size_t(i - 1)];
        for (State x : at[size_t(i)]) {
            if (x.open)
                x.paused = x.paused || s.pause[size_t(i)];
            const bool inContent = x.c > 0 && x.c < C, inWhen = x.w > 0 && x.w < W, inTarget = x.t > 0 && x.t < T;
            const auto go = [&](int label, State next, int length = 1) {
                if (sameExpression && label != x.last)
                    return;
                next.last = label;
                reach(i + length, next);
            };
            if (i < s.request) {
                // The wake word, and what it took in of the request's
                // wording ("Pellix, can we get ...").
                go(drop, x);
                for (const int length : e.asking[size_t(i)])
                    go(drop, x, length);
            } else if (s.soft[size_t(i)]) {
                go(x.last, x); // noise: what came before it still comes just before
            } else if (s.leadsInto[size_t(i)]) {
                // "at" before 5 pm may go, but an "on" right after what it is
                // about may be its own ("switch the heater on Friday").
                if (!inContent && !inTarget && (word.text != QLatin1String("on") || x.last != content))
                    go(drop, x);
            } else if (!s.timeish[size_t(i)] && !inContent && !inTarget) {
                // Only the lexicon's wording goes. After the content, only
                // past a pause or as the place it closes with ("in my
                // calendar"), and no joining word: what follows is no part
                // of another clause.
                State next = x;
                next.named = false;
                if (!x.open || x.paused) {
                    for (const int length : e.asking[size_t(i)])
                        go(drop, next, length);
                    if (!x.open)
                        for (const int length : e.joining[size_t(i)])
                            go(drop, next, length);
                } else {
                    for (const int length : e.closing[size_t(i)]) {
                        State closed = next;
                        closed.paused = false;
                        go(drop, closed, length);
                    }
                }
                const bool joining = word.text == QLatin1String("to") || word.text == QLatin1String("for");
                if (addressed && x.open && !x.joined && joining) {
                    next.joined = true;
                    go(drop, next);
                }
            }
            // The "at" of a time taken back may lead the time that stands:
            // "at 9, sorry, 10" read as "at 10".
            const bool leadsOn = word.text == QLatin1String("at") || word.text == QLatin1String("by");
            if (s.takenBack[size_t(i)] && leadsOn && x.w == 0 && W > 1 && f.when[0] == word.text && !inTarget
                && !inContent) {
                State next = x;
                ++next.w;
                go(when, next);
            }
            if (s.requesting[size_t(i)] || s.takenBack[size_t(i)])
                continue;
            if (x.c < C && !inTarget && sameWord(word, f.content[size_t(x.c)], x.c)
                && (x.c > 0 || e.contentStarts[size_t(i)] || x.named)) {
                State next = x;
                ++next.c;
                next.named = false;
                next.open = next.c == C;
                next.paused = next.joined = false;
                go(content, next);
            }
            if (x.w < W && f.when[x.w] == word.text && s.timeish[size_t(i)] && !inTarget) {
                State next = x;
                ++next.w;
                go(when, next);
            }
            if (x.t < T && f.target[x.t] == word.text && !inContent && !inWhen
                && (x.t > 0 || (e.nameStarts[size_t(i)] && !e.longerName[size_t(i)]))
                && (x.t + 1 < T || e.nameEnds[size_t(i)])) {
                State next = x;
                ++next.t;
                next.open = next.paused = next.joined = false;
                next.named = next.t == T;
                go(target, next);
            }
        }
        at[size_t(i)].clear();
        at[size_t(i)].shrink_to_fit();
        seen[size_t(i)].clear();
        seen[size_t(i)].shrink_to_fit();
    }
    for (const State& x : at[size_t(n)])
        if (x.c == C && x.w == W && x.t == T)
            return true;
    return false;
}

// Whether the words are closings and fillers alone.
bool saysOnlyClosing(const std::vector<Word>& words)
{
    const int n = int(words.size());
    std::vector<bool> reach(size_t(n + 1), false);
    reach[0] = true;
    for (int i = 0; i < n; ++i) {
        if (!reach[size_t(i)])
            continue;
        for (const QString& section : {AskingWords::closing, AskingWords::filler})
            for (const QStringList& phrase : AskingWords::phrases(section)) {
                bool all = i + int(phrase.size()) <= n;
                for (int k = 0; k < int(phrase.size()) && all; ++k)
                    all = words[size_t(i + k)].text == phrase[k];
                if (all)
                    reach[size_t(i + int(phrase.size()))] = true;
            }
    }
    return reach[size_t(n)];
}

// Whether the words name a time of today (as said: a time passed is not
// moved on to tomorrow here).
bool today(const QString& words, const QDateTime& now, const QTimeZone& zone)
{
    const auto found = DateReader::firstDate(words, now, zone);
    return found && found->date.toTimeZone(zone).date() == now.toTimeZone(zone).date();
}

} // namespace

bool drawnFrom(const Reading& reading, const QString& utterance)
{
    const QStringList said = lowerWords(utterance);
    for (const QString& field : {reading.content, reading.when, reading.target}) {
        const QStringList words = lowerWords(field);
        // A field of punctuation alone says nothing that was said.
        if ((words.isEmpty() && !field.isEmpty()) || !subsequence(words, said))
            return false;
    }
    return true;
}

bool keepsMeaning(const Reading& reading, const QString& utterance, const QStringList& wakeWord, const QDateTime& now,
                  const QTimeZone& zone, const QStringList& destinations)
{
    static const QStringList acting{"remind", "calendar", "note", "journal", "email", "send"};
    if (!acting.contains(reading.action))
        return true; // no action comes of it
    const Said said = read(utterance, reading.action, wakeWord, now, zone);
    const bool timed = reading.action == QLatin1String("remind") || reading.action == QLatin1String("calendar");
    const bool addressed = reading.action == QLatin1String("email") || reading.action == QLatin1String("send");

    // The fields the action keeps, and what the time the action carries must be.
    Fields fields;
    fields.content = wordsOf(reading.content);
    if (timed) {
        fields.when = lowerWords(reading.when);
    } else if (!addressed && !reading.when.isEmpty()) {
        // A note or a journal entry is made today: a time of today said
        // for it is what its date says.
        if (today(reading.when, now, zone) && today(said.timeText, now, zone))
            fields.when = lowerWords(reading.when);
    }
    if (addressed)
        fields.target = lowerWords(reading.target);
    // Words are sent only to one of the user's destinations, named as the
    // fixed phrases compare names.
    if (reading.action == QLatin1String("send")) {
        const QStringList name = VoiceActions::normalisedName(reading.target);
        const bool ours = std::any_of(destinations.begin(), destinations.end(), [&](const QString& d) {
            return !name.isEmpty() && VoiceActions::normalisedName(d) == name;
        });
        if (!ours)
            return false;
    }
    // A reminder or an event is one, at one time, whatever is said.
    if (timed)
        for (const QStringList& phrase : AskingWords::repeatsAndConditions())
            for (int i = said.request; i < int(said.words.size()); ++i)
                if (looseLength(said, phrase, i))
                    return false;
    // What it is about is more than a closing: "thanks" is no reminder.
    if (!reading.content.isEmpty() && saysOnlyClosing(fields.content))
        return false;
    // "send the notes to Team Inbox" says where, not to whom: a recipient
    // named as one of the user's destinations is no e-mail's.
    if (reading.action == QLatin1String("email")) {
        const QStringList name = VoiceActions::normalisedName(reading.target);
        for (const QString& d : destinations)
            if (!name.isEmpty() && VoiceActions::normalisedName(d) == name)
                return false;
    }
    const Edges around = edges(said, reading.action, fields.target, destinations);
    if (!derivable(said, fields, around, addressed))
        return false;
    if (!timed)
        return true;
    if (said.ambiguousTime || said.repeating)
        return false;
    QStringList joined;
    for (const QString& part : {reading.content, reading.when})
        if (!part.isEmpty())
            joined << part;
    const std::optional<QDateTime> filed = ActionRunner::splitDate(joined.join(u' '), now, zone).due;
    return filed == said.due;
}

} // namespace Intelligence
