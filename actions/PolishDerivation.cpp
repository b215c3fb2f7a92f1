// The check of a model's answer: it is typed only when it can be made from
// the line by the removals the rules allow (PolishSweep.cpp) and by nothing
// else. Every other word stays as written, in order; the marks between
// words change only where words were taken out, and capitals only on the
// word that now opens a sentence.
#include "actions/PolishText.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace Polish {

namespace detail {

namespace {

// What may stand at the seam once a unit is taken out: the mark before it
// (left), the one after it (right), or one space for an aside set off by
// commas on both sides (she was, like, calm).
enum Side : uint8_t { keepLeft = 1, keepRight = 2, collapse = 4 };

// Words that may be taken out together, from a start word to end.
struct Unit {
    qsizetype end = 0;
    uint8_t sides = 0;
    bool first = false; // the copy said before it stays: only at the start of a cut
    bool last = false;  // what follows replaces it, or is the copy that stays: only at the end of a cut
    int chain = -1;     // the stumble it is a copy of
};

// The longest run of words taken out at once.
constexpr qsizetype maxCut = 16;

// Everything that may be taken out of a line, by the word it starts at.
struct Removals {
    const Said& said;
    std::vector<std::vector<Unit>> at;
    std::vector<Chain> chains;
    std::map<std::pair<qsizetype, qsizetype>, std::vector<QString>> memo;
    // Where a cut ends at a corrected wrong start whose replacement closes
    // the aside: the word whose marks before it may then be a plain space.
    std::map<qsizetype, qsizetype> looseAfter;

    qsizetype looseAt(qsizetype cutEnd) const
    {
        const auto found = looseAfter.find(cutEnd);
        return found == looseAfter.end() ? -1 : found->second;
    }

    Removals(const Said& s, Level level, const SoundContext* sounds) : said(s), at(size_t(s.size()))
    {
        const qsizetype n = s.size();
        if (sounds)
            addSounds(*sounds);
        for (qsizetype d = 0; d < n; ++d) {
            if (const auto chain = chainAt(s, d)) {
                const int id = int(chains.size());
                chains.push_back(*chain);
                const qsizetype c = chain->copies, len = chain->n;
                for (qsizetype i = 0; i < c; ++i)
                    for (qsizetype j = i + 1; j <= c && j - i < c && (j - i) * len <= maxCut; ++j) {
                        Unit u;
                        u.end = d + j * len;
                        u.first = i > 0;
                        u.last = j < c;
                        u.sides = uint8_t((j < c ? keepLeft : 0) | (i > 0 ? keepRight : 0));
                        u.chain = id;
                        at[size_t(d + i * len)].push_back(u);
                    }
            }
        }
        if (level == Level::light)
            return;
        addCorrections();
        if (level == Level::full) {
            const HabitIndex index(s);
            for (qsizetype k = 0; k < n; ++k)
                for (const QStringList& habit : habits())
                    if (habitAt(s, k, habit, &index))
                        at[size_t(k)].push_back(aside(k, k + habit.size()));
        }
    }

    bool any() const
    {
        return std::any_of(at.begin(), at.end(), [](const std::vector<Unit>& u) { return !u.empty(); });
    }

    Unit aside(qsizetype k, qsizetype end) const
    {
        Unit u;
        u.end = end;
        u.sides = keepLeft | keepRight;
        // "Let's eat, like, Grandma": the comma before a name stays, and so
        // does one that keeps two words apart ("Let's eat, uh, kids").
        if (k == 0 || end >= said.size() || said.name[size_t(k - 1)] || said.name[size_t(end)])
            return u;
        const QStringView next = said.gap(end + 1);
        const bool endsPhrase = end + 1 >= said.size() || holds(next, sentenceMark) || next.contains(u',') ||
                                (k >= 2 && said.gap(k - 1).contains(u','));
        if (!commaCarries(said.lower(k - 1), said.lower(end), endsPhrase))
            u.sides |= collapse;
        return u;
    }

    void addSounds(const SoundContext& sounds)
    {
        // The sound words of the line, found by where they start.
        qsizetype offset = 0, word = 0;
        std::vector<std::pair<qsizetype, qsizetype>> starts; // text offset, word index
        for (const QString& w : sounds.words) {
            offset = said.text.indexOf(w, offset);
            starts.emplace_back(offset, word++);
            offset += w.size();
        }
        size_t next = 0;
        for (qsizetype k = 0; k < said.size(); ++k) {
            const qsizetype start = said.words[size_t(k)].start;
            while (next + 1 < starts.size() && starts[next + 1].first <= start)
                ++next;
            if (starts.empty() || starts[next].first > start)
                continue;
            const qsizetype w = starts[next].second, from = starts[next].first;
            const QString& text = sounds.words[w];
            // the sound is all the word holds: "um," but not "um.size()"
            if (from + text.size() < said.words[size_t(k)].end || (k > 0 && said.words[size_t(k - 1)].end > from) ||
                (k + 1 < said.size() && said.words[size_t(k + 1)].start < from + text.size()))
                continue;
            qsizetype open = 0;
            while (open < text.size() && (text.at(open) == QChar(0xBF) || text.at(open) == QChar(0xA1)))
                ++open;
            const QString key = ActionWords::letters(text.mid(open).toLower());
            if (key != said.lower(k) || !standsAsSound(sounds, w, open, key))
                continue;
            at[size_t(k)].push_back(aside(k, k + 1));
            // A word said on both sides of the sound: "the, uh, the".
            if (hesitantDouble(said, k)) {
                Unit u;
                u.end = k + 1;
                u.sides = keepLeft;
                at[size_t(k - 1)].push_back(u);
            }
        }
    }

    void addCorrections()
    {
        for (const WrongStart& w : wrongStarts(said)) {
            const qsizetype p = w.from, r = w.to;
            if (w.closeAt >= 0)
                looseAfter[r] = w.closeAt;
            Unit u;
            u.end = r;
            u.sides = keepLeft;
            u.last = true;
            at[size_t(p)].push_back(u);
        }
    }

    // The marks a cut of the words [b, e) may leave at its seam; none when
    // the cut is not made of units alone.
    const std::vector<QString>& leftBehind(qsizetype b, qsizetype e)
    {
        const auto key = std::make_pair(b, e);
        if (const auto found = memo.find(key); found != memo.end())
            return found->second;
        struct Step {
            qsizetype at;
            int chain;
            QString gap;
            bool first;
            bool operator<(const Step& o) const
            {
                return std::tie(at, chain, gap, first) < std::tie(o.at, o.chain, o.gap, o.first);
            }
        };
        std::set<Step> seen;
        std::vector<Step> todo{{b, -1, said.gap(b).toString(), true}};
        std::vector<QString> out;
        while (!todo.empty()) {
            const Step step = todo.back();
            todo.pop_back();
            if (!seen.insert(step).second)
                continue;
            if (step.at == e) {
                // At the line's ends only its own opening and close stay.
                const bool kept = (b > 0 || step.gap == said.gap(0).toString() + openers(said.gap(e)).toString()) &&
                                  (e < said.size() || step.gap == closers(said.gap(b)).toString() + said.gap(e).toString());
                if (kept && std::find(out.begin(), out.end(), step.gap) == out.end())
                    out.push_back(step.gap);
                continue;
            }
            for (const Unit& u : at[size_t(step.at)]) {
                if (u.end > e || (u.first && !step.first) || (u.last && u.end != e) ||
                    (u.chain >= 0 && u.chain == step.chain))
                    continue;
                // The marks on the side that goes must all be soft, but
                // for a quotation or bracket that stays with its word.
                const QStringView left = step.gap, right = said.gap(u.end);
                const QStringView closed = closers(left), opened = openers(right);
                const QStringView leftRest = left.mid(closed.size()), rightRest = right.chopped(opened.size());
                if ((u.sides & keepLeft) && soft(rightRest))
                    todo.push_back({u.end, u.chain, step.gap + opened.toString(), false});
                if ((u.sides & keepRight) && soft(leftRest))
                    todo.push_back({u.end, u.chain, closed.toString() + right.toString(), false});
                if ((u.sides & collapse) && commaGap(leftRest) && commaGap(rightRest))
                    todo.push_back({u.end, u.chain, closed.toString() + u' ' + opened.toString(), false});
            }
        }
        return memo.emplace(key, std::move(out)).first->second;
    }
};

// Whether the answer's word may stand for the line's at a seam: the same,
// or with its first letter re-cased because it now opens a sentence (upper)
// or no longer does (lower).
bool sameAtSeam(QStringView answered, bool opensInAnswer, QStringView spoken, bool opensInLine)
{
    if (answered == spoken)
        return true;
    if (answered.size() != spoken.size() || answered.isEmpty() || answered.mid(1) != spoken.mid(1) ||
        answered.front().isSurrogate())
        return false;
    const QChar a = answered.front(), s = spoken.front();
    if (a.toLower() != s.toLower())
        return false;
    if (a.isUpper())
        return opensInAnswer;
    return opensInLine && !opensInAnswer && !isPronounI(spoken);
}

// How many ways of reading the answer may be followed at once; past that,
// it is refused.
constexpr size_t maxReadings = 256;

bool derived(const Said& answer, const Said& line, Removals& removals)
{
    const qsizetype m = answer.size(), n = line.size();
    if (m == 0 || m > n)
        return false;
    // Readings: how many words of the line the first j words of the answer
    // have used, the last of them kept as the answer's word j-1; and the
    // word before which a correction's closing comma may be left out.
    using Reading = std::pair<qsizetype, qsizetype>;
    std::vector<Reading> readings{{0, -1}};
    for (qsizetype j = 0; j < m; ++j) {
        const QStringView word = answer.word(j), gap = answer.gap(j);
        const bool opens = answer.opens[size_t(j)];
        std::vector<Reading> next;
        for (const auto& [i, loose] : readings) {
            if (i < n && word == line.word(i) && (gap == line.gap(i) || (i == loose && plain(gap))))
                next.emplace_back(i + 1, loose >= i + 1 ? loose : -1);
            if (i >= n || removals.at[size_t(i)].empty())
                continue;
            for (qsizetype e = i + 1; e < n && e - i <= maxCut; ++e) {
                if (!sameAtSeam(word, opens, line.word(e), line.opens[size_t(e)]))
                    continue;
                const std::vector<QString>& seams = removals.leftBehind(i, e);
                if (std::find(seams.begin(), seams.end(), gap) != seams.end())
                    next.emplace_back(e + 1, removals.looseAt(e));
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        if (next.empty() || next.size() > maxReadings)
            return false;
        readings = std::move(next);
    }
    const QStringView close = answer.gap(m);
    for (const Reading& reading : readings) {
        const qsizetype i = reading.first;
        if (i == n && close == line.gap(n))
            return true;
        if (i < n && n - i <= maxCut && !removals.at[size_t(i)].empty()) {
            const std::vector<QString>& seams = removals.leftBehind(i, n);
            if (std::find(seams.begin(), seams.end(), close) != seams.end())
                return true;
        }
    }
    return false;
}

} // namespace

bool needsModelFor(const QString& line, Level level, const QString& language)
{
    const Said said(line);
    const SoundLine sounds(line, language);
    return Removals(said, level, &sounds.context).any();
}

// An answer that only puts a capital at the line's start or a full stop at
// its end says what the line says: the line is read with them.
QString withAnswersEnds(const QString& candidate, const QString& base)
{
    QString line = base;
    if (candidate.endsWith(u'.') && !base.isEmpty() && !sentenceMark(base.back()))
        line += u'.';
    const std::vector<Token> said = tokens(line), answered = tokens(candidate);
    if (!said.empty() && !answered.empty()) {
        const QString& first = said.front().text;
        const QString& answer = answered.front().text;
        if (first.size() == answer.size() && !first.isEmpty() && first.at(0).isLower() && answer.at(0).isUpper() &&
            first.mid(1) == answer.mid(1) && first.at(0).toUpper() == answer.at(0))
            line[said.front().start] = line.at(said.front().start).toUpper();
    }
    return line;
}

bool acceptFor(const QString& candidate, const QString& base, Level level, const QString& language)
{
    if (pieces(base).empty())
        return false;
    const QString read = withAnswersEnds(candidate, base);
    if (candidate == read)
        return true;
    const Said line(read), answer(candidate);
    if (answer.size() == 0 || answer.size() > line.size())
        return false;
    const SoundLine sounds(read, language);
    Removals removals(line, level, &sounds.context);
    return derived(answer, line, removals);
}

} // namespace detail

using namespace detail;

// A line waits for the model only when the model's answer could be kept:
// when something in it may be taken out (a corrected wrong start, for full
// a habit where it stands as one, or what the rules left). A line in which
// every word matters (Sing Sing, had had, nine nine, so-so, a quotation) is
// typed at once.
bool needsModel(const QString& line, Level level)
{
    return needsModelFor(line, level, {});
}

bool accept(const QString& candidate, const QString& base, Level level)
{
    return acceptFor(candidate, base, level, {});
}

} // namespace Polish
