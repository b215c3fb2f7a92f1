// FloatingWindow: marks a top-level window as a small floating panel of the
// desktop (the listening pill, the bird): shown on every workspace, above
// ordinary windows, and kept out of the taskbar and the pager.
//
// On X11 this is the EWMH window state and desktop of the window, set before
// it is first mapped and asked of the window manager once it is shown. Other
// platforms (offscreen tests) ignore it. Main thread.
#pragma once

class QRect;
class QRegion;
class QWidget;

#include <optional>

namespace platform {

// Call once, before the window is first shown; it creates the native window.
void floatOnEveryWorkspace(QWidget* window);

// Whether a compositing manager blends translucent windows; without one a
// rounded window needs a shape of its own. True where nothing can be asked.
bool desktopComposites();

// Lets pointer input reach the window only inside region (window
// coordinates, taken out to whole pixels of the screen); elsewhere clicks
// and moves go to whatever lies below, as over the clear parts of a shaped
// picture. Needs the native window.
void setInputRegion(QWidget* window, const QRegion& region);

// Cuts the window to `after` (in the window's device pixels, the screen's
// own; empty: not cut at all), sending the X server only what differs from
// `before`, the shape it has now (empty: none). An animated shape then
// costs a few rectangles a frame instead of all of them. False where there
// is no X server: the caller sets the mask itself.
bool reshape(QWidget* window, const QRegion& before, const QRegion& after);

// The region with every rectangle's edges multiplied by factor and taken
// outwards to whole units, so rectangles that touched or overlapped still
// do: a shape drawn at one scale covers all of itself at another, without
// the rows or columns lost to rounding each edge on its own.
QRegion scaledOut(const QRegion& region, double factor);

// The frame (window manager's decorations included) of the window that has
// the keyboard focus, in the X server's pixels; nothing without one or
// where there is no X server.
std::optional<QRect> focusedWindowFrame();

} // namespace platform
