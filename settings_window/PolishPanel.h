// PolishPanel: the Polished text panel without widgets: the texts of each
// level, the notice for each reason polishing cannot run, the pane a notice
// button opens, and what the try box says about a polished line.
//
// Without its downloaded model ("switchOn") the panel shows what is needed
// and the row that downloads it; with the model it shows the switch and the
// try box.
#pragma once

#include "actions/Polish.h"

#include <QString>

#include <optional>

namespace PolishPanel {

struct LevelTexts {
    QString help;
    QString before; // "You say"
    QString after;  // "It types"
};
// By stored value; anything but "light" and "full" reads as standard.
LevelTexts levelTexts(const QString& level);
// The menu's selection: "standard" for an unknown value.
QString shownLevel(const QString& level);

struct LockNotice {
    QString title;
    QString body;
    std::optional<QString> button;
};
LockNotice notice(Polish::Lock lock);

// Whether polishing can run on this computer, now or once the notice is
// acted on (the model downloaded, or checked): only then does the panel offer
// the level, its example and the closing note. None is "runs now".
bool canRun(const std::optional<Polish::Lock>& lock);

// The settings page a notice button opens for a lock, or none.
std::optional<QString> fixAddress(const std::optional<Polish::Lock>& lock);
QString intelligenceAddress();
QString softwareUpdateAddress();

// What the try box says once `polished` came back for `text`; ranOutOfTime:
// the model was asked and gave no answer in time.
QString tryOutcome(const QString& text, const QString& polished, bool ranOutOfTime = false);

} // namespace PolishPanel
