// WindowFront: brings one of the program's own windows forward because the
// user asked for it somewhere else (launching the program again): shown,
// restored when minimised, raised and given the keyboard.
//
// On X11 a program that asks for the focus on its own is held back by the
// window manager's focus-stealing prevention (the window only flashes in
// the taskbar), so the request is made the way a taskbar makes it: a
// _NET_ACTIVE_WINDOW message marked as coming from the user, sent after the
// window's own map request on the same connection. Elsewhere (offscreen
// tests) Qt's own raise and activation. Main thread.
#pragma once

class QWidget;

namespace platform {

void bringForward(QWidget* window);

} // namespace platform
