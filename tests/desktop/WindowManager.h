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

// Whether a window manager announces itself on the root window.
inline bool windowManagerRuns()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &after, &data)
            == Success
        && count == 1;
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    return found;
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
