// PhrasesPanel: the personal phrases of the Voice Actions panel without
// widgets: the live preview sentence, the checks a phrase passes before it
// is stored, the try example, how a row reads, and the edits of the phrase
// list in the settings record.
//
// The word Pellix in these sentences is the product's name whatever wake
// word the user has chosen: the texts teach the phrase, not the wake word.
#pragma once

#include "foundation/Settings.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace PhrasesPanel {

// Why a typed phrase cannot be stored.
struct CustomProblem {
    QString message;
    bool operator==(const CustomProblem&) const = default;
};

// The phrase as typed, trimmed, with a leading "Pellix" (any case) and the
// spaces, commas and full stops around the rest taken off.
QString cleanedPhrase(const QString& phrase);

// The status line under a phrase form while the user types.
QString customPreview(const std::optional<QString>& phrase, const std::optional<QString>& value);

// A new "text" phrase, or the first problem found. `replacing` is the stored
// phrase being edited (none when adding); that entry does not count as a
// duplicate of itself.
std::variant<Settings::CustomPhrase, CustomProblem> checkedCustom(const QList<Settings::CustomPhrase>& list,
                                                                  const QString& phrase, const QString& value,
                                                                  const std::optional<QString>& replacing);

// "We ship on Friday. Pellix, <phrase>." for a phrase's try box.
QString tryExample(const QString& phrase);

// The phrase with its first character lower-cased, unless it begins "I'm".
QString spokenForm(const QString& phrase);
// A row's title "“Pellix, sign off”" and help line "Types “…”".
QString rowTitle(const QString& phrase);
QString rowHelp(const QString& value);

// Whether the tab lists a phrase ("text" and "snippet" only).
bool listed(const Settings::CustomPhrase& phrase);

// The edits of the list; each leaves the other phrases alone.
void append(Settings& settings, const Settings::CustomPhrase& phrase);
// Switches the first entry with exactly this phrase; false when there is none.
bool setOn(Settings& settings, const QString& phrase, bool on);
// Puts `with` in place of the first entry with exactly the phrase `replaced`,
// keeping that entry's `off`; false when there is none.
bool replace(Settings& settings, const QString& replaced, Settings::CustomPhrase with);
// Removes every entry with exactly this phrase; how many went.
int remove(Settings& settings, const QString& phrase);

} // namespace PhrasesPanel
