// SessionSafety: why a take ended. Anything but `pressed` means the desktop
// went away under the user (screen locked, sleep, another user switched in),
// so the words of a single take are kept and copied instead of typed.
#pragma once

namespace SessionSafety {

enum class TakeEnd { pressed, screenLocked, sleep, userSwitched };

} // namespace SessionSafety
