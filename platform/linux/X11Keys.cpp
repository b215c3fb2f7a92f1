#include <QDeadlineTimer>
#include <QThread>

#include "X11Keys.h"

#include "SentKeys.h"
#include "X11Display.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr int kShortcutReleaseBoundMs = 1000;

bool isDown(const char keys[32], KeyCode code)
{
    return keys[code / 8] & (1 << (code % 8));
}

// The shortcut that ended a session is often still held when its last words
// are ready: while its key is down our own grab takes every key, so a paste
// sent then never reaches the window. Wait, briefly, for the key to go up.
void awaitShortcutReleased(Display* dpy)
{
    const QList<int>& grabbed = x11GrabbedKeys();
    if (grabbed.isEmpty())
        return;
    const QDeadlineTimer bound(kShortcutReleaseBoundMs);
    for (;;) {
        char keys[32] = {};
        XQueryKeymap(dpy, keys);
        const bool held = std::any_of(grabbed.begin(), grabbed.end(),
                                      [&](int code) { return isDown(keys, KeyCode(code)); });
        if (!held || bound.hasExpired())
            return;
        QThread::msleep(5);
    }
}

} // namespace

bool X11Keys::press(quint32 keysym, unsigned modifiers)
{
    Display* dpy = x11Display();
    if (!dpy)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor))
        return false;
    // Nothing is typed when no window has keyboard focus.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    if (focus == None)
        return false;
    const KeyCode key = XKeysymToKeycode(dpy, keysym);
    if (!key)
        return false;
    awaitShortcutReleased(dpy);

    const X11ModifierMasks masks = x11ModifierMasks(dpy);
    struct Wanted {
        unsigned bit;
        unsigned mask;
        KeySym sym;
    };
    const Wanted table[] = {
        {ModShift, masks.shift, XK_Shift_L},
        {ModControl, masks.control, XK_Control_L},
        {ModAlt, masks.alt, XK_Alt_L},
        {ModSuper, masks.super, XK_Super_L},
    };
    unsigned wantedMask = 0;
    for (const auto& w : table)
        if (modifiers & w.bit)
            wantedMask |= w.mask;

    // Modifier keys the user holds that the chord does not want are released
    // around the key and pressed again afterwards; locks are left alone.
    char keys[32] = {};
    XQueryKeymap(dpy, keys);
    std::vector<KeyCode> released;
    std::vector<KeyCode> pressed;
    XModifierKeymap* map = XGetModifierMapping(dpy);
    unsigned heldMask = 0;
    if (map) {
        for (int mod = 0; mod < 8; ++mod) {
            const unsigned bit = 1u << mod;
            if (bit == LockMask || bit == masks.numLock)
                continue;
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                if (!code || !isDown(keys, code))
                    continue;
                if (wantedMask & bit)
                    heldMask |= bit;
                else
                    released.push_back(code);
            }
        }
        XFreeModifiermap(map);
    }
    for (KeyCode code : released)
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    for (const auto& w : table) {
        if (!(modifiers & w.bit) || (heldMask & w.mask))
            continue;
        if (const KeyCode code = XKeysymToKeycode(dpy, w.sym)) {
            sentkeys::note(code);
            XTestFakeKeyEvent(dpy, code, True, CurrentTime);
            pressed.push_back(code);
        }
    }
    sentkeys::note(key);
    XTestFakeKeyEvent(dpy, key, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, False, CurrentTime);
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
        XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
    for (KeyCode code : released) {
        sentkeys::note(code);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    }
    XSync(dpy, False);
    return true;
}

} // namespace platform
