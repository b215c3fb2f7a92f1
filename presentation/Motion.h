// Motion: whether the desktop asks programs to reduce motion. Animations
// that honour it (the bird's gestures and turns, the stage's acts) ask here.
//
// On this desktop the wish is GNOME's "enable-animations" switched off, read
// through the XDG settings portal once, on first use; a desktop that does
// not say counts as not reducing motion.
#pragma once

#include "platform/Scheduler.h"

#include <functional>
#include <optional>

namespace Motion {

// An animation's frame timer: every 1/30 second on the main thread, step
// gets the time since the last frame, capped at 0.1 second.
platform::TimerPtr frames(std::function<void(double dt)> step);

bool reduced();
// Overrides the desktop's answer (tests); nothing restores it.
void setReducedForTesting(std::optional<bool> reduced);

} // namespace Motion
