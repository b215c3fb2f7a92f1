// AppWindows: the top-level windows of running applications, and the polite
// ways to put them away: iconify (minimise, hide) and close.
//
// Linux: X11 with the EWMH and ICCCM conventions. Iconifying is the
// WM_CHANGE_STATE request to the window manager (XIconifyWindow); closing is
// _NET_CLOSE_WINDOW to the window manager, or the WM_DELETE_WINDOW client
// message when no EWMH window manager runs. Only windows that take
// WM_DELETE_WINDOW are ever closed, so the program can ask to save first and
// nothing is killed. Fake: FakeAppWindows.
//
// Threading: main thread only.
#pragma once

#include <QList>

namespace platform {

class AppWindows {
public:
    enum class Close {
        requested, // the request was sent; the program decides (it may ask to save)
        unsupported, // the window takes no polite close (it has no close button)
        failed, // the window is gone or the request could not be sent
    };

    virtual ~AppWindows() = default;
    // The process's top-level client windows that are mapped or iconified,
    // in stacking order from the bottom.
    virtual QList<quint64> windowsOf(qint64 pid) = 0;
    // False when the window is gone or no window manager runs to iconify it.
    virtual bool minimize(quint64 window) = 0;
    virtual Close close(quint64 window) = 0;

    // The real service of this desktop, made on first use; a test installs
    // its own with install() and restores with nullptr.
    static AppWindows& shared();
    // Returns the one it replaces, for the caller to put back.
    static AppWindows* install(AppWindows* windows);
};

} // namespace platform
