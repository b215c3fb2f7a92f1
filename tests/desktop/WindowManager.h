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
    openbox.setProcessEnvironment(openboxEnvironment(dataDirs));
    openbox.setProcessChannelMode(QProcess::MergedChannels);
    openbox.start(program, {"--sm-disable", "--replace"});
    ASSERT_TRUE(eventually([&] {
        const unsigned long now = windowManagerWindow();
        return now != 0 && now != before;
    }));
    QTest::qWait(300); // let it finish starting
    ASSERT_EQ(openbox.state(), QProcess::Running) << openbox.readAll().toStdString();
}

// Ends the test's own openbox; the display is left without a window manager.
inline void stopOpenbox(QProcess& openbox)
{
    if (openbox.state() != QProcess::NotRunning) {
        openbox.terminate();
        openbox.waitForFinished(3000);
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
    EXPECT_TRUE(eventually([] { return windowManagerRuns(); })) << "openbox did not come back";
    QTest::qWait(300);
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
