// PolishPanel: the Polished text panel without widgets: the texts of each
// level, the notice for each reason polishing cannot run, the pane a notice
// button opens, and what the try box says about a polished line.
//
// The rules polish without the model, so the switch, the level and the try
// box are always there. Without the model the panel says what is missing and
// what the rules alone do, the level's "It types" is what they give, and the
// row that downloads the model is beside the notice when it can be fetched.
#pragma once

#include "actions/Polish.h"

#include <QString>

#include <optional>

namespace PolishPanel {

struct LevelTexts {
    QString help;
    QString before;    // "You say"
    QString after;     // "It types"
    QString withModel; // what the model would add, when it cannot run; else empty
};
// By stored value; anything but "light" and "full" reads as standard.
// Without the model, "It types" is what the rules alone make of the example.
LevelTexts levelTexts(const QString& level, bool modelRuns = true);
// The menu's selection: "standard" for an unknown value.
QString shownLevel(const QString& level);

struct LockNotice {
    QString title;
    QString body;
    std::optional<QString> button;
};
LockNotice notice(Polish::Lock lock);

// The switch's help line, with the model running or not.
QString switchHelp(bool modelRuns);

// The settings page a notice button opens for a lock, or none.
std::optional<QString> fixAddress(const std::optional<Polish::Lock>& lock);
QString intelligenceAddress();
QString softwareUpdateAddress();

// The notice when the language model's file failed its check.
LockNotice damagedNotice();
// The notice when the model, as measured here, cannot answer a 30-word
// line within a line's limit; none when it can or was not measured.
std::optional<LockNotice> slowNotice(std::optional<double> lineSeconds);

// What the try box says once `polished` came back for `text`; ranOutOfTime:
// the model was asked and gave no answer in time.
QString tryOutcome(const QString& text, const QString& polished, bool ranOutOfTime = false);

} // namespace PolishPanel
