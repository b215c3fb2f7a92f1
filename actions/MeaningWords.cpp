#include "actions/MeaningWords.h"

#include <QSet>

namespace MeaningWords {

bool isNegation(const QString& lower)
{
    static const QSet<QString> words{
        // English, with the contractions as dictation writes them without
        // their apostrophe
        "not", "no", "never", "nothing", "nobody", "none", "nowhere", "neither", "nor", "without", "cannot", "nope",
        "nah", "hardly", "barely", "scarcely", "seldom", "rarely", "dont", "doesnt", "didnt", "cant", "wont",
        "isnt", "arent", "wasnt", "werent", "shouldnt", "wouldnt", "couldnt", "havent", "hasnt", "hadnt", "aint",
        "mustnt", "neednt", "shant", "mightnt",
        // German
        "nicht", "kein", "keine", "keinen", "keinem", "keiner", "keines", "nie", "niemals", "nichts", "niemand",
        "nirgends", "weder",
        // French
        "ne", "pas", "non", "jamais", "rien", "aucun", "aucune", "personne", "ni", "gu\u00e8re",
        // Spanish, Italian, Portuguese
        "nunca", "nada", "nadie", "ning\u00fan", "ninguna", "ninguno", "jam\u00e1s", "tampoco", "mai", "niente",
        "nulla", "nessuno", "nessuna", "n\u00e9", "n\u00e3o", "ningu\u00e9m", "nenhum", "nenhuma", "nem",
        // Dutch, Scandinavian, Polish, Czech, Russian, Turkish
        "niet", "geen", "nooit", "niets", "niemand", "inte", "ej", "ingen", "inget", "aldrig", "ikke", "ingenting",
        "intet", "nigdy", "nic", "nikt", "\u043d\u0435", "\u043d\u0435\u0442", "\u043d\u0438",
        "\u043d\u0438\u043a\u043e\u0433\u0434\u0430", "\u043d\u0438\u0447\u0435\u0433\u043e",
        "\u043d\u0438\u043a\u0442\u043e", "de\u011fil", "yok"};
    // don't, can't, n'est, n'ai
    return words.contains(lower) || lower.endsWith(QLatin1String("n't")) ||
           (lower.startsWith(QLatin1String("n'")) && lower.size() > 2);
}

bool holdsDigit(const QString& word)
{
    for (const QChar c : word)
        if (c.isDigit())
            return true;
    return false;
}

bool isNumberWord(const QString& lower)
{
    static const QSet<QString> words{"zero",    "one",      "two",      "three",   "four",     "five",
                                     "six",     "seven",    "eight",    "nine",    "ten",      "eleven",
                                     "twelve",  "thirteen", "fourteen", "fifteen", "sixteen",  "seventeen",
                                     "eighteen", "nineteen", "twenty",  "thirty",  "forty",    "fifty",
                                     "sixty",   "seventy",  "eighty",   "ninety",  "hundred",  "thousand",
                                     "million", "half",     "quarter",  "o'clock", "first",    "second",
                                     "third",   "fourth",   "fifth"};
    return words.contains(lower);
}

bool namesTime(const QString& word)
{
    static const QSet<QString> days{
        "today",     "tonight",   "tomorrow", "yesterday", "monday", "tuesday", "wednesday", "thursday",
        "friday",    "saturday",  "sunday",   "morning",   "afternoon", "evening", "night",  "noon",
        "midnight",  "weekend",   "am",       "pm",        "a.m",    "p.m",     "minute",    "minutes",
        "hour",      "hours",     "day",      "days",      "week",   "weeks",   "month",     "months",
        "year",      "years",     "weekday",  "weekdays",  "fortnight"};
    static const QSet<QString> months{"January", "February", "March",  "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
    const QString lower = word.toLower();
    return holdsDigit(word) || isNumberWord(lower) || days.contains(lower) || months.contains(word);
}

} // namespace MeaningWords
