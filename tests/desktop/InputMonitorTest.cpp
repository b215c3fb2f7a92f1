// The global input monitor against a real X server: presses from another
// client's input devices reach it, our own XTest keys do not.
#include "linux/X11Keys.h"
#include "platform/InputMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

// Xlib's macros (None, Bool) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using platform::InputPress;

// Another client pressing keys and buttons on the server's own keyboard and
// mouse devices (not the XTEST ones), as a person at the machine would.
class OtherClient {
public:
    OtherClient() : dpy_(XOpenDisplay(nullptr))
    {
        if (!dpy_)
            return;
        int count = 0;
        XDeviceInfo* devices = XListInputDevices(dpy_, &count);
        for (int i = 0; i < count; ++i) {
            const QByteArray name(devices[i].name);
            if (name.contains("XTEST") || devices[i].use < IsXExtensionDevice)
                continue;
            if (devices[i].use == IsXExtensionKeyboard && !keyboard_)
                keyboard_ = XOpenDevice(dpy_, devices[i].id);
            else if (devices[i].use == IsXExtensionPointer && !mouse_)
                mouse_ = XOpenDevice(dpy_, devices[i].id);
        }
        XFreeDeviceList(devices);
    }
    ~OtherClient()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    bool ready() const { return keyboard_ && mouse_; }

    void key(unsigned keycode)
    {
        XTestFakeDeviceKeyEvent(dpy_, keyboard_, keycode, True, nullptr, 0, 0);
        XTestFakeDeviceKeyEvent(dpy_, keyboard_, keycode, False, nullptr, 0, 0);
        XSync(dpy_, False);
    }
    void moveTo(int x, int y)
    {
        XWarpPointer(dpy_, 0, DefaultRootWindow(dpy_), 0, 0, 0, 0, x, y);
        XSync(dpy_, False);
    }
    void button(unsigned number)
    {
        XTestFakeDeviceButtonEvent(dpy_, mouse_, number, True, nullptr, 0, 0);
        XTestFakeDeviceButtonEvent(dpy_, mouse_, number, False, nullptr, 0, 0);
        XSync(dpy_, False);
    }

private:
    Display* dpy_;
    XDevice* keyboard_ = nullptr;
    XDevice* mouse_ = nullptr;
};

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(InputMonitor, SeesOtherClientsPressesButNotOurOwnKeys)
{
    OtherClient other;
    ASSERT_TRUE(other.ready());
    auto monitor = platform::xinputMonitor();
    QList<InputPress> seen;
    ASSERT_TRUE(monitor->start([&](InputPress p) { seen << p; }));

    other.key(38);
    other.button(1);
    other.button(2); // the middle button is not reported
    other.button(3);
    platform::X11Keys ours;
    ASSERT_TRUE(ours.press(XK_a, 0));
    ASSERT_TRUE(ours.press(XK_b, platform::ModShift));
    other.key(39); // the marker: everything before it has arrived once it does

    QElapsedTimer t;
    t.start();
    while (seen.size() < 4 && t.elapsed() < 5000)
        pump(20);
    pump(100);
    EXPECT_EQ(seen, (QList<InputPress>{InputPress::keyDown, InputPress::leftMouseDown, InputPress::rightMouseDown,
                                       InputPress::keyDown}));

    monitor->stop();
    seen.clear();
    other.key(38);
    other.button(1);
    pump(200);
    EXPECT_TRUE(seen.isEmpty());
}

TEST(InputMonitor, ClicksInOurOwnWindowsAreNotOtherProgramsPresses)
{
    OtherClient other;
    ASSERT_TRUE(other.ready());
    QWidget ours;
    ours.setGeometry(100, 100, 200, 150);
    ours.show();
    QElapsedTimer t;
    t.start();
    while (!ours.isVisible() && t.elapsed() < 3000)
        pump(20);
    pump(200);

    auto monitor = platform::xinputMonitor();
    QList<InputPress> seen;
    ASSERT_TRUE(monitor->start([&](InputPress p) { seen << p; }));
    other.moveTo(150, 150);
    other.button(1);
    other.button(3);
    // The pointer is looked at when a press is read: stay until then.
    pump(300);
    other.moveTo(600, 500);
    other.button(3); // the marker, outside our window
    t.restart();
    while (seen.isEmpty() && t.elapsed() < 5000)
        pump(20);
    pump(100);
    EXPECT_EQ(seen, QList<InputPress>{InputPress::rightMouseDown});
}
