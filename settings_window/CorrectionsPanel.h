// CorrectionsPanel: the Corrections panel without widgets: the word list
// that primes the transcriber (read from and written to the one `vocabulary`
// text), the count line under it, and the four pause menus with the option
// each stored value selects.
#pragma once

#include "foundation/Settings.h"

#include <QList>
#include <QString>
#include <QStringList>


namespace CorrectionsPanel {

// The transcriber reads this many words of the list.
inline constexpr int kUsedWords = 150;

// The words of a `vocabulary` text: split at commas and every kind of line
// break, each trimmed of spaces and tabs, empty pieces dropped.
QStringList words(const QString& vocabulary);
// The list as stored: the words joined with ", ".
QString joined(const QStringList& words);
// The list after adding a typed word: trimmed, moved to the front, an entry
// equal but for case kept in its stored spelling. Unchanged for blank text.
QStringList withWord(const QStringList& words, const QString& typed);
// The list without every exact copy of the word.
QStringList withoutWord(const QStringList& words, const QString& word);
// The line under the chips for a number of words.
QString countLine(int count);

struct PauseOption {
    QString label;
    QString value; // as the menu stores it
};
struct PauseRow {
    QString title;
    QString help;
    QList<PauseOption> options;
    double fallback;                          // stored when a value cannot be read
    double Settings::Voice::*setting;         // the setting the row edits
    bool closest;                             // the selection is the nearest option
};
const QList<PauseRow>& pauseRows();

// The menu's selection for the setting's value: the nearest option (ties to
// the earlier one) for the sentence pause, else the value cut to a whole
// number in decimal, which may name no option.
QString selection(const PauseRow& row, const Settings& settings);
// Stores a picked value text, the row's fallback when it is no number.
void pick(const PauseRow& row, Settings& settings, const QString& value);

} // namespace CorrectionsPanel
