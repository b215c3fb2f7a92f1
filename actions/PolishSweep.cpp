// The rules of what may go from a dictated line, and the fixed rules that
// take it out. A removal is allowed only where no reading of the line keeps
// those words: a sound set off as a hesitation, a double that grammar cannot
// want, a wrong start replaced by a value of the same kind that ends the
// same sentence, and (full) a habit phrase standing as a habit. Wherever a
// second reading exists (an apology, an aside, a new clause, a name, a
// unit, another language, a quotation) the words stay: keeping a stumble
// costs the user a glance, removing a meant word changes what they said.
#include "actions/PolishText.h"

#include "actions/MeaningWords.h"

#include <algorithm>

namespace Polish::detail {

namespace {

QList<QStringList> split(std::initializer_list<const char*> rows)
{
    QList<QStringList> out;
    for (const char* row : rows)
        out << QString::fromLatin1(row).split(u' ');
    return out;
}

const QSet<QString>& trueDoubles()
{
    static const QSet<QString> s{"that", "had"};
    return s;
}

// Words of languages in which "er" and "um" are words (he, is, a, at):
// German, Dutch, Norwegian and Danish, Portuguese. None is also an English
// word.
const QSet<QString>& foreignWords()
{
    static const QSet<QString> s{
        // German
        "ist", "und", "nicht", "ich", "der", "das", "ein", "eine", "einen", "einem", "sie", "wir", "sind", "mit",
        "auf", "f\u00fcr", "auch", "noch", "uhr", "uns", "wird", "heute", "morgen", "nach", "zum", "zur", "sehr",
        "kommt", "habe", "haben", "kann", "muss", "dass", "weil", "oder", "aber", "wie", "vom",
        "nein", "schon", "jetzt", "hier", "immer", "gerade", "wieder", "sagt", "ihr", "mir", "mich", "dich",
        // Dutch
        "het", "niet", "een", "ik", "zijn", "hij", "zij", "dat", "ook", "nog", "maar", "naar", "voor", "goed",
        "geen", "wij", "jij", "je", "deze", "niets",
        // Norwegian, Danish
        "det", "ikke", "og", "jeg", "p\u00e5", "som", "har", "hun", "han", "vi", "\u00e5", "fint",
        "skal", "vil", "nei", "hva", "hvor", "hvordan", "ogs\u00e5", "ikkje",
        "dette", "denne", "hvis", "n\u00e5r", "eller", "n\u00e5", "klokka", "veldig", "kanskje",
        // Portuguese
        "n\u00e3o", "uma", "que", "voc\u00ea", "\u00e9", "meu", "minha", "hoje",
        "amanh\u00e3", "muito", "isso", "ele", "ela", "n\u00f3s", "s\u00e3o", "foi", "tem", "tenho", "dia",
        "obrigado", "obrigada", "tamb\u00e9m", "mas", "uns", "umas", "ao", "pouco", "bom",
        "aqui", "onde", "quando", "vou", "vai", "estou", "agora"};
    return s;
}

const QSet<QString>& determiners()
{
    static const QSet<QString> s{"the", "a", "an", "this", "that", "each", "every", "your", "my", "his",
                                 "her", "its", "our", "their", "some", "any", "no"};
    return s;
}

const QSet<QString>& prepositions()
{
    static const QSet<QString> s{"in", "on", "at", "to", "of", "for", "with", "by", "from", "into", "onto",
                                 "about", "as", "than", "like", "without", "between", "under", "per", "via"};
    return s;
}

// Sounds that are also units (micrometres, millimetres, hectometres).
const QSet<QString>& unitSounds()
{
    static const QSet<QString> s{"um", "mm", "hm"};
    return s;
}

// Words that count an amount: a sound after one of them is a unit.
const QSet<QString>& quantityWords()
{
    static const QSet<QString> s{"several", "few", "many", "some", "more", "less", "fewer", "couple", "dozen",
                                 "dozens", "hundreds", "thousands", "extra", "most", "enough", "much"};
    return s;
}

// Units a sound may stand with in a list: "nm, um and mm".
const QSet<QString>& unitWords()
{
    static const QSet<QString> s{"nm", "um", "mm", "cm", "dm", "km", "hm", "fm", "mi", "ft"};
    return s;
}

// Words after which a sound is the name of something, not a pause: "the
// variable um", "say er".
const QSet<QString>& namingWords()
{
    static const QSet<QString> s{"word", "variable", "function", "method", "field", "column", "flag",
                                 "parameter", "argument", "property", "key", "command", "sound", "term",
                                 "token", "tag", "label", "symbol", "macro", "constant", "called", "named",
                                 "spelled", "spelt", "say", "says", "said", "saying", "write", "writes", "wrote",
                                 "type", "spell", "pronounce", "not"};
    return s;
}

// Verbs that make the word right before them their subject: "Er will
// Pizza", "Hm is the symbol for the hectometre", "Ben called Anna".
const QSet<QString>& subjectVerbs()
{
    static const QSet<QString> s{
        "is", "was", "are", "were", "isn't", "wasn't", "aren't", "weren't", "means", "meant", "stands", "sounds",
        "rhymes", "will", "would", "can", "could", "should", "shall", "may", "might", "must", "won't", "can't",
        "has", "have", "had", "hasn't", "haven't", "does", "did", "doesn't", "didn't", "says", "said", "thinks",
        "thought", "knows", "knew", "wants", "wanted", "needs", "told", "tells", "went", "goes", "came", "comes",
        "got", "gets", "made", "makes", "took", "takes", "saw", "sees", "gave", "gives", "found", "left", "sent",
        "wrote", "met", "paid", "lost", "won", "likes", "loves", "hates", "works", "lives", "ist"};
    return s;
}

bool startsClause(const QString& lower)
{
    return subjectVerbs().contains(lower) || (lower.size() > 4 && lower.endsWith(QLatin1String("ed")));
}

// Words before which "kind of" and "sort of" hedge ("it's kind of long", "I
// sort of agree") rather than name a kind ("what kind of car", "the sort of
// thing").
bool hedgesAfter(const QString& lower)
{
    static const QSet<QString> words{"is", "are", "was", "were", "be", "been", "being", "am", "it's", "that's",
                                     "he's", "she's", "we're", "they're", "you're", "i'm", "i", "you", "we", "they",
                                     "he", "she", "just", "really", "also", "still", "feel", "feels", "felt", "look",
                                     "looks", "looked", "seem", "seems", "seemed", "get", "gets", "got"};
    return words.contains(lower);
}

// Marks a sound may carry and still be a sound: a pause's comma or dash, a
// sentence's end, an aside's close. Anything else (uh(), um=) makes it code.
bool soundMark(QChar c)
{
    return c == u',' || c == u';' || c == u':' || sentenceMark(c) || c == u')' || c == u']' || c == u'-' ||
           c == QChar(0x2013) || c == QChar(0x2014);
}

bool foreignLine(const QStringList& words, const QString& language)
{
    if (!language.isEmpty() && !language.startsWith(QLatin1String("en")))
        return true;
    return std::any_of(words.begin(), words.end(), [](const QString& w) { return foreignWords().contains(repeatForm(w)); });
}

} // namespace

const QSet<QString>& sounds()
{
    static const QSet<QString> s{"um", "umm", "uh", "uhh", "uhm", "er", "erm", "hmm", "hm", "mm", "mmm"};
    return s;
}

const QList<QStringList>& habits()
{
    static const auto t = split({"you know", "you see", "i mean", "sort of", "kind of", "basically", "like"});
    return t;
}

const QList<QStringList>& corrections()
{
    static const auto t = split({"no wait", "wait", "no", "sorry", "i mean", "i meant", "actually", "rather",
                                 "make that", "scratch that"});
    return t;
}

const QStringList& openerPhrases()
{
    static const QStringList t{"you know,", "basically,", "i mean,", "like,", "you see,"};
    return t;
}

SoundLine::SoundLine(const QString& line, const QString& language)
    : words(line.split(u' ', Qt::SkipEmptyParts)), quoted(quotedWords(line, words)),
      context{words, quoted, foreignLine(words, language)}
{
}

// ---------------------------------------------------------------------------
// Sounds. A sound goes only where it is set off as a hesitation (a mark or
// the line's edge beside it) in a line of the dictation language: never
// right after a preposition, a determiner or a word that names it, never as
// a subject (a verb right after it), never capitalised inside a sentence
// (Er, Uh Jin: names), never as a unit beside a number, a quantity or other
// units, never in code (uh(), um = 5), an abbreviation (UM) or a quotation.
bool standsAsSound(const SoundContext& context, qsizetype i, qsizetype open, const QString& key)
{
    const QStringList& words = context.words;
    const QString& word = words[i];
    const QString body = word.mid(open);
    if (!sounds().contains(key) || !body.toLower().startsWith(key) || context.quoted[size_t(i)])
        return false;
    const QString rest = body.mid(key.size());
    if (!std::all_of(rest.begin(), rest.end(), soundMark) || allCapitals(ActionWords::letters(word)))
        return false;
    // er and um are words of German, Dutch, Norwegian, Danish, Portuguese.
    if ((key == QLatin1String("er") || key == QLatin1String("um")) && context.foreign)
        return false;
    const QString previous = i > 0 ? words[i - 1] : QString();
    const QString next = i + 1 < words.size() ? words[i + 1] : QString();
    const QString before = repeatForm(previous), after = repeatForm(next);
    const bool pauseBefore = previous.isEmpty() || previous.back().isPunct();
    const bool pauseAfter = !rest.isEmpty() || next.isEmpty();
    const bool opens = previous.isEmpty() || endsSentence(previous);
    if (!pauseBefore && !pauseAfter)
        return false;
    if (!opens && body.at(0).isUpper())
        return false;
    // A capitalised sound opening a sentence before a name: Um Kalthoum.
    if (opens && body.at(0).isUpper() && rest.isEmpty() && startsUpperLetter(next) && !isPronounI(next))
        return false;
    if (!pauseBefore && (prepositions().contains(before) || determiners().contains(before) ||
                         namingWords().contains(before) || before == QLatin1String("and") ||
                         before == QLatin1String("or")))
        return false;
    if (rest.isEmpty() && !next.isEmpty()) {
        // Er will Pizza; Hm is the symbol; nm, um and mm.
        if (startsClause(after) || after == QLatin1String("and") || after == QLatin1String("or"))
            return false;
        // um = 5
        if (ActionWords::letters(next).isEmpty() && !MeaningWords::holdsDigit(next) &&
            std::any_of(next.begin(), next.end(), [](QChar c) { return QStringLiteral("=<>+*/&|").contains(c); }))
            return false;
    }
    if (unitSounds().contains(key)) {
        if (!pauseBefore && (isNumber(previous) || quantityWords().contains(before)))
            return false;
        if ((!previous.isEmpty() && unitWords().contains(before) && before != key) ||
            (!next.isEmpty() && unitWords().contains(after) && after != key))
            return false;
    }
    return true;
}

// Words that close a sentence without being what the sentence is about: a
// comma before them is a pause, not a vocative ("go, now", "done, ok").
const QSet<QString>& closingAdverbs()
{
    static const QSet<QString> s{"now", "then", "today", "tomorrow", "tonight", "yesterday", "again", "too",
                                 "here", "there", "please", "later", "soon", "anyway", "though", "right", "ok",
                                 "okay", "yet", "already", "first", "instead", "also", "either"};
    return s;
}

bool commaCarries(const QString& before, const QString& after, bool afterEndsPhrase)
{
    if (before.isEmpty() || after.isEmpty())
        return false;
    if (before == after)
        return true;
    if (functionWords().contains(before) || functionWords().contains(after) || closingAdverbs().contains(after))
        return false;
    return afterEndsPhrase;
}

// ---------------------------------------------------------------------------
// Doubles. One word said twice goes only where grammar cannot want it
// twice: an article, a possessive before its noun, a subject pronoun (but I
// after a name or a numeral: World War I I), a modal, an auxiliary or a
// question word opening a question; or where a hesitation or a dash stands
// between the copies. Every other double stays (where he is is, have have,
// to to find, Doctor Who who), and so does any double of other words across
// a comma (vote for, for mayor).
namespace {

const QSet<QString>& articles()
{
    static const QSet<QString> s{"the", "a", "an"};
    return s;
}

const QSet<QString>& possessives()
{
    static const QSet<QString> s{"my", "your", "his", "its", "our", "their"};
    return s;
}

const QSet<QString>& subjectPronouns()
{
    static const QSet<QString> s{"i", "we", "they", "he", "she", "i'm", "i've", "i'll", "i'd", "we're", "we've",
                                 "we'll", "we'd", "you're", "you've", "you'll", "you'd", "they're", "they've",
                                 "they'll", "they'd", "he's", "she's", "it's", "he'll", "she'll", "it'll",
                                 "he'd", "she'd"};
    return s;
}

// Words that open a question: "can can you", "do do you".
const QSet<QString>& questionOpeners()
{
    static const QSet<QString> s{"can", "could", "will", "would", "shall", "should", "may", "might", "must",
                                 "do", "does", "did", "is", "are", "was", "were", "am", "have", "has"};
    return s;
}

const QSet<QString>& whWords()
{
    static const QSet<QString> s{"who", "what", "where", "when", "why", "how", "which"};
    return s;
}

// Whether the sentence that word d opens is a question.
bool opensQuestion(const Said& s, qsizetype d)
{
    if (!s.opens[size_t(d)])
        return false;
    for (qsizetype k = d + 1; k <= s.size(); ++k) {
        const QStringView gap = s.gap(k);
        if (holds(gap, sentenceMark))
            return gap.contains(u'?');
    }
    return false;
}

bool cannotStandTwice(const Said& s, qsizetype d, qsizetype copies, bool acrossComma)
{
    const QString& a = s.lower(d);
    if (articles().contains(a))
        return true;
    if (possessives().contains(a))
        return !acrossComma && plain(s.gap(d + copies));
    if (subjectPronouns().contains(a) || ((a == QLatin1String("you") || a == QLatin1String("it")) && s.opens[size_t(d)])) {
        if (a == QLatin1String("i") && d > 0 && (s.name[size_t(d - 1)] || numeric(s.lower(d - 1))))
            return false;
        return true;
    }
    // A question word opening a sentence cannot stand twice (who who won);
    // a modal or an auxiliary only where it opens a question (can can you).
    if (whWords().contains(a) && s.opens[size_t(d)])
        return true;
    return questionOpeners().contains(a) && opensQuestion(s, d);
}

// Whether the one word at d may go as the copy of a double at all: not a
// number, a negation (not, not), a true double or a name (vitamin A a).
bool mayDouble(const Said& s, qsizetype d, qsizetype copies)
{
    const QString& a = s.lower(d);
    if (numeric(a) || MeaningWords::isNegation(a) || trueDoubles().contains(a))
        return false;
    for (qsizetype c = 0; c < copies; ++c)
        if (s.name[size_t(d + c)])
            return false;
    return true;
}


bool sameCopies(const Said& s, qsizetype from, qsizetype n, qsizetype copies)
{
    for (qsizetype c = 1; c < copies; ++c)
        if (!s.sameWords(from, from + c * n, n))
            return false;
    return true;
}

// Whether c copies of the n words from d, each said again right after the
// one before, are plainly a stumble rather than a number said in parts (555
// 555 1234), a name or emphasis (walla walla, so so), an echo (the band is
// called the the), a phrase said again across a clause (I met the boss, the
// boss was angry) or a grammatical double (come in in five minutes, what it
// is is a problem, I told you, you know).
bool stumble(const Said& s, qsizetype d, qsizetype n, qsizetype c)
{
    const qsizetype end = d + c * n;
    bool allNumbers = true;
    for (qsizetype k = d; k < d + n; ++k) {
        const QString& a = s.lower(k);
        if (MeaningWords::holdsDigit(a))
            return false;
        allNumbers = allNumbers && isNumberWord(a);
    }
    if (allNumbers || (n == 1 && trueDoubles().contains(s.lower(d))))
        return false;
    for (qsizetype k = d; k < end; ++k) {
        if (s.quoted[size_t(k)])
            return false;
        // no sentence end, bracket or quotation mark inside
        if (k > d && (holds(s.gap(k), sentenceMark) || holds(s.gap(k), quoteOrBracketMark)))
            return false;
        if (k >= d + n && (k - d) % n == 0 && s.name[size_t(k)])
            return false; // a name said twice: Bora Bora
    }
    // touching a bracket or a quotation mark: (the the)
    const QStringView before = s.gap(d), after = s.gap(end);
    qsizetype lead = before.size();
    while (lead > 0 && !before.at(lead - 1).isSpace())
        --lead;
    qsizetype trail = 0;
    while (trail < after.size() && !after.at(trail).isSpace())
        ++trail;
    if (holds(before.mid(lead), quoteOrBracketMark) || holds(after.left(trail), quoteOrBracketMark))
        return false;
    // A repeat that ends the sentence is an echo or a name, not a restart.
    if (end == s.size() || holds(after, sentenceMark))
        return false;
    // The copy that stays starts a habit phrase: "I told you, you know".
    const qsizetype kept = end - n;
    for (const QStringList& habit : habits()) {
        if (habit.size() <= n)
            continue;
        bool starts = true;
        for (qsizetype i = 0; i < habit.size() && starts; ++i)
            starts = kept + i < s.size() && s.lower(kept + i) == habit[i];
        if (starts)
            return false;
    }
    if (n == 1) {
        if (!mayDouble(s, d, c))
            return false;
        bool dashes = true, comma = false;
        for (qsizetype k = d + 1; k < end; ++k) {
            const bool dash = dashGap(s.gap(k));
            dashes = dashes && dash;
            comma = comma || (!dash && holds(s.gap(k), pauseMark));
        }
        return dashes || cannotStandTwice(s, d, c, comma);
    }
    const bool clauseStart = d == 0 || !before.trimmed().isEmpty();
    // A pause falls between the copies, not inside one: "boss, the boss,
    // the" is no run said again.
    for (qsizetype k = d; k < end; ++k)
        if ((k - d) % n != 0 && !s.gap(k).trimmed().isEmpty())
            return false;
    // A run that is itself a word said again is that word said again.
    for (qsizetype p = 1; p < n; ++p)
        if (n % p == 0 && sameCopies(s, d, p, n / p))
            return false;
    // Said again at a clause's start, or broken off before its content (to
    // the, to the shop): a restart. Otherwise it may end one clause and
    // begin the next.
    const QString& last = s.lower(d + n - 1);
    return clauseStart || functionWords().contains(last) || last == QLatin1String("not");
}

// Whether the n words from d are said again right after, with nothing
// between the copies that would keep them apart.
bool joinsCopy(const Said& s, qsizetype d, qsizetype n)
{
    if (!s.sameWords(d, d + n, n))
        return false;
    for (qsizetype k = d; k < d + 2 * n; ++k)
        if (s.quoted[size_t(k)] ||
            (k > d && (holds(s.gap(k), sentenceMark) || holds(s.gap(k), quoteOrBracketMark))))
            return false;
    return true;
}

} // namespace

std::optional<Chain> chainAt(const Said& s, qsizetype d)
{
    for (qsizetype n = 4; n >= 1; --n) {
        if (joinsCopy(s, d - n, n))
            continue; // not its first copy
        // Copies are counted only as far as they join: past a sentence's
        // end a new count starts, so a line of many short sentences is read
        // once.
        qsizetype copies = 1;
        while (joinsCopy(s, d + (copies - 1) * n, n))
            ++copies;
        if (copies >= 2 && stumble(s, d, n, copies))
            return Chain{d, n, copies};
    }
    return std::nullopt;
}

bool hesitantDouble(const Said& s, qsizetype k)
{
    if (k < 1 || k + 1 >= s.size() || s.lower(k - 1) != s.lower(k + 1) || s.quoted[size_t(k - 1)] ||
        s.quoted[size_t(k + 1)] || !mayDouble(s, k - 1, 1) || s.name[size_t(k + 1)])
        return false;
    return soft(s.gap(k)) && soft(s.gap(k + 1));
}

// ---------------------------------------------------------------------------
// Habits (full).
namespace {

const QSet<QString>& objectWords()
{
    static const QSet<QString> s{"you", "him", "her", "them", "me", "us", "it", "yourself", "himself",
                                 "herself", "themselves", "myself", "ourselves"};
    return s;
}

// Words before which "kind of" names a kindness or a kind, not a hedge:
// "kind of Anna", "kind of the", "kind of everyone", "kind of heart".
const QSet<QString>& noHedgeBefore()
{
    static const QSet<QString> s{"the", "everyone", "everybody", "heart", "of"};
    return s;
}

// Whether the habit phrase at word k is set off as an aside: an opener
// ("You know, I think"), or between commas ("she was, like, calm"), or a
// comma before it and the sentence's end after ("a long story, you know.").
bool setOff(const Said& s, qsizetype k, qsizetype end)
{
    const QStringView before = s.gap(k), after = s.gap(end);
    const bool opens = k == 0 || holds(before, sentenceMark);
    const bool closes = end == s.size() || holds(after, sentenceMark);
    return (opens && holds(after, pauseMark)) || (holds(before, pauseMark) && (holds(after, pauseMark) || closes));
}

bool twoWordHabitAt(const Said& s, qsizetype o, const QStringList& habit)
{
    return o + 1 < s.size() && s.lower(o) == habit[0] && s.lower(o + 1) == habit[1];
}

} // namespace

HabitIndex::HabitIndex(const Said& s)
{
    for (const QStringList& habit : habits()) {
        if (habit.size() != 2 || habit[1] == QLatin1String("of"))
            continue;
        int count = 0;
        for (qsizetype o = 0; o + 1 < s.size(); ++o)
            if (twoWordHabitAt(s, o, habit) && !setOff(s, o, o + 2))
                ++count;
        counts.emplace_back(habit, count);
    }
}

int HabitIndex::asWords(const QStringList& habit) const
{
    for (const auto& [phrase, count] : counts)
        if (phrase == habit)
            return count;
    return 0;
}

// Whether the habit phrase stands at word k as a habit. "I mean it", "It
// looks like rain", "What kind of car", "It's kind of you", "kind of
// Anna", "like, 5 people" (about five), a tag question ("It's fine, you
// know?") and "If you know, you know." keep their words.
bool habitAt(const Said& s, qsizetype k, const QStringList& habit, const HabitIndex* index)
{
    const qsizetype end = k + habit.size();
    if (end > s.size())
        return false;
    for (qsizetype i = 0; i < habit.size(); ++i)
        if (s.lower(k + i) != habit[i] || s.quoted[size_t(k + i)] || (i > 0 && !plain(s.gap(k + i))))
            return false;
    if (s.gap(end).contains(u'?'))
        return false;
    const bool hedge = habit.size() == 2 && habit[1] == QLatin1String("of");
    if (hedge && (end == s.size() || objectWords().contains(s.lower(end)) || noHedgeBefore().contains(s.lower(end)) ||
                  s.name[size_t(end)]))
        return false;
    if (habit.size() == 1 && habit[0] == QLatin1String("like") && end < s.size() && numeric(s.lower(end)))
        return false;
    if (!setOff(s, k, end) && !(hedge && k > 0 && hedgesAfter(s.lower(k - 1)) && plain(s.gap(k))))
        return false;
    // The same words elsewhere in the line as words of their own: a play on
    // them ("If you know, you know.").
    if (!hedge && habit.size() == 2) {
        if (index)
            return index->asWords(habit) == 0;
        return HabitIndex(s).asWords(habit) == 0;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Corrections. A wrong start goes only where the words after a correction
// phrase replace it by a different value of the same kind ("four, no wait,
// five", "to Rowan, sorry, to Eliot") and then go on with the sentence the
// wrong start began. Identical words are no correction ("Monday, sorry,
// Monday is a holiday"), nor is a new subject and verb ("Anna, sorry, Ben
// called Anna") or an addition ("Paris, actually, London too"): the phrase
// is then an apology or an aside, and stays.
namespace {

// Single words of the correction phrases: a wrong start holding one is no
// wrong start ("I'm sorry, sorry, I'm late").
const QSet<QString>& correctionWords()
{
    static const QSet<QString> s{"wait", "sorry", "mean", "meant", "actually", "rather", "scratch"};
    return s;
}

// Correction phrases that mean nothing else: "no wait", "make that",
// "scratch that". The others correct only when set off on both sides, or
// when the replacement after them is closed by a comma ("Jon, I mean John,
// to call me").
bool onlyCorrects(const QStringList& phrase)
{
    return phrase.size() == 2 && phrase != QStringList{"i", "mean"} && phrase != QStringList{"i", "meant"};
}

// Kinds of values that replace one another: "red, sorry, blue", "left, I
// mean, right", "Monday, no wait, Tuesday", "him, sorry, her". A subject
// does not replace an object (him, sorry, he: a new clause).
const QList<QSet<QString>>& kinds()
{
    static const QList<QSet<QString>> k{
        {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday", "weekend"},
        {"january", "february", "march", "april", "may", "june", "july", "august", "september", "october",
         "november", "december"},
        {"today", "tonight", "tomorrow", "yesterday"},
        {"morning", "afternoon", "evening", "night", "noon", "midnight", "lunch", "dinner", "breakfast"},
        {"red", "blue", "green", "yellow", "black", "white", "orange", "purple", "pink", "brown", "grey", "gray",
         "silver", "gold"},
        {"left", "right", "up", "down", "north", "south", "east", "west", "forward", "backward", "upstairs",
         "downstairs", "above", "below", "before", "after", "inside", "outside"},
        {"he", "she", "they", "we", "i", "you"},
        {"him", "her", "them", "us", "me", "you"},
        {"his", "her", "their", "our", "my", "your"},
        {"it", "this", "that", "these", "those", "the", "a", "an"},
        {"mg", "g", "kg", "ml", "l", "cm", "mm", "m", "km", "lb", "lbs", "oz", "percent", "dollars", "euros",
         "pounds", "seconds", "minutes", "hours", "days", "weeks", "months", "years", "am", "pm", "grams",
         "kilograms", "kilos", "litres", "liters", "millilitres", "milliliters", "metres", "meters", "miles",
         "inches", "feet", "yards", "centimetres", "centimeters", "millimetres", "millimeters", "kilometres",
         "kilometers", "degrees", "celsius", "fahrenheit", "cups", "teaspoons", "tablespoons", "ounces"},
        {"small", "medium", "large", "big", "short", "tall", "long"},
        {"first", "second", "third", "fourth", "fifth", "last", "next"},
    };
    return k;
}

bool inKind(const Said& s, qsizetype a, qsizetype b)
{
    const QString& x = s.lower(a);
    const QString& y = s.lower(b);
    if (x == y)
        return false;
    if ((numeric(x) && numeric(y)) || (s.name[size_t(a)] && s.name[size_t(b)]))
        return true;
    return std::any_of(kinds().begin(), kinds().end(), [&](const QSet<QString>& k) { return k.contains(x) && k.contains(y); });
}

// The same words but for one, which is a different value of the same kind
// ("to Rowan" / "to Eliot", "2.5 mg" / "2.5 ml", "6 a.m." / "7 a.m.").
bool replacedInKind(const Said& s, qsizetype from, qsizetype to, qsizetype by)
{
    const qsizetype n = to - from;
    if (by + n > s.size())
        return false;
    qsizetype differ = -1;
    for (qsizetype k = 0; k < n; ++k) {
        if (s.lower(from + k) == s.lower(by + k))
            continue;
        if (differ >= 0)
            return false;
        differ = k;
    }
    if (differ < 0)
        return false;
    for (qsizetype k = from; k < to; ++k)
        if (correctionWords().contains(s.lower(k)))
            return false;
    return inKind(s, from + differ, by + differ);
}

// Words that add to what came before rather than replace it.
const QSet<QString>& additions()
{
    static const QSet<QString> s{"too", "also", "as", "either", "again", "instead", "and"};
    return s;
}

const QSet<QString>& clauseJoiners()
{
    static const QSet<QString> s{"and", "but", "or", "so", "because", "when", "if", "that", "while", "then"};
    return s;
}

// Whether the words after the replacement of the n words from p (the
// replacement ends at word r + n) go on with the sentence the wrong start
// began: not a new subject and verb, not an addition.
bool continues(const Said& s, qsizetype p, qsizetype r, qsizetype n)
{
    const qsizetype after = r + n;
    if (after >= s.size() || holds(s.gap(after), sentenceMark))
        return true;
    const QString& next = s.lower(after);
    if (additions().contains(next))
        return false;
    const bool subjectSlot = s.opens[size_t(p)] || (p > 0 && clauseJoiners().contains(s.lower(p - 1)));
    if (!subjectSlot && startsClause(next))
        return false;
    // The words before the wrong start said again: the sentence starts over
    // as a new one ("I called Anna, sorry, Ben called Anna").
    if (p > 0 && next == s.lower(p - 1) && !functionWords().contains(next))
        return false;
    return true;
}

// A full stop that belongs to a one-letter abbreviation (a.m., p.m., e.g.)
// rather than ending a sentence.
bool abbreviationDot(const Said& s, qsizetype k)
{
    return k >= 2 && s.gap(k).startsWith(u'.') && s.word(k - 1).size() == 1 && s.gap(k - 1) == u".";
}

// The marks after word k-1 may go with a correction: soft ones, past an
// abbreviation's full stop.
bool softBefore(const Said& s, qsizetype k)
{
    return soft(s.gap(k)) || (abbreviationDot(s, k) && soft(s.gap(k).mid(1)));
}

} // namespace

std::vector<WrongStart> wrongStarts(const Said& s)
{
    std::vector<WrongStart> out;
    const qsizetype n = s.size();
    for (const QStringList& phrase : corrections()) {
        for (qsizetype q = 1; q + phrase.size() < n; ++q) {
            const qsizetype r = q + phrase.size();
            bool found = true;
            for (qsizetype i = 0; i < phrase.size() && found; ++i)
                found = s.lower(q + i) == phrase[i] && !s.quoted[size_t(q + i)] && (i == 0 || plain(s.gap(q + i)));
            if (!found || !holds(s.gap(q), setOffMark) || !softBefore(s, q) || s.quoted[size_t(r)])
                continue;
            // "no" alone corrects only between commas: "Meet at 2, no, 3
            // pm", not "Patient has, no, fever" (which has no value in kind).
            const bool setOffAfter = holds(s.gap(r), setOffMark) && soft(s.gap(r));
            const bool closedAfter = !onlyCorrects(phrase) && !setOffAfter && plain(s.gap(r));
            if (!onlyCorrects(phrase) && !setOffAfter && !closedAfter)
                continue;
            for (qsizetype len = 1; len <= 3 && q - len >= 0; ++len) {
                const qsizetype p = q - len;
                // the marks inside the wrong start are those inside the
                // replacement: "6 a.m." / "7 a.m."
                if (len > 1 && !plain(s.gap(p + 1)) && s.gap(p + 1) != u".")
                    break;
                bool marksMatch = true;
                for (qsizetype k = 1; k < len && marksMatch; ++k)
                    marksMatch = r + k < n && s.gap(p + k) == s.gap(r + k);
                if (!marksMatch)
                    continue;
                if (s.quoted[size_t(p)] || MeaningWords::isNegation(s.lower(p)))
                    break;
                if (closedAfter && !(r + len < n && commaGap(s.gap(r + len))))
                    continue;
                if (!replacedInKind(s, p, q, r) || !continues(s, p, r, len))
                    continue;
                out.push_back({p, r, closedAfter ? r + len : -1});
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The fixed rules.
namespace {

// The words of a swept line, and whether each stands as a sound.
QString sweepWords(const QString& line, Level level, const QString& language)
{
    const SoundLine said(line, language);
    const QStringList& words = said.words;
    const SoundContext& context = said.context;
    QStringList out;
    std::vector<qsizetype> from; // the line's word each output word is
    bool capital = false;
    QString carried; // the ¿ or ¡ a leading sound stood behind
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        qsizetype open = 0;
        while (open < word.size() && (word.at(open) == QChar(0xBF) || word.at(open) == QChar(0xA1)))
            ++open;
        const QString key = ActionWords::letters(word.mid(open).toLower());
        if (standsAsSound(context, i, open, key)) {
            if ((i == 0 || endsSentence(words[i - 1])) && word.at(open).isUpper())
                capital = true;
            carried += word.left(open);
            const QString rest = word.mid(open + key.size());
            const QString next = i + 1 < words.size() ? words[i + 1] : QString();
            // A word said on both sides of the sound: "the, uh, the store"
            // (standard and full).
            if (level != Level::light && !out.isEmpty() && from.back() == i - 1 && !next.isEmpty() &&
                !endsSentence(out.last()) && repeatForm(out.last()) == repeatForm(next) &&
                !context.quoted[size_t(i + 1)] && !repeatForm(next).isEmpty()) {
                const Said pair(out.last() + u' ' + word + u' ' + next);
                if (pair.size() == 3 && hesitantDouble(pair, 1)) {
                    const qsizetype copy = from.back();
                    if ((copy == 0 || endsSentence(words[copy - 1])) && startsUpperLetter(out.last()))
                        capital = true;
                    out.removeLast();
                    from.pop_back();
                    continue;
                }
            }
            if (!out.isEmpty()) {
                QString& last = out.last();
                // The commas around the sound go, but for one that keeps
                // two words apart: "Let's eat, kids", "eggs, milk, bread".
                const bool keepComma = last.endsWith(u',') && rest.startsWith(u',') &&
                                       commaCarries(repeatForm(last), repeatForm(next),
                                                    endsSentence(next) || next.endsWith(u',') ||
                                                        i + 2 >= words.size() ||
                                                        (out.size() > 1 && out[out.size() - 2].endsWith(u',')));
                if (last.endsWith(u',') && !keepComma)
                    last.chop(1);
                const bool meaningful = std::any_of(rest.begin(), rest.end(), [](QChar c) { return c != u','; });
                if (meaningful && !endsSentence(last))
                    last += rest;
                else if (meaningful) // an aside closes even after a full stop
                    for (const QChar c : rest)
                        if (c == u')' || c == u']')
                            last += c;
            }
            continue;
        }
        const QString kept = carried + word;
        carried.clear();
        out << (capital ? capitalLetter(kept) : kept);
        from.push_back(i);
        capital = false;
    }
    return out.join(u' ');
}

} // namespace

QString sweepFor(const QString& line, Level level, const QString& language)
{
    return sweepWords(line, level, language);
}

QString rulesFor(const QString& trimmed, Level level, const QString& language)
{
    const QString swept = sweepFor(trimmed, level, language);
    if (level == Level::light || swept.isEmpty())
        return swept;
    return dropRepeats(level == Level::full ? dropOpener(swept) : swept);
}

} // namespace Polish::detail

namespace Polish {

using namespace detail;

QString sweep(const QString& line)
{
    return sweepFor(line, Level::light, {});
}

QString dropOpener(const QString& line)
{
    const QString lower = line.toLower();
    for (const QString& opener : openerPhrases()) {
        if (!lower.startsWith(opener + u' '))
            continue;
        // only where it stands as a habit: not "Like, 5 people came"
        const QStringList habit = opener.chopped(1).split(u' ');
        if (habitAt(Said(line), 0, habit))
            return capitalLetter(line.mid(opener.size() + 1));
        return line;
    }
    return line;
}

QString dropRepeats(const QString& line)
{
    const Said said(line);
    QString out;
    qsizetype copied = 0; // the line's text up to here is in out
    for (qsizetype d = 0; d < said.size();) {
        const std::optional<Chain> chain = chainAt(said, d);
        if (!chain) {
            ++d;
            continue;
        }
        // Every copy but the last goes, with the marks after it.
        const qsizetype kept = d + (chain->copies - 1) * chain->n;
        out += QStringView(line).mid(copied, said.words[size_t(d)].start - copied);
        copied = said.words[size_t(kept)].start;
        // The copy that stays opens the sentence the first one opened.
        const QStringView first = said.word(d), stays = said.word(kept);
        if (said.opens[size_t(d)] && first.front().isUpper() && !stays.front().isUpper()) {
            out += ActionWords::capitalFirst(stays.toString());
            copied = said.words[size_t(kept)].end;
        }
        d = kept;
    }
    if (copied == 0)
        return line;
    out += QStringView(line).mid(copied);
    return accept(out, line, Level::standard) ? out : line;
}

} // namespace Polish
