// SettingsLinks: opens the settings page behind one of the program's
// settings addresses (the microphone and accessibility privacy pages, and
// software updates) in the desktop's own settings program, or a web address
// in the browser.
//
// Programs are started directly, never through a shell. An address with no
// known page on this desktop opens nothing.
#pragma once

#include <QString>

namespace platform {

// True when something was started for the address.
bool openSettingsPage(const QString& address);
// True when openSettingsPage would have something to start for the address:
// a web address, or a settings program on the PATH that has the page.
bool hasSettingsPage(const QString& address);

} // namespace platform
