#include "platform/WindowFront.h"

#include <QGuiApplication>
#include <QWidget>

// Xlib's macros (Status, Bool) after every Qt header.
#include "X11Windows.h"

#include <X11/Xlib.h>

namespace platform {

void bringForward(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* d = x11 ? x11->display() : nullptr;
    if (!d || !x11HasWindowManager(d))
        return;
    // Qt's own connection: the message follows the map request above.
    x11RequestActive(d, Window(window->winId()));
}

} // namespace platform
