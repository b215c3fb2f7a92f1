// InputMonitor over XInput2 raw events, on a connection of its own whose
// events are read on the main thread.
#include "platform/InputMonitor.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include "X11Display.h"

#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <optional>

namespace platform {
namespace {

class X11InputMonitor final : public InputMonitor {
public:
    explicit X11InputMonitor(WatchedKeys keys) : keys_(keys) {}
    ~X11InputMonitor() override
    {
        *alive_ = false;
        stop();
        // The handler may destroy the monitor from within the notifier's
        // signal: the notifier goes once that signal has returned.
        if (notifier_) {
            notifier_->setEnabled(false);
            notifier_.release()->deleteLater();
        }
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    bool start(Handler handler) override
    {
        if (!dpy_) {
            dpy_ = x11Open();
            if (!dpy_)
                return false;
            xiOpcode_ = x11XInputOpcode(dpy_);
            escape_ = XKeysymToKeycode(dpy_, XK_Escape);
            notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy_), QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        }
        if (xiOpcode_ < 0)
            return false;
        // Raw presses of every device, through the master devices; device
        // changes anywhere, so new XTEST devices are known at once.
        unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(raw, XI_RawKeyPress);
        XISetMask(raw, XI_RawButtonPress);
        unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(hierarchy, XI_HierarchyChanged);
        XIEventMask masks[] = {{XIAllMasterDevices, int(sizeof raw), raw},
                               {XIAllDevices, int(sizeof hierarchy), hierarchy}};
        const bool ok = x11Checked(dpy_, [&] { XISelectEvents(dpy_, DefaultRootWindow(dpy_), masks, 2); });
        if (!ok)
            return false;
        xtestDevices_ = x11XtestDevices(dpy_);
        handler_ = std::move(handler);
        return true;
    }

    void stop() override
    {
        if (!dpy_ || !handler_)
            return;
        handler_ = nullptr;
        unsigned char none[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask masks[] = {{XIAllMasterDevices, int(sizeof none), none}, {XIAllDevices, int(sizeof none), none}};
        x11Checked(dpy_, [&] { XISelectEvents(dpy_, DefaultRootWindow(dpy_), masks, 2); });
    }

private:
    void readEvents()
    {
        const std::shared_ptr<bool> alive = alive_;
        while (*alive && dpy_ && XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type != GenericEvent || ev.xcookie.extension != xiOpcode_ || !XGetEventData(dpy_, &ev.xcookie))
                continue;
            std::optional<InputPress> press;
            if (ev.xcookie.evtype == XI_HierarchyChanged) {
                xtestDevices_ = x11XtestDevices(dpy_);
            } else if (ev.xcookie.evtype == XI_RawKeyPress || ev.xcookie.evtype == XI_RawButtonPress) {
                const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
                // Our own presses go out through the XTEST devices; presses
                // in our own windows are not presses in other programs.
                if (!xtestDevices_.contains(raw->sourceid)) {
                    if (ev.xcookie.evtype == XI_RawKeyPress) {
                        if (QGuiApplication::focusWindow()) {
                            // A key typed into one of our own windows.
                        } else if (keys_ == WatchedKeys::any) {
                            press = InputPress::keyDown;
                        } else if (escape_ != 0 && raw->detail == escape_) {
                            press = InputPress::escapeDown;
                        }
                    } else if (raw->detail == 1 || raw->detail == 3) {
                        if (!pointerOverOurWindow())
                            press = raw->detail == 1 ? InputPress::leftMouseDown : InputPress::rightMouseDown;
                    }
                }
            }
            XFreeEventData(dpy_, &ev.xcookie);
            if (press && handler_) {
                auto handler = handler_;
                handler(*press);
            }
        }
    }

    // The child of the root window that holds w (its frame, under a window manager).
    Window topOf(Window w) const
    {
        for (int depth = 0; depth < 32; ++depth) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy_, w, &root, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                return w;
            w = parent;
        }
        return 0;
    }

    bool pointerOverOurWindow() const
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        bool over = false;
        x11Checked(dpy_, [&] {
            if (!XQueryPointer(dpy_, DefaultRootWindow(dpy_), &root, &child, &rootX, &rootY, &x, &y, &mask) || !child)
                return;
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                if (window->isVisible() && window->handle() && topOf(Window(window->winId())) == child) {
                    over = true;
                    return;
                }
            }
        });
        return over;
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // false once destroyed
    WatchedKeys keys_;
    int escape_ = 0;
    Display* dpy_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    int xiOpcode_ = -1;
    QSet<int> xtestDevices_;
    Handler handler_;
};

} // namespace

std::unique_ptr<InputMonitor> xinputMonitor(WatchedKeys keys)
{
    return std::make_unique<X11InputMonitor>(keys);
}

} // namespace platform
