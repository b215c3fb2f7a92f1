#include "presentation/kit/Buttons.h"

#include "presentation/kit/Kit.h"

#include <QEnterEvent>
#include <QPainter>

#include <cmath>

namespace {

void connectAction(QAbstractButton* button, std::function<void()> action)
{
    if (action)
        QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
}

void drawTitle(QPainter& p, const QAbstractButton* b, const QColor& colour)
{
    p.setFont(b->font());
    p.setPen(colour);
    p.drawText(b->rect(), Qt::AlignCenter | Qt::TextSingleLine, b->text());
}

void drawFocus(QPainter& p, const QWidget* w, const QPainterPath& shape)
{
    if (!w->hasFocus())
        return;
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Brand::accent(), 2));
    p.drawPath(shape);
    p.restore();
}

} // namespace

// --- KitButton --------------------------------------------------------------

KitButton::KitButton(const QString& title, std::function<void()> action, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    Kit::followKeyboardAccess(this);
    Kit::pointWhileEnabled(this);
    connectAction(this, std::move(action));
}

int KitButton::ownWidth() const
{
    return int(std::ceil(fontMetrics().horizontalAdvance(text()))) + 4;
}

void KitButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        Kit::pointWhileEnabled(this);
        update();
    }
    QAbstractButton::changeEvent(e);
}

// --- TextButton -------------------------------------------------------------

TextButton::TextButton(const QString& title, std::function<void()> action, QWidget* parent)
    : KitButton(title, std::move(action), parent)
{
}

void TextButton::setTint(Brand::Role role)
{
    tint_ = role;
    update();
}

QSize TextButton::sizeHint() const
{
    return {ownWidth(), fontMetrics().height() + 4};
}

QSize TextButton::minimumSizeHint() const
{
    return sizeHint();
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = Brand::color(tint_);
    if (!isEnabled() || isDown())
        c.setAlphaF(c.alphaF() * 0.5);
    drawTitle(p, this, c);
    drawFocus(p, this, Kit::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4));
}


// --- OutlineButton ----------------------------------------------------------

OutlineButton::OutlineButton(const QString& title, std::function<void()> action, QWidget* parent)
    : KitButton(title, std::move(action), parent)
{
    setFont(Kit::systemFont(12.5, QFont::Medium));
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OutlineButton::hintFor(int own)
{
    return {own + 22, 28};
}

QSize OutlineButton::sizeHint() const
{
    return hintFor(ownWidth());
}

void OutlineButton::paintEvent(QPaintEvent*)
{
    Kit::paintSurface(this, 8, Brand::panel());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Kit::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
    if (isDown())
        p.fillPath(shape, Brand::accentWash());
    QColor ink = Brand::ink();
    if (!isEnabled())
        ink.setAlphaF(0.45);
    drawTitle(p, this, ink);
    drawFocus(p, this, shape);
}


// --- FilledButton -----------------------------------------------------------

FilledButton::FilledButton(const QString& title, std::function<void()> action, QWidget* parent)
    : KitButton(title, std::move(action), parent)
{
    setFont(Kit::systemFont(12.5, QFont::DemiBold));
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FilledButton::hintFor(int own)
{
    return {own + 30, 32};
}

QSize FilledButton::sizeHint() const
{
    return hintFor(ownWidth());
}

QColor FilledButton::fillFor(bool enabled)
{
    QColor c = Brand::accent();
    if (!enabled)
        c.setAlphaF(0.4);
    return c;
}

void FilledButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Kit::roundedRect(QRectF(rect()), 12);
    p.fillPath(shape, fillFor(isEnabled()));
    if (isDown())
        p.fillPath(shape, QColor(0, 0, 0, 30));
    // The title keeps its face and colour in every state.
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Brand::accentInk());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    drawFocus(p, this, Kit::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11));
}


// --- IconChip ---------------------------------------------------------------

IconChip::IconChip(const QString& symbol, const QString& label, std::function<void()> action, QFont::Weight weight,
                   qreal size, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(symbol)
    , weight_(weight)
    , pointSize_(size)
{
    setFixedSize(30, 22);
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor); // always, enabled or not
    Kit::followKeyboardAccess(this);
    setAttribute(Qt::WA_Hover);
    connectAction(this, std::move(action));
}

void IconChip::setActive(bool on)
{
    active_ = on;
    update();
}

QColor IconChip::glyphColour(bool active, bool hovering)
{
    if (active)
        return Brand::accentInk();
    return hovering ? Brand::ink() : Brand::mute();
}

void IconChip::enterEvent(QEnterEvent* e)
{
    // Hover shows only in the active window.
    if (window()->isActiveWindow()) {
        hovering_ = true;
        update();
    }
    QAbstractButton::enterEvent(e);
}

void IconChip::leaveEvent(QEvent* e)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void IconChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath capsule = Kit::roundedRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75),
                                                  Kit::capsuleRadius(bounds, 0.75));
    const QColor colour = glyphColour(active_, hovering_);
    if (active_) {
        p.fillPath(capsule, Brand::accent());
    } else {
        p.setPen(QPen(colour, 1.5));
        p.drawPath(capsule);
    }
    const QImage glyph = Kit::tintedSymbol(symbol_, int(std::lround(pointSize_ * 1.2)), colour);
    if (glyph.isNull())
        return;
    const QPoint at(int(std::lround((width() - glyph.width()) / 2.0)), int(std::lround((height() - glyph.height()) / 2.0)));
    p.drawImage(at, glyph);
    if (hasFocus()) {
        p.setPen(QPen(Brand::accent(), 2));
        p.drawPath(capsule);
    }
}
