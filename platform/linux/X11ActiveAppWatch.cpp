// ActiveAppWatch over the root window's _NET_ACTIVE_WINDOW, on a connection
// of its own whose events are read on the main thread.
#include "platform/ActiveAppWatch.h"

#include <QSocketNotifier>

#include "X11Display.h"

namespace platform {

namespace {

class X11ActiveAppWatch final : public ActiveAppWatch {
public:
    ~X11ActiveAppWatch() override
    {
        notifier_.reset();
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    bool start(Handler handler) override
    {
        if (!dpy_) {
            dpy_ = x11Open();
            if (!dpy_)
                return false;
            active_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
            pidAtom_ = XInternAtom(dpy_, "_NET_WM_PID", False);
            // Only property changes of the root window: no other event of
            // the desktop reaches this connection.
            XSelectInput(dpy_, DefaultRootWindow(dpy_), PropertyChangeMask);
            XFlush(dpy_);
            notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy_), QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        }
        handler_ = std::move(handler);
        lastPid_ = activePid();
        return true;
    }

    void stop() override { handler_ = nullptr; }

private:
    void readEvents()
    {
        bool changed = false;
        while (dpy_ && XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == PropertyNotify && ev.xproperty.atom == active_)
                changed = true;
        }
        if (!changed || !handler_)
            return;
        // A new window of the same program is not a new application.
        const long pid = activePid();
        if (pid == lastPid_)
            return;
        lastPid_ = pid;
        auto handler = handler_;
        handler();
    }

    unsigned long cardinal(Window window, Atom property) const
    {
        unsigned long value = 0;
        x11Checked(dpy_, [&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy_, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                   &after, &data)
                    == Success
                && data && count == 1 && format == 32)
                value = *reinterpret_cast<unsigned long*>(data);
            if (data)
                XFree(data);
        });
        return value;
    }

    long activePid() const
    {
        const Window window = cardinal(DefaultRootWindow(dpy_), active_);
        if (!window)
            return 0;
        const long pid = long(cardinal(window, pidAtom_));
        // A window without a process id still counts as its own application.
        return pid ? pid : -long(window);
    }

    Display* dpy_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    Atom active_ = 0;
    Atom pidAtom_ = 0;
    long lastPid_ = 0;
    Handler handler_;
};

} // namespace

std::unique_ptr<ActiveAppWatch> x11ActiveAppWatch()
{
    return std::make_unique<X11ActiveAppWatch>();
}

} // namespace platform
