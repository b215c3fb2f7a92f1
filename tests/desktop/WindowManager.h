// The window manager of a desktop test's display. run-under-xvfb.sh starts
// openbox for every run; a test that has to end it, or to see the display
// without one, takes it over with an openbox of its own (openbox --replace)
// and gives the display one back when it is done, for the tests that follow.
// Include it last: Xlib's macros clash with Qt's headers.
#pragma once

#include "Eventually.h"

#include <QProcess>
#include <QRect>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testing_desktop {

// The window that holds the window manager's selection of screen 0, or 0
// when no window manager runs (the selection goes when its owner ends).
inline unsigned long windowManagerWindow()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 0;
    const Window owner = XGetSelectionOwner(dpy, XInternAtom(dpy, "WM_S0", False));
    XCloseDisplay(dpy);
    return owner;
}

inline bool windowManagerRuns()
{
    return windowManagerWindow() != 0;
}

// The live window the window manager names on the root window as its own
// (_NET_SUPPORTING_WM_CHECK), or 0: a window manager sets it once it has
// taken over the display.
inline unsigned long windowManagerCheck()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 0;
    unsigned long out = 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1 && format == 32)
        out = reinterpret_cast<unsigned long*>(data)[0];
    if (data)
        XFree(data);
    XWindowAttributes attributes;
    if (out != 0) {
        // A window manager that has gone leaves the property behind.
        XSync(dpy, False);
        const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!XGetWindowAttributes(dpy, out, &attributes))
            out = 0;
        XSync(dpy, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(dpy);
    return out;
}

// Whether a window manager has taken over the display: it redirects the
// root window's children, and the program of its predecessor (the client
// that made the window given) has gone from the display. Until then a window
// mapped meanwhile may be asked of the one leaving, and never be shown.
inline bool windowManagerTookOver(unsigned long predecessor = 0)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    XWindowAttributes root;
    bool tookOver = XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root)
                    && (root.all_event_masks & SubstructureRedirectMask);
    if (tookOver && predecessor != 0) {
        // The X server gives each client its own range of ids.
        constexpr unsigned long kClientIds = 0x1FFFFF;
        Window rootWindow = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &rootWindow, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && tookOver; ++i)
                tookOver = (children[i] & ~kClientIds) != (predecessor & ~kClientIds);
            if (children)
                XFree(children);
        }
    }
    XCloseDisplay(dpy);
    return tookOver;
}

// Whether the window manager frames new windows now: one of our own is
// mapped (again each half second, since a request made while it still
// starts may be lost) until it is framed, and then destroyed. A window
// manager that has just taken over may not show a window mapped at once.
inline bool windowManagerFramesNewWindows()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    bool framed = false;
    for (int round = 0; round < 60 && !framed; ++round) {
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        for (int i = 0; i < 20 && !framed; ++i) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(dpy, probe, &root, &parent, &children, &count))
                framed = parent != root;
            if (children)
                XFree(children);
            if (!framed)
                usleep(25000);
        }
    }
    XDestroyWindow(dpy, probe);
    XCloseDisplay(dpy);
    return framed;
}

// Where the X server has a window, frame included: the window manager's
// frame around it when it has one (the ancestor just below the root).
inline QRect serverFrame(unsigned long window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return {};
    Window w = window;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        w = parent;
    }
    XWindowAttributes a;
    QRect frame;
    if (XGetWindowAttributes(dpy, w, &a))
        frame = QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
    XCloseDisplay(dpy);
    return frame;
}

// Starts an openbox of the test's own in place of the one that manages the
// display (if any) and waits until it has taken over.
// dataDirs: where it finds its theme (the system's data folders).
inline QProcessEnvironment openboxEnvironment(const QString& dataDirs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_DIRS", dataDirs.isEmpty() ? "/usr/local/share:/usr/share" : dataDirs);
    return environment;
}

inline void replaceOpenbox(QProcess& openbox, const QString& dataDirs = {})
{
    const QString program = QStandardPaths::findExecutable("openbox");
    ASSERT_FALSE(program.isEmpty()) << "openbox is not installed (scripts/setup installs it)";
    const unsigned long before = windowManagerWindow();
    const unsigned long beforeCheck = windowManagerCheck();
    openbox.setProcessEnvironment(openboxEnvironment(dataDirs));
    openbox.setProcessChannelMode(QProcess::MergedChannels);
    openbox.start(program, {"--sm-disable", "--replace"});
    // It has taken over once it names a check window of its own: until then
    // a window mapped meanwhile may be asked of the one leaving, and never
    // be shown.
    ASSERT_TRUE(eventually([&] {
        const unsigned long now = windowManagerWindow();
        const unsigned long check = windowManagerCheck();
        return now != 0 && now != before && check != 0 && check != beforeCheck && windowManagerTookOver(before);
    }));
    ASSERT_TRUE(windowManagerFramesNewWindows()) << "openbox does not frame new windows";
    ASSERT_EQ(openbox.state(), QProcess::Running) << openbox.readAll().toStdString();
}

// Ends the test's own openbox; the display is left without a window manager.
inline void stopOpenbox(QProcess& openbox)
{
    if (openbox.state() != QProcess::NotRunning) {
        openbox.terminate();
        openbox.waitForFinished(30000);
    }
}

// Gives the display a window manager again unless one runs, with its theme
// from the system's data folders. It lives as long as the display: it ends
// when the X server does.
inline void restoreWindowManager()
{
    if (windowManagerRuns())
        return;
    QProcess openbox;
    openbox.setProgram(QStringLiteral("openbox"));
    openbox.setArguments({QStringLiteral("--sm-disable")});
    openbox.setProcessEnvironment(openboxEnvironment({}));
    openbox.setStandardOutputFile(QProcess::nullDevice());
    openbox.setStandardErrorFile(QProcess::nullDevice());
    EXPECT_TRUE(openbox.startDetached());
    // Back once it names its check window: it has taken over the display then.
    EXPECT_TRUE(eventually([] { return windowManagerRuns() && windowManagerCheck() != 0 && windowManagerTookOver(); }))
        << "openbox did not come back";
    EXPECT_TRUE(windowManagerFramesNewWindows()) << "openbox does not frame new windows";
}

// The display without a window manager for as long as it lives.
class WithoutWindowManager {
public:
    WithoutWindowManager()
    {
        replaceOpenbox(openbox_);
        stopOpenbox(openbox_);
    }
    ~WithoutWindowManager() { restoreWindowManager(); }
    WithoutWindowManager(const WithoutWindowManager&) = delete;
    WithoutWindowManager& operator=(const WithoutWindowManager&) = delete;

private:
    QProcess openbox_;
};

} // namespace testing_desktop
