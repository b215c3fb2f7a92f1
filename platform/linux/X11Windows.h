// Small Xlib helpers shared by the services that look at top-level windows.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace platform {

// A window-valued (format 32) property of a window, empty when absent.
std::vector<unsigned long> x11WindowList(Display* dpy, Window w, const char* name);
// The client window (with WM_CLASS) at or below a top-level window.
Window x11ClientOf(Display* dpy, Window w, int depth = 0);
// The child of the root that holds this window (its frame under a window manager).
Window x11TopLevelOf(Display* dpy, Window w);
bool x11HasWindowManager(Display* dpy);
// Asks the window manager to activate a window the way a taskbar does (a
// request from the user, which focus-stealing prevention lets through).
void x11RequestActive(Display* dpy, Window w);
// The managed windows in stacking order from the bottom (EWMH client lists);
// without a window manager, the root's mapped children.
std::vector<unsigned long> x11TopLevels(Display* dpy);

} // namespace platform
