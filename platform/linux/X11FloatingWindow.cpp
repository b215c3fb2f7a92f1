// EWMH hints for floating panels.
#include "platform/FloatingWindow.h"

#include <QGuiApplication>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "X11Windows.h"

#include <cmath>
#include <vector>

namespace platform {

namespace {

Atom atom(Display* d, const char* name)
{
    return XInternAtom(d, name, False);
}

// Qt's own X connection, or null on other platforms (offscreen tests).
Display* qtDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

void floatOnEveryWorkspace(QWidget* window)
{
    Display* d = qtDisplay();
    if (!d)
        return;
    const Window w = Window(window->winId());
    // Every workspace: read by the window manager when the window is mapped.
    const unsigned long allDesktops = 0xFFFFFFFFUL;
    XChangeProperty(d, w, atom(d, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    std::vector<Atom> states = {atom(d, "_NET_WM_STATE_STICKY"), atom(d, "_NET_WM_STATE_ABOVE"),
                                atom(d, "_NET_WM_STATE_SKIP_TASKBAR"), atom(d, "_NET_WM_STATE_SKIP_PAGER")};
    XChangeProperty(d, w, atom(d, "_NET_WM_STATE"), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
    XFlush(d);
}

QRegion scaledOut(const QRegion& region, double factor)
{
    if (factor == 1)
        return region;
    // Each edge on its own: a rectangle's far edge and its neighbour's near
    // one are the same number before scaling, so floor and ceiling of it
    // overlap or meet after.
    const auto low = [factor](int v) { return int(std::floor(v * factor + 1e-9)); };
    const auto high = [factor](int v) { return int(std::ceil(v * factor - 1e-9)); };
    QRegion out;
    for (const QRect& r : region) {
        const int left = low(r.x()), top = low(r.y());
        out += QRect(left, top, high(r.x() + r.width()) - left, high(r.y() + r.height()) - top);
    }
    return out;
}

bool desktopComposites()
{
    Display* d = qtDisplay();
    if (!d)
        return true;
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(d));
    return XGetSelectionOwner(d, atom(d, selection.constData())) != None;
}

namespace {

bool hasShapes(Display* d)
{
    int event = 0, error = 0;
    return XShapeQueryExtension(d, &event, &error);
}

// The region is in the window's device pixels.
void combine(Display* d, QWidget* window, int kind, const QRegion& region, int operation)
{
    std::vector<XRectangle> rects;
    for (const QRect& r : region)
        rects.push_back({short(r.x()), short(r.y()), static_cast<unsigned short>(r.width()),
                         static_cast<unsigned short>(r.height())});
    XShapeCombineRectangles(d, Window(window->winId()), kind, 0, 0, rects.data(), int(rects.size()), operation,
                            Unsorted);
}

} // namespace

void setInputRegion(QWidget* window, const QRegion& region)
{
    Display* d = qtDisplay();
    if (!d || !hasShapes(d))
        return;
    combine(d, window, ShapeInput, scaledOut(region, window->devicePixelRatioF()), ShapeSet);
    XFlush(d);
}

bool reshape(QWidget* window, const QRegion& before, const QRegion& after)
{
    Display* d = qtDisplay();
    if (!d || !hasShapes(d))
        return false;
    if (after.isEmpty()) {
        XShapeCombineMask(d, Window(window->winId()), ShapeBounding, 0, 0, None, ShapeSet);
    } else if (before.isEmpty()) {
        combine(d, window, ShapeBounding, after, ShapeSet);
    } else {
        const QRegion gained = after.subtracted(before);
        const QRegion lost = before.subtracted(after);
        if (!gained.isEmpty())
            combine(d, window, ShapeBounding, gained, ShapeUnion);
        if (!lost.isEmpty())
            combine(d, window, ShapeBounding, lost, ShapeSubtract);
    }
    XFlush(d);
    return true;
}

std::optional<QRect> focusedWindowFrame()
{
    Display* d = qtDisplay();
    if (!d)
        return std::nullopt;
    const Window root = DefaultRootWindow(d);
    Window focused = None;
    const auto active = x11WindowList(d, root, "_NET_ACTIVE_WINDOW");
    if (!active.empty())
        focused = Window(active.front());
    if (focused == None) {
        int revert = 0;
        XGetInputFocus(d, &focused, &revert);
    }
    if (focused == None || focused == PointerRoot || focused == root)
        return std::nullopt;
    const Window frame = x11TopLevelOf(d, focused);
    XWindowAttributes a;
    if (frame == None || frame == root || !XGetWindowAttributes(d, frame, &a) || a.map_state != IsViewable)
        return std::nullopt;
    return QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
}

} // namespace platform
