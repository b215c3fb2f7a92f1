// SentKeys: the key codes this program pressed through XTEST a moment ago.
// XTEST is shared: on-screen keyboards, remote desktops and xdotool press
// keys through it too, so a press from it is ours only when we sent that
// key code just before. Any thread.
#pragma once

namespace platform::sentkeys {

// Notes a key-down about to be sent.
void note(unsigned keycode);
// True when that key code was sent in the last two seconds. Asked as often
// as need be: one key event can be looked at by several filters.
bool sentRecently(unsigned keycode);
// Claims the oldest press of that key code sent in the last two seconds and
// not claimed yet: true when there was one. For one watcher of presses
// alone, which sees each press once.
bool claim(unsigned keycode);

} // namespace platform::sentkeys
