// Appearance: what the desktop says about light or dark and contrast.
//
// Read from the XDG settings portal (org.freedesktop.appearance
// "color-scheme" and "contrast") over the session D-Bus. Each field is empty
// when the desktop does not say. One blocking read with a short timeout;
// callers keep the result and read again when the desktop announces a change.
#pragma once

#include <functional>
#include <optional>

namespace platform {

struct DesktopLook {
    std::optional<bool> dark;         // the user prefers a dark (true) or light (false) look
    std::optional<bool> highContrast; // the user asks for more contrast
};

DesktopLook readDesktopLook();

// Whether the desktop asks for less motion: GNOME's "enable-animations"
// (org.gnome.desktop.interface) switched off; empty when it does not say.
std::optional<bool> readReduceMotion();

// Calls changed on the main thread whenever the desktop announces a new
// look; the subscription lasts for the process. Needs a QCoreApplication.
void watchDesktopLook(std::function<void()> changed);

} // namespace platform
