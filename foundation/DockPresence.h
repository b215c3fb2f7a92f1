// DockPresence and FocusClearing: how the program shows itself on the desktop
// while one of its own windows is open, and ending text editing on a click
// beside the fields.
//
// The program lives in the tray. On X11 there is no application-wide
// activation policy: the taskbar lists top-level windows that are neither
// tool windows nor marked to skip it. So the "ordinary" presence is this:
// every followed window (settings, first-run setup, self-test, terms, tour)
// is a normal top-level window with a taskbar entry, is raised and activated
// when the presence turns ordinary, and carries the main menu's key
// equivalents (Ctrl+, settings, Ctrl+H hide, Ctrl+Q quit, Ctrl+W close,
// Ctrl+M minimise; the editing keys are the fields' own). Every other window
// of the program (pill, bird, notices, panels) is a tool window and never
// shows in the taskbar. The presence is "accessory" when no followed window
// is open.
//
// Main thread only.
#pragma once

#include <QPoint>

#include <functional>

class QWidget;

namespace DockPresence {

enum class Policy { accessory, ordinary };

// Starts following one of the program's windows until it closes: the one
// call every window makes when it opens. Null, an already followed window, or
// a pinned presence: nothing.
void follow(QWidget* window);

// The presence now, and how many windows are followed.
Policy policy();
int followed();

// Fixes the presence for the rest of the run (the tour and the self-test).
void pin(Policy policy);
bool pinned();

// What the menu's items do; the application object fills them.
struct MenuActions {
    std::function<void()> openSettings;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
};
MenuActions& menuActions();

// Called after every change of the presence.
void setOnChange(std::function<void(Policy)> observer);

// Forgets every followed window and the pin (tests).
void resetForTesting();

} // namespace DockPresence

namespace FocusClearing {

// Installs the click watch on the whole application; once.
void install();
// Whether a left click at a point of a window (window coordinates) ends the
// text editing going on in it.
bool shouldClear(QWidget* window, QPoint point);

} // namespace FocusClearing
