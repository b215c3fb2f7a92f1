// Whether a model's reading of a loose request is the utterance's own: the
// reading is accepted only when it can be derived from what was said.
//
// Every word of the request is given a place: in a field the action keeps,
// or left out as the wake word, a filler sound, a little word said twice, a
// time the speaker took back ("at 9, sorry, at 10", "today, not tomorrow"),
// the "at" or "on" that leads into a time, or the request's own wording where
// a request says it: the wording that opens it ("can you remind me to", "put",
// "in my journal"), the wording that closes it ("in my calendar", ", please"),
// and the word that joins a recipient and a message ("email Sam that ...").
// The same words anywhere else are what the request is about: "check in",
// "the heater on", "book club" keep every word. A search over every such
// labelling (the utterance is short) decides whether one exists. Within a
// field only noise and the time may stand between its words; a time is never
// split between fields; a name is one stretch. The time the action would be
// filed at is then read back by the same reader that files it and compared,
// as a value, with the time the utterance says.
#include "actions/ActionRunner.h"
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
        current.text += apostrophe ? QStringLiteral("'") : text.mid(i, units).toLower();
        current.end = i + units;
    });
    if (open)
        out.push_back(current);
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

// ---- The request's own wording ---------------------------------------------

// Said around a request of any kind: "can you ...", "..., please".
const QStringList& commonOpening()
{
    static const QStringList phrases{"can you",  "could you",       "would you",    "will you",       "please",
                                     "hey",      "ok",              "okay",         "i want you to",  "i'd like you to",
                                     "i need you to", "go ahead and", "so",         "also",           "now"};
    return phrases;
}

// Closing a request only when set off by a comma: "..., please." (in "say
// please" or "say thank you" the words are what it is about).
const QStringList& commonClosing()
{
    static const QStringList phrases{"please", "thanks", "thank you", "thank you very much"};
    return phrases;
}

const QStringList& wordingOf(const QString& action)
{
    static const QHash<QString, QStringList> tables{
        {"remind",
         {"remind me", "remind me to", "remind me that", "remind me about", "remind me of", "a reminder",
          "set a reminder", "create a reminder", "add a reminder", "make a reminder", "new reminder", "reminder to",
          "make sure i", "make sure to", "make sure that i", "make sure i don't forget", "make sure i do not forget",
          "make sure i remember to", "make sure i remember", "don't forget", "do not forget", "don't let me forget",
          "do not let me forget", "not to forget", "i need to remember to", "help me remember", "ping me",
          "nudge me", "add a task", "new task", "a task", "add a to do", "to my to do list", "on my to do list",
          "to do list"}},
        {"calendar",
         {"put", "put it", "add", "schedule", "book", "block out", "block", "in my calendar", "on my calendar",
          "to my calendar", "into my calendar", "in the calendar", "on the calendar", "to the calendar",
          "my calendar", "calendar", "an event", "add an event", "create an event", "new event", "calendar event"}},
        {"note",
         {"note", "note that", "note down", "make a note", "make a note that", "make a note of", "take a note",
          "take a note that", "new note", "add a note", "a note", "write down", "write this down",
          "write that down", "jot down", "jot this down", "save this thought", "remember this idea",
          "remember this", "in my notes", "to my notes", "my notes"}},
        {"email",
         {"email", "e mail", "mail", "send an email to", "send email to", "send a mail to", "write to",
          "write an email to", "write an email", "draft a message to", "draft a message", "draft an email to",
          "draft an email", "by email", "by e mail", "an email", "a message to"}},
        {"journal",
         {"journal", "journal entry", "a journal entry", "in my journal", "to my journal", "add to my journal",
          "my journal", "diary", "in my diary", "to my diary", "my diary", "dear diary", "diary entry"}},
        {"send",
         {"send", "send this to", "send it to", "send that to", "send to", "post", "post to", "post this to",
          "share", "share with", "share to", "forward to"}},
    };
    static const QStringList none;
    const auto it = tables.constFind(action);
    return it == tables.constEnd() ? none : *it;
}

// The action's wording that may also close a request: where it goes ("in my
// calendar", "to my notes") or how it is sent ("by email"), never a verb that
// could be what it is about.
bool closes(const QString& phrase)
{
    const QStringList words = phrase.split(u' ');
    static const QSet<QString> places{"in", "on", "to", "into"};
    static const QSet<QString> owners{"my", "the"};
    return (words.size() >= 3 && places.contains(words[0]) && owners.contains(words[1]))
           || (words.size() >= 2 && words[0] == QLatin1String("by"));
}

// After the action's wording, the word that leads into what it is about:
// "remind me tomorrow to ...", "set a reminder to ...".
bool leadsContent(const QString& w)
{
    static const QSet<QString> words{"to", "that", "about"};
    return words.contains(w);
}

// Between a recipient and the message: "email Sam that ...", "send it to Sam".
bool joinsRecipient(const QString& w)
{
    static const QSet<QString> words{"that", "to", "saying"};
    return words.contains(w);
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
        "send an email",    "draft an email",   "write an email",    "draft a message",   "add a task"};
    return phrases;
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
    std::vector<bool> afterComma;   // set off from the word before by a comma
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

void findExpressions(Said& s, const QDateTime& now, const QTimeZone& zone)
{
    const int n = int(s.words.size());
    s.expressionAt.assign(size_t(n), -1);
    std::vector<Expression> found;
    // Relative times first: the time reader does not know them.
    for (int i = 0; i < n; ++i) {
        int last = 0;
        if (relativeAt(s.words, i, last)) {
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
        parts << s.text.mid(start, s.words[size_t(x.last)].end - start);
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
    for (auto* flags : {&s.soft, &s.requesting, &s.timeish, &s.takenBack, &s.standingTime, &s.leadsInto,
                        &s.afterComma})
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
        if (isFiller(w) || (doubled && stumbles(w)))
            s.soft[size_t(i)] = true;
        if (i > 0) {
            const int from = s.words[size_t(i - 1)].end;
            s.afterComma[size_t(i)] = QStringView(s.text).mid(from, s.words[size_t(i)].start - from).contains(u',');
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
        // "at 5 pm" is 5 pm, "on Monday" is Monday, and an event "for
        // Friday" is on Friday; "by Friday" or a reminder "for Friday" say
        // more than the time.
        const int lead = leadIn(s, e);
        if (lead < x.first) {
            const QString& word = s.words[size_t(lead)].text;
            s.leadsInto[size_t(lead)] = (word == QLatin1String("at") && x.timed)
                                        || (word == QLatin1String("on") && x.dated)
                                        || (word == QLatin1String("for") && x.dated && action == QLatin1String("calendar"));
        }
    }
    return s;
}

// ---- The request's own wording, where it stands -----------------------------

using Marks = std::vector<char>; // per word: the request's own wording

// More ways to say one request than any real one has: past this the rest
// are not tried, and a reading that needed them is refused.
constexpr size_t kMostFrames = 24;

// The length of the phrase if its words stand at word i (and none of them is
// a time that stands), or 0.
int phraseAt(const Said& s, const QString& phrase, int i)
{
    const QStringList parts = phrase.split(u' ');
    const int n = int(parts.size());
    if (i < s.request || i + n > int(s.words.size()))
        return 0;
    for (int k = 0; k < n; ++k)
        if (s.words[size_t(i + k)].text != parts[k] || s.standingTime[size_t(i + k)])
            return 0;
    return n;
}

void keep(std::vector<Marks>& frames, const Marks& marks)
{
    if (frames.size() < kMostFrames && std::find(frames.begin(), frames.end(), marks) == frames.end())
        frames.push_back(marks);
}

// The ways the request can open: from its first word, phrases said around
// any request, at most one of the action's own and the word that leads from
// it into what it is about; times and noise may stand between them.
void openings(const Said& s, const QString& action, int i, bool acted, bool justActed, Marks& marks,
              std::vector<Marks>& out)
{
    keep(out, marks);
    if (i >= int(s.words.size()) || out.size() >= kMostFrames)
        return;
    if (s.soft[size_t(i)] || s.timeish[size_t(i)])
        openings(s, action, i + 1, acted, justActed, marks, out);
    const auto take = [&](int length, bool nowActed, bool nowJust) {
        std::fill(marks.begin() + i, marks.begin() + i + length, 1);
        openings(s, action, i + length, nowActed, nowJust, marks, out);
        std::fill(marks.begin() + i, marks.begin() + i + length, 0);
    };
    for (const QString& phrase : commonOpening())
        if (const int length = phraseAt(s, phrase, i))
            take(length, acted, false);
    if (!acted)
        for (const QString& phrase : wordingOf(action))
            if (const int length = phraseAt(s, phrase, i))
                take(length, true, true);
    if (justActed && !s.standingTime[size_t(i)] && leadsContent(s.words[size_t(i)].text))
        take(1, true, false);
}

// The ways the request can close, from its last word back: ", please",
// ", thanks", and at most one of the action's closing phrases; times and
// noise may stand between them.
void closings(const Said& s, const QString& action, int end, bool acted, Marks& marks, std::vector<Marks>& out)
{
    keep(out, marks);
    if (end <= s.request || out.size() >= kMostFrames)
        return;
    if (s.soft[size_t(end - 1)] || s.timeish[size_t(end - 1)])
        closings(s, action, end - 1, acted, marks, out);
    const auto take = [&](const QString& phrase, bool own) {
        const int from = end - int(phrase.count(u' ')) - 1;
        if (from < s.request || !phraseAt(s, phrase, from) || (!own && !s.afterComma[size_t(from)]))
            return;
        std::fill(marks.begin() + from, marks.begin() + end, 1);
        closings(s, action, from, acted || own, marks, out);
        std::fill(marks.begin() + from, marks.begin() + end, 0);
    };
    for (const QString& phrase : commonClosing())
        take(phrase, false);
    if (!acted)
        for (const QString& phrase : wordingOf(action))
            if (closes(phrase))
                take(phrase, true);
}

// ---- The labelling ----------------------------------------------------------

struct Fields {
    QStringList words[4]; // by label; drop unused
};

// Whether every word of the utterance can be given a place, as the header
// says, with the request opening and closing with these words.
bool derivable(const Said& s, const Fields& f, const Marks& opening, const Marks& closing)
{
    const int n = int(s.words.size());
    const int C = int(f.words[content].size()), W = int(f.words[when].size()), T = int(f.words[target].size());
    // Utterances are at most a few hundred characters; this bounds the search.
    const qint64 states = qint64(n + 1) * (C + 1) * (W + 1) * (T + 1) * 4;
    if (states > 40'000'000)
        return false;
    const auto index = [&](int c, int w, int t, int last) { return ((qint64(c) * (W + 1) + w) * (T + 1) + t) * 4 + last; };
    const qint64 layer = qint64(C + 1) * (W + 1) * (T + 1) * 4;
    std::vector<char> now(size_t(layer), 0), next(size_t(layer), 0);
    now[size_t(index(0, 0, 0, drop))] = 1;
    for (int i = 0; i < n; ++i) {
        std::fill(next.begin(), next.end(), 0);
        const QString& word = s.words[size_t(i)].text;
        const bool sameExpression = i > 0 && s.expressionAt[size_t(i)] >= 0
                                    && s.expressionAt[size_t(i)] == s.expressionAt[size_t(i - 1)];
        bool any = false;
        for (int c = 0; c <= C; ++c)
            for (int w = 0; w <= W; ++w)
                for (int t = 0; t <= T; ++t)
                    for (int last = 0; last < 4; ++last) {
                        if (!now[size_t(index(c, w, t, last))])
                            continue;
                        const bool inContent = c > 0 && c < C, inWhen = w > 0 && w < W, inTarget = t > 0 && t < T;
                        const auto go = [&](int label, int c2, int w2, int t2) {
                            if (sameExpression && label != last)
                                return;
                            next[size_t(index(c2, w2, t2, label))] = 1;
                            any = true;
                        };
                        // The request's own wording only where the request says it:
                        // before the first word of a field, after the last, and
                        // between a recipient and the message.
                        const bool begun = c > 0 || t > 0, finished = c == C && t == T;
                        const bool betweenRecipient = C > 0 && T > 0 && joinsRecipient(word)
                                                      && ((t == T && c == 0) || (c == C && t == 0));
                        // "on" right after what it is about may be its own ("switch
                        // the heater on Friday"): it stays.
                        const bool lead = s.leadsInto[size_t(i)] && !inContent && !inTarget
                                          && (word != QLatin1String("on") || last != content);
                        if (i < s.request || s.soft[size_t(i)] || lead
                            || (opening[size_t(i)] && !begun) || (closing[size_t(i)] && finished)
                            || (betweenRecipient && !s.standingTime[size_t(i)]))
                            go(drop, c, w, t);
                        // A frame's wording is wording only: "thank you" closing a
                        // request is no "thank" of what it is about.
                        if (s.requesting[size_t(i)] || s.takenBack[size_t(i)] || opening[size_t(i)] || closing[size_t(i)])
                            continue;
                        if (c < C && f.words[content][c] == word && !inTarget)
                            go(content, c + 1, w, t);
                        if (w < W && f.words[when][w] == word && s.timeish[size_t(i)] && !inTarget)
                            go(when, c, w + 1, t);
                        if (t < T && f.words[target][t] == word && !inContent && !inWhen)
                            go(target, c, w, t + 1);
                    }
        if (!any)
            return false;
        std::swap(now, next);
    }
    for (int last = 0; last < 4; ++last)
        if (now[size_t(index(C, W, T, last))])
            return true;
    return false;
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
                  const QTimeZone& zone)
{
    static const QStringList acting{"remind", "calendar", "note", "journal", "email", "send"};
    if (!acting.contains(reading.action))
        return true; // no action comes of it
    const Said said = read(utterance, reading.action, wakeWord, now, zone);
    const bool timed = reading.action == QLatin1String("remind") || reading.action == QLatin1String("calendar");
    const bool addressed = reading.action == QLatin1String("email") || reading.action == QLatin1String("send");

    // The fields the action keeps, and what the time the action carries must be.
    Fields fields;
    fields.words[content] = lowerWords(reading.content);
    if (timed) {
        fields.words[when] = lowerWords(reading.when);
    } else if (!addressed && !reading.when.isEmpty()) {
        // A note or a journal entry is made today: a time of today said
        // for it is what its date says.
        if (today(reading.when, now, zone) && today(said.timeText, now, zone))
            fields.words[when] = lowerWords(reading.when);
    }
    if (addressed)
        fields.words[target] = lowerWords(reading.target);
    // Each way the request can open, with each way it can close.
    std::vector<Marks> opened, closed;
    Marks marks(said.words.size(), 0);
    openings(said, reading.action, said.request, false, false, marks, opened);
    closings(said, reading.action, int(said.words.size()), false, marks, closed);
    bool derived = false;
    for (size_t o = 0; o < opened.size() && !derived; ++o)
        for (size_t c = 0; c < closed.size() && !derived; ++c)
            derived = derivable(said, fields, opened[o], closed[c]);
    if (!derived)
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
