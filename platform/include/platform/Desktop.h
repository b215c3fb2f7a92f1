// Desktop: the desktop services of the process, in one place.
//
// shared() gives the real X11 / AT-SPI / Qt implementations, made on first
// use; a test installs its fakes with install() and restores with nullptr.
//
// Threading: main thread only.
#pragma once

#include "platform/Accessibility.h"
#include "platform/Clipboard.h"
#include "platform/GlobalKeys.h"
#include "platform/Keys.h"
#include "platform/Workspace.h"

namespace platform {

struct Desktop {
    Accessibility* accessibility = nullptr;
    KeyInjector* keys = nullptr;
    Clipboard* clipboard = nullptr;
    Workspace* workspace = nullptr;
    GlobalKeys* globalKeys = nullptr;
    // A second connection used only for its tap: the program's own watch on
    // key presses anywhere (when the user last typed).
    GlobalKeys* keyMonitor = nullptr;

    static Desktop& shared();
    // Returns the one it replaces, for the caller to put back.
    static Desktop* install(Desktop* desktop);
};

} // namespace platform
