#include "platform/Desktop.h"

#include "AtspiAccessibility.h"
#include "EwmhWorkspace.h"
#include "QtClipboard.h"
#include "X11Hotkeys.h"
#include "X11Keys.h"

#include <atomic>
#include <memory>

namespace platform {

namespace {

std::atomic<Desktop*> g_installed{nullptr};

Desktop& real()
{
    static AtspiAccessibility accessibility;
    static X11Keys keys;
    static QtClipboard clipboard;
    static EwmhWorkspace workspace;
    static X11Hotkeys globalKeys;
    static X11Hotkeys keyMonitor;
    static Desktop desktop{&accessibility, &keys, &clipboard, &workspace, &globalKeys, &keyMonitor};
    return desktop;
}

} // namespace

Desktop& Desktop::shared()
{
    if (Desktop* d = g_installed.load())
        return *d;
    return real();
}

Desktop* Desktop::install(Desktop* desktop)
{
    return g_installed.exchange(desktop);
}

} // namespace platform
