// SettingsLinks: opens the settings page behind one of the program's
// settings addresses (the microphone and accessibility privacy pages, and
// software updates) in the desktop's own settings program, or a web address
// in the browser.
//
// Programs are started directly, never through a shell. An address with no
// known page on this desktop opens nothing.
#pragma once

#include <QString>

class QUrl;

namespace platform {

// True when something was started for the address. A web address opens
// only where a browser is known (canOpenLink).
bool openSettingsPage(const QString& address);
// Whether this desktop has a program for an http, https or mailto link: the
// default handler of its scheme, the BROWSER variable or a web browser on
// the PATH for web links. Without one a link would open nothing visible.
bool canOpenLink(const QUrl& url);
// Opens an http, https or mailto link in that program; false when there is
// none or it could not be started.
bool openLink(const QUrl& url);
// True when openSettingsPage would have something to start for the address:
// a web address, or a settings program on the PATH that has the page.
bool hasSettingsPage(const QString& address);

} // namespace platform
