// The activation watch against a real X server: another client standing in
// for the window manager moves _NET_ACTIVE_WINDOW between windows of two
// programs and of one program.
#include "Eventually.h"
#include "platform/ActiveAppWatch.h"

#include <gtest/gtest.h>

// Xlib's macros last, after every C++ header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

class WindowManagerStandIn {
public:
    WindowManagerStandIn() : dpy_(XOpenDisplay(nullptr)) {}
    ~WindowManagerStandIn()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    bool ready() const { return dpy_; }

    // A window that says it belongs to the process pid.
    Window window(long pid)
    {
        const Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
        const unsigned long value = pid;
        XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(dpy_, False);
        return w;
    }
    void activate(Window w)
    {
        const unsigned long value = w;
        XChangeProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(dpy_, False);
    }

private:
    Display* dpy_;
};

} // namespace

TEST(ActiveAppWatch, ReportsAnotherProgramBecomingActiveOnly)
{
    WindowManagerStandIn wm;
    ASSERT_TRUE(wm.ready());
    const Window editor = wm.window(1001);
    const Window editorSecond = wm.window(1001);
    const Window browser = wm.window(2002);
    wm.activate(editor);

    int reports = 0;
    auto watch = platform::x11ActiveAppWatch();
    ASSERT_TRUE(watch->start([&] { ++reports; }));

    wm.activate(browser);
    EXPECT_TRUE(testing_desktop::eventually([&] { return reports == 1; }));
    wm.activate(editor);
    EXPECT_TRUE(testing_desktop::eventually([&] { return reports == 2; }));

    // Another window of the program already in front is not a new application.
    wm.activate(editorSecond);
    QTest::qWait(300);
    EXPECT_EQ(reports, 2);

    watch->stop();
    wm.activate(browser);
    QTest::qWait(300);
    EXPECT_EQ(reports, 2);
}
