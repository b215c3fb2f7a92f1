#include "X11Display.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Catcher {
    Display* dpy;
    bool failed;
};
std::mutex g_catchLock;
std::vector<Catcher> g_catchers;

// Only our own Xlib connections use this handler (Qt talks to the server
// through xcb). A window that vanishes between two requests is normal on a
// desktop and must never end the program, as Xlib's default handler would.
int onError(Display* dpy, XErrorEvent*)
{
    std::lock_guard guard(g_catchLock);
    for (auto it = g_catchers.rbegin(); it != g_catchers.rend(); ++it) {
        if (it->dpy == dpy) {
            it->failed = true;
            break;
        }
    }
    return 0;
}

} // namespace

Display* x11Open()
{
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(onError); });
    return XOpenDisplay(nullptr);
}

Display* x11Display()
{
    static Display* dpy = x11Open();
    return dpy;
}

int x11BeginChecked(Display* dpy)
{
    XSync(dpy, False);
    std::lock_guard guard(g_catchLock);
    g_catchers.push_back({dpy, false});
    return static_cast<int>(g_catchers.size()) - 1;
}

bool x11EndChecked(Display* dpy, int token)
{
    XSync(dpy, False);
    std::lock_guard guard(g_catchLock);
    const bool ok = !g_catchers[token].failed;
    g_catchers.resize(token);
    return ok;
}

QList<int>& x11GrabbedKeys()
{
    static QList<int> keys;
    return keys;
}

X11ModifierMasks x11ModifierMasks(Display* dpy)
{
    X11ModifierMasks masks;
    XModifierKeymap* map = XGetModifierMapping(dpy);
    if (!map)
        return masks;
    auto maskOf = [&](KeySym sym, unsigned fallback) {
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (!code)
            return fallback;
        for (int mod = 0; mod < 8; ++mod)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[mod * map->max_keypermod + k] == code)
                    return 1u << mod;
        return fallback;
    };
    masks.alt = maskOf(XK_Alt_L, Mod1Mask);
    masks.super = maskOf(XK_Super_L, Mod4Mask);
    masks.numLock = maskOf(XK_Num_Lock, Mod2Mask);
    XFreeModifiermap(map);
    return masks;
}

int x11XInputOpcode(Display* dpy)
{
    int opcode = -1, event = 0, error = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error))
        return -1;
    // The server answers with the version both sides speak. Raw key events
    // reach every client that selected them, whatever other clients grab,
    // only from 2.1 on; before, a grab kept them from us.
    int major = 2, minor = 2;
    if (XIQueryVersion(dpy, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
        return -1;
    return opcode;
}

QSet<int> x11XtestDevices(Display* dpy)
{
    QSet<int> ids;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
        if (QByteArray(devices[i].name).contains("XTEST"))
            ids.insert(devices[i].deviceid);
    XIFreeDeviceInfo(devices);
    return ids;
}

} // namespace platform
