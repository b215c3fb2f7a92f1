#include "presentation/kit/Kit.h"

#include "presentation/Brand.h"
#include "presentation/Motion.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace Kit {

namespace {

bool g_fullKeyboardAccess = true;
std::optional<bool> g_reduceMotion;
const char* const kFollowsAccess = "pellixKitFollowsKeyboardAccess";

struct Glyph {
    const char* icon; // freedesktop icon name
    const char* svg;  // our own drawing on a 16 by 16 grid, or null
};

// Our drawings are black on clear; tintedSymbol() colours them.
const std::map<QString, Glyph>& glyphs()
{
    static const std::map<QString, Glyph> table = {
        {QStringLiteral("pencil"),
         {"document-edit-symbolic",
          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M11.2 1.6l3.2 3.2-8.9 8.9-4 .8.8-4z"
          "M10 2.8l3.2 3.2' fill='none' stroke='#000' stroke-width='1.8' stroke-linejoin='round'/></svg>"}},
        {QStringLiteral("trash"),
         {"user-trash-symbolic",
          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M2 4h12M6 4V2h4v2M3.5 4l1 10h7l1-10"
          "M6.5 7v4.5M9.5 7v4.5' fill='none' stroke='#000' stroke-width='1.6' stroke-linejoin='round'/></svg>"}},
        {QStringLiteral("play.fill"),
         {"media-playback-start-symbolic",
          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M4 2.2l10 5.8-10 5.8z'/></svg>"}},
        {QStringLiteral("xmark"),
         {"window-close-symbolic",
          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M3 3l10 10M13 3L3 13' stroke='#000' "
          "stroke-width='2' stroke-linecap='round'/></svg>"}},
        {QStringLiteral("checkmark"),
         {"object-select-symbolic",
          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M2.5 8.5l3.5 3.5 7.5-8' fill='none' "
          "stroke='#000' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/></svg>"}},
        {QStringLiteral("chevron.down"),
         {"pan-down-symbolic",
          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M3 6l5 5 5-5' fill='none' "
          "stroke='#000' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/></svg>"}},
        {QStringLiteral("mic"), {"audio-input-microphone-symbolic", nullptr}},
        {QStringLiteral("mic.fill"), {"audio-input-microphone-symbolic", nullptr}},
        {QStringLiteral("waveform"), {"audio-volume-high-symbolic", nullptr}},
        {QStringLiteral("moon.fill"),
         {"weather-clear-night-symbolic",
          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M10.2 1.3A6.9 6.9 0 1 0 14.7 11 "
          "5.6 5.6 0 0 1 10.2 1.3z'/></svg>"}},
        {QStringLiteral("sun.max.fill"),
         {"weather-clear-symbolic",
          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><circle cx='8' cy='8' r='3.3'/><path "
          "d='M8 .8v2.2M8 13v2.2M.8 8H3M13 8h2.2M2.9 2.9l1.6 1.6M11.5 11.5l1.6 1.6M2.9 13.1l1.6-1.6M11.5 4.5l1.6-1.6' "
          "stroke='#000' stroke-width='1.6' stroke-linecap='round'/></svg>"}},
        {QStringLiteral("exclamationmark.triangle.fill"), {"dialog-warning-symbolic", nullptr}},
        {QStringLiteral("gearshape"), {"emblem-system-symbolic", nullptr}},
    };
    return table;
}

// Accessibility for Pressable views: their role, their value and a press
// action that runs what a click runs. The view is looked up again on every
// call: a request may come while the view is being taken down, when its
// Pressable part is gone already.
class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* w, Pressable* p) : QAccessibleWidget(w, p->accessibleRole()) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const Pressable* p = pressable();
            return p ? p->accessibleValue() : QString();
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (const Pressable* p = pressable(); p && p->canPress())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        Pressable* p = pressable();
        if (name == pressAction() && p && p->canPress())
            p->accessiblePress();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    Pressable* pressable() const { return dynamic_cast<Pressable*>(object()); }
};

// Qt's own interface for scroll areas hands out a child by its index without
// checking the index against the children it has at that moment (the
// viewport, each scroll bar while it shows, the corner widget). An
// accessibility client asks for the children it counted a moment before; a
// scroll bar that hid in between (the page grew shorter) leaves the last
// index past the end of the list, and what lies there is taken for an
// object, which crashes the program or corrupts its memory. This interface
// gives the same children and nothing for an index past them.
class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList children = shown();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index))
                                                     : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(shown().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QWidgetList shown() const
    {
        QWidgetList children;
        auto* area = qobject_cast<QAbstractScrollArea*>(object());
        if (!area)
            return children;
        if (QWidget* viewport = area->viewport())
            children << viewport;
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            if (bar && bar->isVisible() && bar->parentWidget())
                children << bar->parentWidget();
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
            children << corner;
        return children;
    }
};

// Factories are asked once per class of the object, its own first, then up
// the hierarchy, the factory installed last first. A scroll area is answered
// at the two classes Qt's own factory answers it at (a text view or a list
// is answered by Qt at its own class before that).
QAccessibleInterface* kitFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("QScrollArea") || className == QLatin1String("QAbstractScrollArea")) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            return new ScrollAreaAccessible(area);
        return nullptr;
    }
    if (auto* p = dynamic_cast<Pressable*>(object))
        return new PressableAccessible(widget, p);
    return nullptr;
}

// Under a window manager that focuses the window a click lands in, the
// window turns active just before that click reaches it. A window that
// became active while the pointer rested in it is marked; the next press
// the platform hands the window is then the click that brought it forward,
// for as long as that press lasts. Moving the pointer in the window takes
// the mark away.
const char* const kActivatedStill = "pellixKitActivatedStill";
const char* const kPressBroughtForward = "pellixKitPressBroughtForward";

class ActivationWatch final : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::WindowActivate && type != QEvent::MouseMove && type != QEvent::Enter
            && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
            return false;
        // The platform hands pointer events to the window; activation comes
        // to the widget the window shows.
        QWindow* window = qobject_cast<QWindow*>(object);
        if (auto* widget = qobject_cast<QWidget*>(object); type == QEvent::WindowActivate && widget && widget->isWindow())
            window = widget->windowHandle();
        if (!window)
            return false;
        if (type == QEvent::MouseButtonPress)
            window->setProperty(kPressBroughtForward, window->property(kActivatedStill).toBool());
        else if (type == QEvent::MouseButtonRelease)
            window->setProperty(kPressBroughtForward, false);
        window->setProperty(kActivatedStill, type == QEvent::WindowActivate);
        return false;
    }
};

} // namespace

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(qMax(1, int(std::lround(size))));
    f.setWeight(weight);
    return f;
}

bool fullKeyboardAccess()
{
    return g_fullKeyboardAccess;
}

void setFullKeyboardAccess(bool on)
{
    g_fullKeyboardAccess = on;
    if (!qApp)
        return;
    for (QWidget* w : QApplication::allWidgets())
        if (w->property(kFollowsAccess).toBool())
            followKeyboardAccess(w);
}

void followKeyboardAccess(QWidget* view)
{
    view->setProperty(kFollowsAccess, true);
    view->setFocusPolicy(g_fullKeyboardAccess ? Qt::TabFocus : Qt::NoFocus);
    if (!g_fullKeyboardAccess && view->hasFocus())
        view->clearFocus();
}

bool keepColour(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    if (w->palette().color(role) == colour)
        return false;
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
    return true;
}

bool isActivationKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return key == Qt::Key_Return || key == Qt::Key_Space || key == Qt::Key_Enter;
}

bool isActivationKey(const QKeyEvent* event)
{
    return isActivationKey(event->key(), event->modifiers());
}

void pointWhileEnabled(QWidget* view)
{
    if (view->isEnabled())
        view->setCursor(Qt::PointingHandCursor);
    else
        view->setCursor(Qt::ArrowCursor);
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    const qreal r = std::max<qreal>(0, std::min({radius, rect.width() / 2, rect.height() / 2}));
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintSurface(QWidget* view, qreal radius, const QColor& fill)
{
    paintSurface(view, radius, fill, Brand::line());
}

void paintSurface(QWidget* view, qreal radius, const QColor& fill, const QColor& border, qreal borderWidth)
{
    QPainter p(view);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = borderWidth / 2;
    const QPainterPath shape = roundedRect(QRectF(view->rect()).adjusted(half, half, -half, -half), radius);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, borderWidth));
    p.drawPath(shape);
}

qreal capsuleRadius(const QRectF& bounds, qreal inset)
{
    return bounds.height() * 0.5 - inset;
}

QRectF flipY(const QRectF& r, qreal height)
{
    return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height());
}

QPointF flipY(const QPointF& p, qreal height)
{
    return QPointF(p.x(), height - p.y());
}

QString symbolIconName(const QString& name)
{
    const auto it = glyphs().find(name);
    return it == glyphs().end() ? QString() : QString::fromLatin1(it->second.icon);
}

QIcon symbol(const QString& name)
{
    const auto it = glyphs().find(name);
    if (it == glyphs().end())
        return {};
    if (!it->second.svg)
        return QIcon::fromTheme(QString::fromLatin1(it->second.icon));
    QSvgRenderer svg(QByteArray(it->second.svg));
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    svg.render(&p);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

QImage tintedSymbol(const QString& name, int size, const QColor& colour)
{
    const QIcon icon = symbol(name);
    if (icon.isNull() || size <= 0)
        return {};
    QImage image = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(image.rect(), colour);
    return image;
}

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(kitFactory);
}

void watchActivation()
{
    static ActivationWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new ActivationWatch;
    qApp->installEventFilter(watch);
}

bool pressBringsWindowForward(const QWidget* view)
{
    const QWidget* top = view->window();
    if (!top->isActiveWindow())
        return true;
    const QWindow* handle = top->windowHandle();
    return handle && handle->property(kPressBroughtForward).toBool();
}

bool reduceMotion()
{
    return g_reduceMotion ? *g_reduceMotion : Motion::reduced();
}

void setReduceMotion(bool on)
{
    g_reduceMotion = on;
}

} // namespace Kit
