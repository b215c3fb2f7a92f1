// KeyOrigin: whether a key press that reached one of the program's windows
// was this program's own, sent through the server's XTEST device (Keys.h).
// On-screen keyboards, remote desktops and xdotool use that device too, so
// only an XTEST press of a key code the program sent just before counts.
//
// A window's key event carries no device, only the server time of the
// press. While started, the real backend watches raw key presses on a
// connection of its own (XInput2) and matches the time; before answering it
// reads everything the server has sent it, so a press is known by the time
// a window sees it. Without X or XInput2, start() is refused and every
// press counts as the user's.
// A press can reach a window without its time: while any assistive program
// listens on the accessibility bus, Qt hands every key to the bus first and
// then re-sends a copy that keeps the key code but not the time. Such a
// press is the latest raw press of its key code: the server reported it
// before the window's event, and the copy follows within the bus's answer.
// Fake: FakeKeyOrigin, whose synthetic times a test sets.
//
// Threading: main thread only.
#pragma once

#include <memory>

namespace platform {

class KeyOrigin {
public:
    virtual ~KeyOrigin() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The press at this server time (0: unknown) of this X key code came
    // from an XTEST device.
    virtual bool synthetic(unsigned long serverTime, unsigned keycode) = 0;

    // The process-wide one; the X11 one unless another was installed.
    static KeyOrigin& shared();
    // Installs one for the process (tests); nullptr restores the default.
    // Returns the one it replaces, for the caller to put back.
    static KeyOrigin* install(KeyOrigin* origin);
};

std::unique_ptr<KeyOrigin> x11KeyOrigin();

} // namespace platform
