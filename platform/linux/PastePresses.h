// PastePresses: when the user last pressed something that starts a paste:
// a key that pastes with a modifier (V, Insert) or a pointer button (a menu's
// Paste, the middle button). Presses we sent ourselves through XTEST (our
// paste chords) are not the user's. Told by XInput2 raw events on a
// connection of its own, which reach us whatever window has the focus and
// whatever grab is on.
//
// Threads: start on the main thread (its events are read there as they
// come); between() from any thread.
#pragma once

#include <QtGlobal>

#include <optional>

namespace platform::pastepresses {

// Starts watching (once); false without X or XInput2.
bool start();
// Whether the user pressed one at a server time in (after, upTo]; none when
// not watching. Reads every press the server reported before it answers.
std::optional<bool> between(quint32 after, quint32 upTo);

} // namespace platform::pastepresses
