// AppWindows over EWMH and ICCCM: iconify through the window manager, close
// through _NET_CLOSE_WINDOW or the WM_DELETE_WINDOW protocol.
#include "platform/AppWindows.h"

#include "X11Display.h"
#include "X11Windows.h"

#include <X11/Xutil.h>

#include <atomic>

namespace platform {

namespace {

bool alive(Display* dpy, Window w)
{
    XWindowAttributes attrs{};
    bool exists = false;
    const bool ok = x11Checked(dpy, [&] { exists = XGetWindowAttributes(dpy, w, &attrs) != 0; });
    return ok && exists;
}

// Whether the window takes the polite close: WM_DELETE_WINDOW in WM_PROTOCOLS.
bool takesDelete(Display* dpy, Window w)
{
    const Atom deleteAtom = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    x11Checked(dpy, [&] {
        if (XGetWMProtocols(dpy, w, &protocols, &count)) {
            for (int i = 0; i < count; ++i)
                found = found || protocols[i] == deleteAtom;
        }
    });
    if (protocols)
        XFree(protocols);
    return found;
}

bool supports(Display* dpy, const char* name)
{
    const Atom wanted = XInternAtom(dpy, name, True);
    if (wanted == None)
        return false;
    for (unsigned long atom : x11WindowList(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTED"))
        if (atom == wanted)
            return true;
    return false;
}

class X11AppWindows final : public AppWindows {
public:
    QList<quint64> windowsOf(qint64 pid) override
    {
        QList<quint64> out;
        Display* dpy = x11Display();
        if (!dpy || pid <= 0)
            return out;
        for (unsigned long top : x11TopLevels(dpy)) {
            const Window client = x11ClientOf(dpy, top);
            if (client == None || out.contains(client))
                continue;
            const auto pids = x11WindowList(dpy, client, "_NET_WM_PID");
            if (!pids.empty() && static_cast<qint64>(pids.front()) == pid)
                out << client;
        }
        return out;
    }

    bool minimize(quint64 window) override
    {
        Display* dpy = x11Display();
        if (!dpy || !window || !x11HasWindowManager(dpy) || !alive(dpy, window))
            return false; // with no window manager nothing would ever give it back
        Status sent = 0;
        const bool ok = x11Checked(dpy, [&] { sent = XIconifyWindow(dpy, window, DefaultScreen(dpy)); });
        return ok && sent != 0;
    }

    Close close(quint64 window) override
    {
        Display* dpy = x11Display();
        if (!dpy || !window || !alive(dpy, window))
            return Close::failed;
        // A window without the protocol could only be killed, which we never do
        // (a window manager asked to close it would kill it).
        if (!takesDelete(dpy, window))
            return Close::unsupported;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.format = 32;
        bool ok = false;
        if (x11HasWindowManager(dpy) && supports(dpy, "_NET_CLOSE_WINDOW")) {
            ev.xclient.window = window;
            ev.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
            ev.xclient.data.l[0] = CurrentTime;
            ev.xclient.data.l[1] = 2; // from a pager-like tool
            ok = x11Checked(dpy, [&] {
                XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
            });
        } else {
            ev.xclient.window = window;
            ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
            ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
            ev.xclient.data.l[1] = CurrentTime;
            ok = x11Checked(dpy, [&] { XSendEvent(dpy, window, False, NoEventMask, &ev); });
        }
        return ok ? Close::requested : Close::failed;
    }
};

std::atomic<AppWindows*> g_installed{nullptr};

} // namespace

AppWindows& AppWindows::shared()
{
    if (AppWindows* installed = g_installed.load())
        return *installed;
    static X11AppWindows real;
    return real;
}

AppWindows* AppWindows::install(AppWindows* windows)
{
    return g_installed.exchange(windows);
}

} // namespace platform
