// SessionSafety: why a take ends. Anything but `pressed` means the desktop
// session stopped being the user's (sleep, screen lock, user switch), and the
// take's words are then kept out of the focused field.
#pragma once

#include "platform/SessionWatch.h"

namespace SessionSafety {

enum class TakeEnd { pressed, screenLocked, sleep, userSwitched };

// The take end for what the session watch reported.
constexpr TakeEnd takeEnd(platform::SessionEvent event)
{
    switch (event) {
    case platform::SessionEvent::sleep:
        return TakeEnd::sleep;
    case platform::SessionEvent::screenLocked:
        return TakeEnd::screenLocked;
    case platform::SessionEvent::userSwitched:
        return TakeEnd::userSwitched;
    }
    return TakeEnd::pressed;
}

} // namespace SessionSafety
