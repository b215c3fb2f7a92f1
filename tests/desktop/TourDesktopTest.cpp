// "pellix --tour" on a real desktop under openbox: the tour has no tray item
// or shortcut beside it, so closing its window ends the process.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "WindowManager.h"

namespace {

// The managed window of this title, from the window manager's client list.
Window clientNamed(Display* dpy, const char* title)
{
    const Atom list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), list, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                           &after, &data)
            == Success
        && data) {
        const auto* windows = reinterpret_cast<const Window*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(dpy, windows[i], &name) && name) {
                if (QByteArray(name) == title)
                    found = windows[i];
                XFree(name);
            }
        }
    }
    if (data)
        XFree(data);
    return found;
}

// What a window list or the title bar's close button asks of the window manager.
void askToClose(Display* dpy, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager or the user
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(dpy);
}

} // namespace

TEST(TourDesktop, ClosingTheTourEndsTheProcess)
{
    ASSERT_TRUE(testing_desktop::windowManagerRuns());
    QTemporaryDir home;
    QProcess pellix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    pellix.setProcessEnvironment(env);
    pellix.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pellix.start(QStringLiteral(PELLIX_BUILD_DIR "/bin/pellix"), {QStringLiteral("--tour")});
    ASSERT_TRUE(pellix.waitForStarted(30000));

    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    Window tour = 0;
    EXPECT_TRUE(testing_desktop::eventually([&] { return (tour = clientNamed(dpy, "Get started with Pellix")) != 0; },
                                            20000))
        << "the tour never showed";
    if (tour) {
        QTest::qWait(300);
        askToClose(dpy, tour);
        EXPECT_TRUE(pellix.waitForFinished(30000)) << "the process outlived its only window";
        EXPECT_EQ(pellix.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pellix.exitCode(), 0);
    }
    XCloseDisplay(dpy);
    if (pellix.state() != QProcess::NotRunning) {
        pellix.kill();
        pellix.waitForFinished();
    }
}
