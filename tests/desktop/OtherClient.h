// Another client pressing keys and buttons on the server's own keyboard and
// mouse devices (not the XTEST ones), as a person at the machine would.
#pragma once

#include <QByteArray>

#include <initializer_list>
#include <vector>

// Xlib's macros (None, Bool) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

namespace testing_desktop {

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
    unsigned keycodeOf(KeySym sym) const { return dpy_ ? XKeysymToKeycode(dpy_, sym) : 0; }

    void key(unsigned keycode)
    {
        down(keycode);
        up(keycode);
    }
    void down(unsigned keycode)
    {
        XTestFakeDeviceKeyEvent(dpy_, keyboard_, keycode, True, nullptr, 0, 0);
        XSync(dpy_, False);
    }
    void up(unsigned keycode)
    {
        XTestFakeDeviceKeyEvent(dpy_, keyboard_, keycode, False, nullptr, 0, 0);
        XSync(dpy_, False);
    }
    // Holds the keys down in the order given and lets them go in reverse;
    // synthetic sends them through the XTEST device, as the program's own keys go.
    void chord(std::initializer_list<KeySym> keysyms, bool synthetic = false)
    {
        std::vector<unsigned> codes;
        for (KeySym sym : keysyms)
            codes.push_back(XKeysymToKeycode(dpy_, sym));
        auto send = [&](unsigned code, Bool down) {
            if (synthetic)
                XTestFakeKeyEvent(dpy_, code, down, 0);
            else
                XTestFakeDeviceKeyEvent(dpy_, keyboard_, code, down, nullptr, 0, 0);
        };
        for (unsigned code : codes)
            send(code, True);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            send(*it, False);
        XSync(dpy_, False);
    }
    // Whether another program could take the keyboard now.
    bool keyboardFree()
    {
        const int status = XGrabKeyboard(dpy_, DefaultRootWindow(dpy_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess)
            XUngrabKeyboard(dpy_, CurrentTime);
        XSync(dpy_, False);
        return status == GrabSuccess;
    }
    void moveTo(int x, int y)
    {
        XWarpPointer(dpy_, 0, DefaultRootWindow(dpy_), 0, 0, 0, 0, x, y);
        XSync(dpy_, False);
    }
    void button(unsigned number)
    {
        press(number);
        release(number);
    }
    void press(unsigned number)
    {
        XTestFakeDeviceButtonEvent(dpy_, mouse_, number, True, nullptr, 0, 0);
        XSync(dpy_, False);
    }
    void release(unsigned number)
    {
        XTestFakeDeviceButtonEvent(dpy_, mouse_, number, False, nullptr, 0, 0);
        XSync(dpy_, False);
    }
    // One notch of the wheel, toward the user when `down`. Xvfb's own mouse
    // has three buttons only, so the wheel turns through the XTEST pointer,
    // which has a wheel's buttons (4 and 5).
    void wheel(bool down)
    {
        XTestFakeButtonEvent(dpy_, down ? 5 : 4, True, 0);
        XTestFakeButtonEvent(dpy_, down ? 5 : 4, False, 0);
        XSync(dpy_, False);
    }
    // The innermost window under the pointer, or 0.
    unsigned long windowUnderPointer()
    {
        Window at = DefaultRootWindow(dpy_), root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        while (XQueryPointer(dpy_, at, &root, &child, &rootX, &rootY, &x, &y, &mask) && child)
            at = child;
        return at == DefaultRootWindow(dpy_) ? 0 : at;
    }

private:
    Display* dpy_;
    XDevice* keyboard_ = nullptr;
    XDevice* mouse_ = nullptr;
};

} // namespace testing_desktop
