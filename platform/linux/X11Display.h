// The process's shared Xlib connection for request/reply services (keys,
// workspace). Null when no X display can be opened. Main thread only.
#pragma once

#include <QList>
#include <QSet>

#include <X11/Xlib.h>

namespace platform {

Display* x11Display();
// A new connection of its own; X errors on it are reported, never fatal.
Display* x11Open();

// Runs f with X errors caught; returns whether no error was raised.
template <typename F>
bool x11Checked(Display* dpy, F&& f);

int x11BeginChecked(Display* dpy);
bool x11EndChecked(Display* dpy, int token);

template <typename F>
bool x11Checked(Display* dpy, F&& f)
{
    const int token = x11BeginChecked(dpy);
    f();
    return x11EndChecked(dpy, token);
}

// The modifier mask bits that Shift, Control, Alt, Super, Num Lock map to.
struct X11ModifierMasks {
    unsigned shift = ShiftMask;
    unsigned control = ControlMask;
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    unsigned numLock = Mod2Mask;
};
X11ModifierMasks x11ModifierMasks(Display* dpy);

// Key codes this process holds a passive grab on (the global shortcut). While
// one is down the grab is active and every key, synthetic ones included,
// goes to us instead of the focused window. Main thread only.
QList<int>& x11GrabbedKeys(); // once per grab

// The XInput2 major opcode, version 2.2 asked for and at least 2.1 agreed on
// (raw events whatever other clients grab), or -1 without it.
int x11XInputOpcode(Display* dpy);
// The XTEST slave devices: presses from them were sent with XTest (ours among them).
QSet<int> x11XtestDevices(Display* dpy);

} // namespace platform
