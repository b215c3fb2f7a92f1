// The check of the language model's answer, and the rules, on any line: the
// first line of the input is the dictated line, the rest the model's answer.
// Neither may read outside its words, at any level. An accepted answer holds
// only the line's words, in order, and is a derivation under the narrowed
// rules, checked here from outside: every word it leaves out is a sound, a
// habit (full), a correction phrase or the wrong start it corrects, or a
// word said again; a single word taken from a plain double is one that
// cannot stand twice; nothing inside a quotation goes. A line with nothing
// the model may take out accepts no answer that leaves words out; what the
// rules make of a line is the rules' own.
#include "Fuzz.h"

#include "actions/Polish.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

QStringList lowered(const QStringList& words)
{
    QStringList out;
    for (const QString& w : words)
        out << w.toLower();
    return out;
}

// Whether every word of answer is a word of line, in the same order (a first
// letter may be re-cased).
bool wordsInOrder(const QStringList& answer, const QStringList& said)
{
    qsizetype at = 0;
    for (const QString& word : answer) {
        while (at < said.size() && said[at] != word)
            ++at;
        if (at++ == said.size())
            return false;
    }
    return true;
}

const QSet<QString>& removable()
{
    static const QSet<QString> s{// sounds
                                 "um", "umm", "uh", "uhh", "uhm", "er", "erm", "hmm", "hm", "mm", "mmm",
                                 // correction phrases
                                 "no", "wait", "sorry", "i", "mean", "meant", "actually", "rather", "make", "that",
                                 "scratch"};
    return s;
}

const QSet<QString>& habitWords()
{
    static const QSet<QString> s{"you", "know", "see", "i", "mean", "sort", "kind", "of", "basically", "like"};
    return s;
}

const QSet<QString>& correctionWords()
{
    static const QSet<QString> s{"no", "wait", "sorry", "mean", "meant", "actually", "rather", "make", "scratch"};
    return s;
}

// Words that may go from a plain double: articles, possessives, subject
// pronouns, and the modals, auxiliaries and question words that may open a
// question.
const QSet<QString>& doubledAway()
{
    static const QSet<QString> s{
        "the", "a", "an", "my", "your", "his", "its", "our", "their", "i", "we", "they", "he", "she", "you", "it",
        "i'm", "i've", "i'll", "i'd", "we're", "we've", "we'll", "we'd", "you're", "you've", "you'll", "you'd",
        "they're", "they've", "they'll", "they'd", "he's", "she's", "it's", "he'll", "she'll", "it'll", "he'd",
        "she'd", "can", "could", "will", "would", "shall", "should", "may", "might", "must", "do", "does", "did",
        "is", "are", "was", "were", "am", "have", "has", "who", "what", "where", "when", "why", "how", "which"};
    return s;
}

// The quotation of the line when it holds one pair of marks and no other
// quotation mark, so that it pairs without doubt.
QString quotation(const QString& line)
{
    static const QList<QPair<QChar, QChar>> pairs{{QChar(0x201C), QChar(0x201D)}, {QChar(0x201E), QChar(0x201C)},
                                                  {QChar(0xAB), QChar(0xBB)},     {QChar(0x2039), QChar(0x203A)},
                                                  {QChar(0x300C), QChar(0x300D)}, {QChar(0x300E), QChar(0x300F)},
                                                  {QChar(0x201A), QChar(0x2018)}};
    static const QString marks = QStringLiteral("\"'\u2018\u2019\u201A\u201C\u201D\u201E\u00AB\u00BB\u2039\u203A\u300C\u300D\u300E\u300F");
    qsizetype all = 0;
    for (const QChar c : line)
        all += marks.contains(c);
    if (all != 2)
        return {};
    for (const auto& [open, close] : pairs) {
        const qsizetype i = line.indexOf(open), j = line.indexOf(close, i + 1);
        if (i >= 0 && j > i)
            return line.mid(i, j - i + 1);
    }
    return {};
}

void checkDerivation(const QString& answer, const QString& line, Polish::Level level)
{
    const QStringList said = lowered(Polish::rawTokens(line)), kept = lowered(Polish::rawTokens(answer));
    FUZZ_CHECK(wordsInOrder(kept, said));
    if (kept.size() != said.size())
        FUZZ_CHECK(Polish::needsModel(line, level));
    QHash<QString, int> count;
    for (const QString& w : said)
        ++count[w];
    QHash<QString, int> gone = count;
    for (const QString& w : kept)
        --gone[w];
    bool corrected = false;
    for (auto it = gone.begin(); it != gone.end(); ++it)
        corrected = corrected || (it.value() > 0 && correctionWords().contains(it.key()));
    for (auto it = gone.begin(); it != gone.end(); ++it) {
        if (it.value() <= 0)
            continue;
        const QString& w = it.key();
        const bool habit = level == Polish::Level::full && habitWords().contains(w);
        FUZZ_CHECK(corrected || habit || removable().contains(w) || count[w] > it.value());
    }
    // One word taken from a plain double ("to to", "is is"): only one that
    // cannot stand twice.
    if (kept.size() + 1 == said.size() && !corrected) {
        qsizetype k = 0;
        while (k < kept.size() && kept[k] == said[k])
            ++k;
        const QString& w = said[k];
        const bool plainDouble = (k + 1 < said.size() && said[k + 1] == w) || (k > 0 && said[k - 1] == w);
        if (plainDouble && !removable().contains(w) && !(level == Polish::Level::full && habitWords().contains(w)))
            FUZZ_CHECK(doubledAway().contains(w) ||
                       !line.contains(QRegularExpression("(^|\\W)" + QRegularExpression::escape(w + u' ' + w) + "($|\\W)",
                                                         QRegularExpression::CaseInsensitiveOption)));
    }
    if (const QString quote = quotation(line); !quote.isEmpty())
        FUZZ_CHECK(answer.contains(quote, Qt::CaseInsensitive));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const QString line = in.line();
    const QString answer = in.rest();
    for (const Polish::Level level : {Polish::Level::light, Polish::Level::standard, Polish::Level::full}) {
        if (Polish::accept(answer, line, level))
            checkDerivation(answer, line, level);
        Polish::accept(line, answer, level);
        if (!Polish::rawTokens(line).isEmpty())
            FUZZ_CHECK(Polish::accept(line, line, level));
    }
    const QString swept = Polish::sweep(line.trimmed());
    const QString opened = Polish::dropOpener(swept);
    const QString rules = Polish::dropRepeats(opened);
    FUZZ_CHECK(rules == opened || Polish::accept(rules, opened, Polish::Level::standard));
    return 0;
}
