// GlobalKeys: the global shortcut.
//
// Two ways to hear a key combination anywhere on the desktop:
// - grab(): a passive key grab on the root window, with every Caps Lock and
//   Num Lock variant. The server gives the key to us and to no other window.
//   Refused when another client already holds the same combination.
// - the tap: every key press on the desktop (XInput2 raw events), seen before
//   any grab is honoured, with the device it came from. It sees combinations
//   that another client has grabbed; it cannot take them away from it.
//
// Key presses report the unshifted keysym of the key, the held modifiers
// (Modifier from Keys.h; lock keys never count), whether the press is an
// auto-repeat, whether it came from the XTEST device (synthetic: sent with
// Keys.h, ours or another program's), and the server time, which is the same
// for the tap's and the grab's report of one press.
//
// Threading: main thread only; handlers run on the main thread.
#pragma once

#include <QtGlobal>

#include <functional>

namespace platform {

struct KeyEvent {
    quint32 keysym = 0;
    unsigned modifiers = 0;
    bool repeat = false;
    bool synthetic = false;
    unsigned long time = 0;
};

class GlobalKeys {
public:
    using Handler = std::function<void(const KeyEvent&)>;
    virtual ~GlobalKeys() = default;

    virtual void setGrabHandler(Handler handler) = 0;
    virtual bool grab(quint32 keysym, unsigned modifiers) = 0;
    virtual void ungrab(quint32 keysym, unsigned modifiers) = 0;

    // Starts the tap; false when the server refuses it.
    virtual bool openTap(Handler handler) = 0;
    // The tap still receives events: on X11 the server is asked whether it
    // still sends the tap's connection raw key presses (the tap otherwise
    // only ends with its connection, which ends the program).
    virtual bool tapAlive() const = 0;
    virtual void closeTap() = 0;
};

} // namespace platform
