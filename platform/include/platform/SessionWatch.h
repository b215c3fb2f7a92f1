// SessionWatch: the moments when the desktop session stops being the user's:
// the machine goes to sleep, the screen locks, or another user's session
// takes the seat.
//
// Real backend, over D-Bus, each source optional (a missing bus or service
// just never reports):
// - sleep: logind's PrepareForSleep(true) on the system bus
//   (org.freedesktop.login1.Manager at /org/freedesktop/login1);
// - screen locked: the Lock signal of this process's logind session
//   (org.freedesktop.login1.Session; the session is $XDG_SESSION_ID, else
//   the session of this process's pid), and ActiveChanged(true) of the
//   screensaver (org.freedesktop.ScreenSaver and org.gnome.ScreenSaver on
//   the session bus);
// - user switched: the session's Active property turning false
//   (PropertiesChanged).
// Fake: FakeSessionWatch, whose report() a test calls.
//
// Threading: start() and stop() on the main thread; the handler runs on the
// main thread.
#pragma once

#include <QDBusConnection>

#include <functional>
#include <memory>

namespace platform {

enum class SessionEvent { sleep, screenLocked, userSwitched };

class SessionWatch {
public:
    using Handler = std::function<void(SessionEvent)>;
    virtual ~SessionWatch() = default;
    // Starts listening; a second start replaces the handler.
    virtual void start(Handler handler) = 0;
    virtual void stop() = 0;
};

// logind and the screensaver on the system and session buses.
std::unique_ptr<SessionWatch> logindSessionWatch();
// The same over given connections (tests stand a private bus in for the system bus).
std::unique_ptr<SessionWatch> logindSessionWatch(const QDBusConnection& system, const QDBusConnection& session);

} // namespace platform
