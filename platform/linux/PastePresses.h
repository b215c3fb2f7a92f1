// PastePresses: when the user pressed something that may start a paste, and
// into which window: a key (a paste chord, Ctrl+V or Shift+Insert, or any
// other, such as a menu's letter for Paste; into the window with the
// keyboard focus) or a pointer button (a menu's Paste, the middle button;
// into the window under the pointer). What goes: a modifier pressed alone,
// and our own shortcut pressed with its modifiers, which our grab takes.
// Presses we sent ourselves through XTEST (our paste chords) are not the
// user's: each key we sent is told apart once, so the user's own press
// through XTEST right after ours (an on-screen keyboard's, xdotool's) is
// still theirs. Told by XInput2 raw
// events on a connection of its own, which reach us whatever window has the
// focus and whatever grab is on.
//
// Threads: start on the main thread (its events are read there as they
// come); between() from any thread.
#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace platform::pastepresses {

// Starts watching (once); false without X or XInput2.
bool start();
struct Press {
    quint32 time = 0;
    quint32 window = 0; // where it went (0: not known)
    bool paste = false; // a paste chord; else another key or a button
};
// The user's presses at server times in (after, upTo]; none when not
// watching. Reads every press the server reported before it answers.
std::optional<std::vector<Press>> between(quint32 after, quint32 upTo);
// Our passive grab of a key with exactly these X modifiers (the locks
// aside) is on, or off again.
void grabbed(unsigned keycode, unsigned modifiers, bool on);

} // namespace platform::pastepresses
