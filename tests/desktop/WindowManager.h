// A window manager for the desktop tests that need one (focus on click,
// minimising, _NET_CLOSE_WINDOW): openbox on the test's private display.
// Include it last: Xlib's macros clash with Qt's headers.
#pragma once

#include "Eventually.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testing_desktop {

// The window a window manager announces on `window`, or 0.
inline Window supportingWindow(Display* dpy, Window window)
{
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(dpy, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
        && count == 1 && data)
        found = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return found;
}

// Whether a window manager runs: the root window names its check window,
// and that window names itself (a window manager that ended leaves the
// root's property behind, naming a window that is gone).
inline bool windowManagerRuns()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Window announced = supportingWindow(dpy, DefaultRootWindow(dpy));
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool alive = announced != 0 && supportingWindow(dpy, announced) == announced;
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return alive;
}

// Starts openbox in process and waits until it manages the display.
// dataDirs: where it finds its theme (the system's data folders).
inline void startOpenbox(QProcess& openbox, const QString& dataDirs)
{
    const QString program = QStandardPaths::findExecutable("openbox");
    ASSERT_FALSE(program.isEmpty()) << "openbox is not installed (scripts/setup installs it)";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_DIRS", dataDirs.isEmpty() ? "/usr/local/share:/usr/share" : dataDirs);
    openbox.setProcessEnvironment(environment);
    openbox.setProcessChannelMode(QProcess::MergedChannels);
    openbox.start(program, {"--sm-disable"});
    ASSERT_TRUE(eventually([] { return windowManagerRuns(); }));
    QTest::qWait(300); // let it finish starting
    ASSERT_EQ(openbox.state(), QProcess::Running) << openbox.readAll().toStdString();
}

inline void stopOpenbox(QProcess& openbox)
{
    if (openbox.state() != QProcess::NotRunning) {
        openbox.terminate();
        openbox.waitForFinished(3000);
    }
}

} // namespace testing_desktop
