// KeyOrigin over XInput2 raw key presses on a connection of its own.
#include "platform/KeyOrigin.h"

#include "SentKeys.h"
#include "X11Display.h"

#include <X11/extensions/XInput2.h>

#include <deque>
#include <utility>

namespace platform {
namespace {

class X11KeyOrigin final : public KeyOrigin {
public:
    ~X11KeyOrigin() override
    {
        stop();
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    bool start() override
    {
        if (!dpy_) {
            dpy_ = x11Open();
            if (!dpy_)
                return false;
            xiOpcode_ = x11XInputOpcode(dpy_);
        }
        if (xiOpcode_ < 0)
            return false;
        unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(raw, XI_RawKeyPress);
        XIEventMask mask{XIAllMasterDevices, int(sizeof raw), raw};
        started_ = x11Checked(dpy_, [&] { XISelectEvents(dpy_, DefaultRootWindow(dpy_), &mask, 1); });
        xtestDevices_ = x11XtestDevices(dpy_);
        seen_.clear();
        return started_;
    }

    void stop() override
    {
        if (!dpy_ || !started_)
            return;
        started_ = false;
        unsigned char none[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, int(sizeof none), none};
        x11Checked(dpy_, [&] { XISelectEvents(dpy_, DefaultRootWindow(dpy_), &mask, 1); });
        XSync(dpy_, True);
    }

    bool synthetic(unsigned long serverTime, unsigned keycode) override
    {
        if (!dpy_ || !started_)
            return false;
        // A round trip: every raw press the server made before the window's
        // key event is in our queue afterwards.
        XSync(dpy_, False);
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type != GenericEvent || ev.xcookie.extension != xiOpcode_ || !XGetEventData(dpy_, &ev.xcookie))
                continue;
            if (ev.xcookie.evtype == XI_RawKeyPress) {
                const auto* press = static_cast<const XIRawEvent*>(ev.xcookie.data);
                seen_.push_back({press->time, unsigned(press->detail), xtestDevices_.contains(press->sourceid)});
                if (seen_.size() > 64)
                    seen_.pop_front();
            }
            XFreeEventData(dpy_, &ev.xcookie);
        }
        // An XTEST press is ours only when we sent that key: on-screen
        // keyboards and remote desktops use the same device.
        if (serverTime != 0)
            for (const Seen& seen : seen_)
                if (seen.time == serverTime)
                    return seen.xtest && sentkeys::sentRecently(seen.keycode);
        // Without its time (or with one the server never reported), the
        // press is the latest of its key code.
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
            if (keycode != 0 && it->keycode == keycode)
                return it->xtest && sentkeys::sentRecently(keycode);
        return false;
    }

private:
    Display* dpy_ = nullptr;
    int xiOpcode_ = -1;
    bool started_ = false;
    QSet<int> xtestDevices_;
    struct Seen {
        unsigned long time;
        unsigned keycode;
        bool xtest;
    };
    std::deque<Seen> seen_;
};

KeyOrigin* g_installed = nullptr;

} // namespace

std::unique_ptr<KeyOrigin> x11KeyOrigin()
{
    return std::make_unique<X11KeyOrigin>();
}

KeyOrigin& KeyOrigin::shared()
{
    if (g_installed)
        return *g_installed;
    static std::unique_ptr<KeyOrigin> real = x11KeyOrigin();
    return *real;
}

KeyOrigin* KeyOrigin::install(KeyOrigin* origin)
{
    return std::exchange(g_installed, origin);
}

} // namespace platform
