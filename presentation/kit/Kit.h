// Kit: what the controls of the kit share.
//
// The interaction rules of every clickable kit view (pointing-hand cursor,
// keyboard focus only with full keyboard access, the activation keys, the
// accessibility press), the system font in points, the table of glyphs by
// symbol name, and the small geometry the views draw with.
//
// Coordinates: the drawing maths here works in a view's own y-down pixels,
// one point a pixel; a shape the design gives in y-up terms is flipped once
// by flipY().
//
// Main thread only.
#pragma once

#include <QAccessible>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>
#include <QString>

class QKeyEvent;
class QWidget;

namespace Kit {

// The system font at a size in points (one point a pixel).
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);

// Whether Tab reaches every control. Linux desktops let it, so it starts on;
// a test or a desktop that says otherwise turns it off. Changing it re-applies
// the focus rule to every kit view that follows it.
bool fullKeyboardAccess();
void setFullKeyboardAccess(bool on);
// The view takes keyboard focus by Tab only while full keyboard access is on
// (never by a click, as on the desktop this design comes from).
void followKeyboardAccess(QWidget* view);

// Keeps a palette colour of the view equal to a colour taken from Brand at
// paint time; true when it had to change (the view repaints once more).
bool keepColour(QWidget* view, QPalette::ColorRole role, const QColor& colour);

// Return, Space or the keypad's Enter with none of Control, Alt and Super
// held (Shift and the keypad flag do not matter).
bool isActivationKey(const QKeyEvent* event);
bool isActivationKey(int key, Qt::KeyboardModifiers modifiers);

// The pointing-hand cursor over the view while it is enabled, the arrow
// while it is not. Call again on every change of the enabled state.
void pointWhileEnabled(QWidget* view);

// A rounded rectangle; radii above half the smaller side are limited to it.
QPainterPath roundedRect(const QRectF& rect, qreal radius);
// A capsule inside a rectangle inset by `inset` on every side: corner radius
// half the height less the inset (a 30 by 22 chip with inset 0.75 gives 10.25).
qreal capsuleRadius(const QRectF& bounds, qreal inset);
// The kit's surface paint: the view's bounds as a rounded rectangle filled
// with `fill` and outlined in Brand's line colour (or `border`), 1 wide,
// all taken now, so a change of look repaints right.
void paintSurface(QWidget* view, qreal radius, const QColor& fill);
void paintSurface(QWidget* view, qreal radius, const QColor& fill, const QColor& border, qreal borderWidth = 1);

// A y-up rectangle of a view `height` pixels high in y-down terms.
QRectF flipY(const QRectF& upward, qreal height);
QPointF flipY(const QPointF& upward, qreal height);

// Glyphs by the symbol names the design uses ("pencil", "trash",
// "play.fill"...): a small SVG of our own where we drew one, else the
// desktop's freedesktop icon; a null icon for an unknown name.
QIcon symbol(const QString& name);
// The freedesktop icon name a symbol maps to, or empty.
QString symbolIconName(const QString& name);
// The glyph drawn in one colour at `size` pixels (the icon's own pixels
// take the colour), or a null image for an unknown name.
QImage tintedSymbol(const QString& name, int size, const QColor& colour);

// Kit views that are pressed, described and valued by accessibility tools
// (AT-SPI through Qt) implement this; kit.cpp gives them an interface with
// the press action.
class Pressable {
public:
    virtual ~Pressable() = default;
    virtual QAccessible::Role accessibleRole() const = 0;
    // The value read after the name ("On", "selected", "1"); empty for none.
    virtual QString accessibleValue() const { return {}; }
    // What the press action does.
    virtual bool accessiblePress() = 0;
    // Whether the view offers the press action at all.
    virtual bool canPress() const { return true; }
};

// Installs the kit's accessibility factory, for Pressable views and for
// scroll areas (idempotent; the program calls it once its QApplication is up,
// and every Pressable's constructor calls it). It must come after the
// QApplication, whose own factory it overrides.
void installAccessibility();

// Whether a press in the view is the click that brings its window forward:
// the window is not active, or it became active just for this click (a
// window manager focuses the window a click lands in before handing the
// click on). Views that do not act on that click (the sidebar entries) ask;
// watchActivation() must run before their window is first shown
// (idempotent; their constructors call it).
void watchActivation();
bool pressBringsWindowForward(const QWidget* view);

// Whether the user asks the desktop for less motion: the desktop's own
// setting (see Motion) unless a test has set it.
bool reduceMotion();
void setReduceMotion(bool on);

} // namespace Kit
