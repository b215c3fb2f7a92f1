// Words whose loss changes what a line says: negations, numbers, times and
// dates. Polishing and the model's reading of a request may leave words out,
// but never one of these. Each test takes one word, lower-cased, ’ as '.
#pragma once

#include <QString>

namespace MeaningWords {

// not, never, hardly, don't and dont, nicht, pas, jamais, nunca, niet, ...
bool isNegation(const QString& lower);

// A word holding a digit: 5, 2.5, 10:10, 192.168.1.1, 555-555-0100, 3pm.
bool holdsDigit(const QString& word);

// A number said as a word: one to twenty, the tens, hundred, half, ...
bool isNumberWord(const QString& lower);

// A word that names a time or a date: a digit, a number word, today,
// tonight, a weekday, a part of the day, a unit such as minutes or weeks.
// Month names count when written with a capital (May, not may); pass the
// word as written.
bool namesTime(const QString& word);

} // namespace MeaningWords
