// The reading of quotations: what stands between quotation marks of any
// language, or between single quotes around a command's argument, is typed
// exactly as said.
#include "actions/PolishText.h"

#include <QChar>

namespace Polish::detail {

namespace {

bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

// The marks that close a quotation opened by c, or none when c opens none.
// „ closes with “ (German) or ” (Polish), ‚ with ‘ or ’, and « » ‹ › open
// either way round (French « », German » «).
QStringView closersFor(QChar c)
{
    switch (c.unicode()) {
    case u'"': return u"\"";
    case u'\'': return u"'";
    case 0x201C: return u"\u201D";        // “ ”
    case 0x201E: return u"\u201C\u201D";  // „ “ or „ ”
    case 0x2018: return u"\u2019";        // ‘ ’
    case 0x201A: return u"\u2018\u2019";  // ‚ ‘ or ‚ ’
    case 0x00AB: return u"\u00BB";        // « »
    case 0x00BB: return u"\u00AB";        // » «
    case 0x2039: return u"\u203A";        // ‹ ›
    case 0x203A: return u"\u2039";        // › ‹
    case 0x300C: return u"\u300D";        // 「 」
    case 0x300E: return u"\u300F";        // 『 』
    default: return {};
    }
}

// ' and ’ are apostrophes inside a word (don't, rock 'n' roll's n): they
// open a quotation only at a word's start and close one only at its end.
bool apostropheLike(QChar c)
{
    return c == u'\'' || c == QChar(0x2019);
}

bool opensAt(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (!apostropheLike(c))
        return true;
    const bool before = i > 0 && wordChar(text.at(i - 1));
    const bool after = i + 1 < text.size() && !text.at(i + 1).isSpace();
    return !before && after;
}

bool closesAt(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (!apostropheLike(c))
        return true;
    const bool after = i + 1 < text.size() && wordChar(text.at(i + 1));
    return i > 0 && !text.at(i - 1).isSpace() && !after;
}

} // namespace

std::vector<char> quotedUnits(const QString& text)
{
    std::vector<char> out(size_t(text.size()), 0);
    // The closers each open quotation waits for, innermost last.
    std::vector<QStringView> open;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!open.empty() && open.back().contains(c) && closesAt(text, i)) {
            out[size_t(i)] = 1;
            open.pop_back();
            continue;
        }
        const QStringView closes = closersFor(c);
        if (!closes.isEmpty() && opensAt(text, i)) {
            open.push_back(closes);
            out[size_t(i)] = 1;
            continue;
        }
        out[size_t(i)] = !open.empty();
    }
    return out;
}

std::vector<bool> quotedWords(const QString& text, const QStringList& words)
{
    const std::vector<char> inside = quotedUnits(text);
    std::vector<bool> out;
    out.reserve(size_t(words.size()));
    qsizetype at = 0;
    for (const QString& word : words) {
        at = text.indexOf(word, at);
        bool quoted = false;
        for (qsizetype k = 0; k < word.size() && !quoted; ++k)
            quoted = inside[size_t(at + k)];
        out.push_back(quoted);
        at += word.size();
    }
    return out;
}

// A quotation or a bracket closed right after a word ("sure",) and one
// opened right before the next (, "stop"): they stay with their words when
// the words beside them are taken out. Marks that may open or close (» ‹ “
// ‘) count both ways.
bool closingMark(QChar c)
{
    switch (c.unicode()) {
    case u'"': case u')': case u']': case u'}':
    case 0x201D: case 0x201C: case 0x2018: case 0x00BB: case 0x00AB: case 0x203A: case 0x2039:
    case 0x300D: case 0x300F: return true;
    default: return false;
    }
}

bool openingMark(QChar c)
{
    switch (c.unicode()) {
    case u'"': case u'(': case u'[': case u'{': case 0xBF: case 0xA1:
    case 0x201C: case 0x201E: case 0x2018: case 0x201A: case 0x00AB: case 0x00BB: case 0x2039: case 0x203A:
    case 0x300C: case 0x300E: return true;
    default: return false;
    }
}

bool quoteOrBracketMark(QChar c)
{
    return closingMark(c) || (openingMark(c) && c != QChar(0xBF) && c != QChar(0xA1));
}

// Marks that open a word and stay in front of it. ’ is left out: it is the
// apostrophe of don’t far more often.
bool opensWord(QChar c)
{
    if (c == QChar(0xBF) || c == QChar(0xA1) || c == u'"' || c == u'\'')
        return true;
    if (c == QChar(0x2019))
        return false;
    switch (c.category()) {
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote: return true;
    default: return false;
    }
}

} // namespace Polish::detail
