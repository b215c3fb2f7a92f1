#include "actions/PolishText.h"

#include "actions/MeaningWords.h"

#include <algorithm>

namespace Polish {
namespace detail {

bool endsSentence(const QString& w)
{
    return w.endsWith(u'.') || w.endsWith(u'?') || w.endsWith(u'!') || w.endsWith(QChar(0x2026));
}

namespace {

bool isApostrophe(char32_t c)
{
    return c == U'\'' || c == U'\u2019';
}

} // namespace

// What separates words besides white space: punctuation, except the marks
// that belong to a word (don't, C#, 50%, @name, and/or).
bool separates(char32_t c)
{
    if (QChar::isSpace(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return !isApostrophe(c) && c != U'#' && c != U'%' && c != U'&' && c != U'*' && c != U'@' && c != U'/' &&
               c != U'\\';
    default:
        return false;
    }
}

// A mark between two digits that holds a number, time, date, address or
// version together: 2.5, 10:10, 192.168.1.1, 555-555-0100, 1,000.
bool joinsDigits(const QString& line, int i, char32_t c)
{
    if (c != U'.' && c != U':' && c != U'-' && c != U',' && c != U'\u2013')
        return false;
    return i > 0 && line.at(i - 1).isDigit() && i + 1 < line.size() && line.at(i + 1).isDigit();
}

char32_t codePointAt(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

bool isHyphen(char32_t c)
{
    return c == U'-' || c == U'\u2010' || c == U'\u2011';
}

std::vector<Token> tokens(const QString& line)
{
    std::vector<Token> out;
    forEachWord(line, false, [&](qsizetype start, qsizetype end) {
        out.push_back({line.mid(start, end - start).replace(QChar(0x2019), u'\''), start, end});
    });
    return out;
}

bool sentenceMark(QChar c)
{
    return c == u'.' || c == u'?' || c == u'!' || c == QChar(0x2026);
}

bool startsUpper(const QString& w)
{
    return !w.isEmpty() && w.at(0).isUpper();
}

bool isPronounI(QStringView word)
{
    return word == u"I" || word.startsWith(u"I'") || word.startsWith(u"I\u2019");
}

// A capitalised word that does not open a sentence is a name (Bora Bora,
// The The), unless it is the pronoun I.
bool isName(const QString& word, bool opensSentence)
{
    return !opensSentence && startsUpper(word) && !isPronounI(word);
}

// Lower case, ’ as ', punctuation around the word left out (C, and C++ stay
// apart).
QString repeatForm(const QString& w)
{
    const std::vector<Token> t = tokens(w);
    if (t.empty())
        return {};
    return QStringView(w).mid(t.front().start, t.back().end - t.front().start).toString().replace(QChar(0x2019), u'\'').toLower();
}

bool holds(QStringView text, bool (*mark)(QChar))
{
    return std::any_of(text.begin(), text.end(), mark);
}

bool pauseMark(QChar c)
{
    return c == u',' || c == u';' || c == u':' || c == u'(' || c == u')' || c == QChar(0x2013) || c == QChar(0x2014);
}

// A number in digits or in words, as a replacement in kind for another.
bool numeric(const QString& lower)
{
    return MeaningWords::holdsDigit(lower) || MeaningWords::isNumberWord(lower);
}

// Words that carry no content of their own (a sound after one of them, or
// the word before a particle said twice, is read with this).
const QSet<QString>& functionWords()
{
    static const QSet<QString> s{
        "the", "a", "an", "i", "we", "they", "he", "she", "you", "it", "me", "him", "her", "us", "them",
        "my", "your", "our", "their", "his", "its", "this", "these", "those", "that", "there", "here",
        "to", "of", "for", "with", "at", "from", "into", "onto", "in", "on", "by", "about", "as", "than",
        "up", "out", "off", "down", "over", "back", "through", "around", "after", "before",
        "and", "but", "or", "nor", "if", "so", "because", "when", "while", "where", "who", "what", "which",
        "why", "how", "whether", "though", "although", "since", "until",
        "am", "is", "are", "was", "were", "be", "been", "being", "has", "have", "had", "do", "does", "did",
        "will", "would", "can", "could", "shall", "should", "may", "might", "must",
        "i'm", "i've", "i'll", "i'd", "we're", "we've", "we'll", "we'd", "you're", "you've", "you'll", "you'd",
        "they're", "they've", "they'll", "they'd", "he's", "she's", "it's", "there's", "that's", "what's",
        "let's", "he'll", "she'll", "it'll", "isn't", "aren't", "wasn't", "weren't", "doesn't", "don't"};
    return s;
}

namespace {

bool endsWithDigit(const QString& w)
{
    return !w.isEmpty() && w.back().isDigit();
}

} // namespace

bool allCapitals(const QString& letters)
{
    return letters.size() > 1 && letters == letters.toUpper();
}

// A number said as a word, the last part of a hyphenated one included
// (twenty-five).
bool isNumberWord(const QString& normal)
{
    return MeaningWords::isNumberWord(normal.section(u'-', -1));
}

bool isNumber(const QString& word)
{
    return endsWithDigit(word) || isNumberWord(word.toLower());
}

// Puts the first letter in upper case, past any opening mark: ¿dónde →
// ¿Dónde.
QString capitalLetter(const QString& word)
{
    qsizetype i = 0;
    while (i < word.size() && opensWord(word.at(i)))
        ++i;
    return word.left(i) + ActionWords::capitalFirst(word.mid(i));
}

bool startsUpperLetter(const QString& word)
{
    for (const QChar c : word) {
        if (!opensWord(c))
            return c.isUpper();
    }
    return false;
}

std::vector<Piece> pieces(const QString& text)
{
    std::vector<Piece> out;
    forEachWord(text, true, [&](qsizetype start, qsizetype end) {
        out.push_back({start, end, text.mid(start, end - start).replace(QChar(0x2019), u'\'').toLower()});
    });
    return out;
}
Said::Said(const QString& line) : text(line), words(pieces(line))
{
    const std::vector<char> inside = quotedUnits(line);
    for (qsizetype k = 0; k < size(); ++k) {
        quoted.push_back(inside[size_t(words[size_t(k)].start)]);
        opens.push_back(k == 0 || holds(gap(k), sentenceMark));
        name.push_back(isName(word(k).toString(), opens.back()));
    }
}

bool Said::sameWords(qsizetype a, qsizetype b, qsizetype n) const
{
    if (a < 0 || b < 0 || a + n > size() || b + n > size())
        return false;
    for (qsizetype k = 0; k < n; ++k)
        if (lower(a + k) != lower(b + k))
            return false;
    return true;
}

// Marks that may go with words taken out: white space, commas and the
// like. A sentence's end, a question, a bracket or a quotation mark may not.
bool softMark(QChar c)
{
    return c.isSpace() || c == u',' || c == u';' || c == u':' || c == u'-' || c == QChar(0x2013) ||
           c == QChar(0x2014);
}

bool soft(QStringView gap)
{
    return std::all_of(gap.begin(), gap.end(), softMark);
}

bool setOffMark(QChar c)
{
    return c == u',' || c == u';' || c == u':' || c == QChar(0x2013) || c == QChar(0x2014);
}

// ", " and the like: the commas around an aside.
bool commaGap(QStringView gap)
{
    return !gap.isEmpty() && gap.front() == u',' && std::all_of(gap.begin() + 1, gap.end(), [](QChar c) { return c.isSpace(); });
}

QStringView closers(QStringView gap)
{
    qsizetype k = 0;
    while (k < gap.size() && closingMark(gap.at(k)))
        ++k;
    return gap.left(k);
}

QStringView openers(QStringView gap)
{
    qsizetype k = gap.size();
    while (k > 0 && openingMark(gap.at(k - 1)))
        --k;
    return gap.mid(k);
}

bool plain(QStringView gap)
{
    return gap == u" ";
}

// A dash between two words: "the—the", "is - is".
bool dashGap(QStringView gap)
{
    return gap.contains(QChar(0x2014)) || gap.contains(QChar(0x2013)) || gap.contains(u"--") || gap.trimmed() == u"-";
}

} // namespace detail

using namespace detail;

QStringList rawTokens(const QString& text)
{
    QStringList out;
    for (const Token& t : tokens(text))
        out << t.text;
    return out;
}

QString trailing(const QString& text)
{
    qsizetype i = text.size();
    while (i > 0 && text.at(i - 1).isSpace())
        --i;
    return text.mid(i);
}


} // namespace Polish
