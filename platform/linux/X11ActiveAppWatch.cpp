// ActiveAppWatch over the root window's _NET_ACTIVE_WINDOW, on a connection
// of its own whose events are read on the main thread.
#include "platform/ActiveAppWatch.h"

#include <QSocketNotifier>

#include "X11Display.h"
#include "X11Windows.h"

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

    long activePid() const
    {
        long pid = 0;
        x11Checked(dpy_, [&] {
            const auto active = x11WindowList(dpy_, DefaultRootWindow(dpy_), "_NET_ACTIVE_WINDOW");
            if (active.empty() || !active.front())
                return;
            const auto pids = x11WindowList(dpy_, active.front(), "_NET_WM_PID");
            // A window without a process id still counts as its own application.
            pid = !pids.empty() && pids.front() ? long(pids.front()) : -long(active.front());
        });
        return pid;
    }

    Display* dpy_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    Atom active_ = 0;
    long lastPid_ = 0;
    Handler handler_;
};

} // namespace

std::unique_ptr<ActiveAppWatch> x11ActiveAppWatch()
{
    return std::make_unique<X11ActiveAppWatch>();
}

} // namespace platform
