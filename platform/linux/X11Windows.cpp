#include "X11Windows.h"

#include <X11/Xutil.h>

namespace platform {

std::vector<unsigned long> x11WindowList(Display* dpy, Window w, const char* name)
{
    std::vector<unsigned long> out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom prop = XInternAtom(dpy, name, True);
    if (prop == None)
        return out;
    if (XGetWindowProperty(dpy, w, prop, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        const auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return out;
}

static bool hasClass(Display* dpy, Window w)
{
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint))
        return false;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

// The client window (with WM_CLASS) at or below a top-level window.
Window x11ClientOf(Display* dpy, Window w, int depth)
{
    if (hasClass(dpy, w))
        return w;
    if (depth > 2)
        return None;
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count)) {
        for (unsigned i = count; i-- > 0 && found == None;)
            found = x11ClientOf(dpy, children[i], depth + 1);
        if (children)
            XFree(children);
    }
    return found;
}

Window x11TopLevelOf(Display* dpy, Window w)
{
    const Window rootWindow = DefaultRootWindow(dpy);
    while (w != None && w != rootWindow) {
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == rootWindow)
            return w;
        w = parent;
    }
    return None;
}

bool x11HasWindowManager(Display* dpy)
{
    // A window manager that has gone leaves its root properties behind; a
    // live one keeps the check window it names, naming itself.
    const auto check = x11WindowList(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty() || check.front() == 0)
        return false;
    const auto self = x11WindowList(dpy, check.front(), "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self.front() == check.front();
}

void x11RequestActive(Display* dpy, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2; // source: the user, through a pager or taskbar
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(dpy);
}

std::vector<unsigned long> x11TopLevels(Display* dpy)
{
    std::vector<unsigned long> windows;
    if (x11HasWindowManager(dpy)) {
        windows = x11WindowList(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST_STACKING");
        if (windows.empty())
            windows = x11WindowList(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST");
    } else {
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes attrs{};
                if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable
                    && !attrs.override_redirect)
                    windows.push_back(children[i]);
            }
            if (children)
                XFree(children);
        }
    }
    return windows;
}

} // namespace platform
