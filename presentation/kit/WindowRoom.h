// WindowRoom: top-level windows that open fully on a small screen. A window
// asks for its usual content size; on a screen whose free area (without
// panels) cannot hold that size plus the window manager's frame it gets less,
// and it opens centred with its title bar and its bottom edge on the screen.
//
// The frame is only known once the window manager has framed a window, so
// until then a usual title bar is assumed; keepOnScreen() puts a window back
// inside the free area once its real frame is known. Main thread only.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>

class QScreen;
class QWidget;

namespace WindowRoom {

// What the window manager adds around a window's content: the window's own
// frame once it has one, else that of another framed window of ours, else a
// usual title bar and border.
QMargins frameOf(const QWidget* window);

// The screen a new window opens on: the one under the pointer, else the
// primary one (none without screens).
QScreen* screenForNew();

// The area a window's content may take on a screen: its free area less the frame.
QRect room(const QRect& available, const QMargins& frame);

// wanted, cut down to what room holds (never below 1 × 1).
QSize fit(const QSize& wanted, const QRect& room);

// The content rectangle of this size centred in room and moved inside it;
// where it cannot fit, its top-left corner stays inside.
QRect centred(const QSize& size, const QRect& room);
// The content rectangle moved, as little as it can, inside room (top-left wins).
QRect inside(QRect content, const QRect& room);

// The content size for a window that usually has `wanted` on the screen it
// opens on (wanted itself without screens).
QSize fitted(const QWidget* window, const QSize& wanted);
// Sizes a resizable window to wanted (cut down to the screen, not below its
// minimum) and centres it there.
void openCentred(QWidget* window, const QSize& wanted);
// Centres a window of its current size on the screen it opens on.
void centre(QWidget* window);

// Whenever the window is shown and the window manager has framed it, moves
// it so its frame lies inside the free area of its screen; a window that
// may be resized is first made smaller where it must, down to its minimum.
// `refit`, when given, is told the content size that fits instead, for a
// window of fixed size that lays itself out again.
void keepOnScreen(QWidget* window, std::function<void(const QSize& fits)> refit = {});

} // namespace WindowRoom
