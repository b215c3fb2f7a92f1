// Nudges: at most one tip a day that teaches a feature the user has not yet
// seen, shown as a notice card with a button that leads to it, picked from
// the number of dictations counted so far: from the third on, how to correct
// by voice; from the twelfth on, for users without personal phrases, how to
// type their e-mail by voice. Each tip is shown once in the life of the
// user's preferences (UserDefaults); one held back while the program is busy
// is offered again after the next dictation. Main thread only.
#pragma once

#include "presentation/kit/NoticeCard.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace Nudges {

struct Hooks {
    std::function<void()> showCommands; // opens the command reference
    std::function<void()> showPersonal; // opens the settings on personal phrases
    std::function<bool()> isBusy;       // a take, a recording or a session is running
};

// Set once by the application object at launch; without them tips still
// show and their buttons do nothing.
inline std::optional<Hooks> hooks;

// Counts a dictation and may offer a tip 2.5 seconds later.
void afterDictation(bool hasPersonalCommands);

struct Tip {
    QString key; // "commands" or "personal"
    NoticeCard::Content content;
};
Tip commandsTip();
Tip personalTip();

// Whether "pellix.nudge.last" falls on today's local date at `now`.
bool shownToday(const QDateTime& now);

inline constexpr double kDelay = 2.5;
inline constexpr double kStay = 14;

} // namespace Nudges
