// Taskbar presence on a real X server: a followed window is a normal window
// the taskbar lists, while the program's other windows stay tool windows.
#include "foundation/DockPresence.h"

#include "Eventually.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

// Last: Xlib's macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window's _NET_WM_WINDOW_TYPE as the window manager reads it.
QString windowType(QWidget& window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    QString name;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, Window(window.winId()), XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0, 16,
                           False, XA_ATOM, &type, &format, &count, &after, &data) == Success
        && data && count > 0) {
        char* atomName = XGetAtomName(display, reinterpret_cast<Atom*>(data)[0]);
        name = QString::fromLatin1(atomName);
        XFree(atomName);
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return name;
}

} // namespace

TEST(PresenceDesktop, FollowedWindowsAreNormalWindows)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    DockPresence::resetForTesting();

    QWidget pill(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    pill.resize(80, 30);
    pill.show();
    QWidget settings(nullptr, Qt::Tool);
    settings.resize(300, 200);
    settings.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(windowType(pill), "_NET_WM_WINDOW_TYPE_UTILITY");

    DockPresence::follow(&settings);
    QCoreApplication::processEvents();
    EXPECT_EQ(DockPresence::policy(), DockPresence::Policy::ordinary);
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(windowType(settings), "_NET_WM_WINDOW_TYPE_NORMAL");
    EXPECT_EQ(windowType(pill), "_NET_WM_WINDOW_TYPE_UTILITY");

    settings.close();
    EXPECT_TRUE(testing_desktop::eventually([] { return DockPresence::policy() == DockPresence::Policy::accessory; }));
    DockPresence::resetForTesting();
}
