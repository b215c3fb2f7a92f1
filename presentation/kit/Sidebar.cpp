#include "presentation/kit/Sidebar.h"

#include "presentation/Brand.h"
#include "presentation/kit/ViewFactories.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// --- SidebarButton ----------------------------------------------------------

SidebarButton::SidebarButton(const QString& title, std::function<void()> act, QWidget* parent)
    : QWidget(parent)
    , action(std::move(act))
    , label_(new BrandLabel(title, Brand::Role::mute, Kit::systemFont(14), BrandLabel::Lines::one, this))
    , pill_(new ColouredView([] { return Brand::accentWash(); }, this))
{
    Kit::installAccessibility();
    Kit::watchActivation();
    pill_->setCornerRadius(7);
    pill_->hide();
    label_->raise();
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    Kit::followKeyboardAccess(this);
}

QRectF SidebarButton::pillRect(const QRectF& b)
{
    return b.adjusted(8, 1, -8, -1);
}

QSize SidebarButton::sizeHint() const
{
    return {8 + 10 + label_->sizeHint().width() + 8 + 8, 32};
}

void SidebarButton::setSelected(bool on)
{
    selected_ = on;
    refresh();
}

void SidebarButton::refresh()
{
    pill_->setVisible(selected_);
    label_->setRole(selected_ ? Brand::Role::ink : Brand::Role::mute);
    label_->setFont(Kit::systemFont(14, selected_ ? QFont::DemiBold : QFont::Normal));
    resizeEvent(nullptr);
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
    update();
}

void SidebarButton::resizeEvent(QResizeEvent*)
{
    const QRect pill = pillRect(QRectF(rect())).toRect();
    pill_->setGeometry(pill);
    const int h = label_->sizeHint().height();
    const int x = pill.left() + 10;
    label_->setGeometry(x, (height() - h) / 2, std::max(0, std::min(label_->sizeHint().width(), pill.right() - 8 - x)), h);
}

bool SidebarButton::accessiblePress()
{
    if (action)
        action();
    return true;
}

void SidebarButton::paintEvent(QPaintEvent*)
{
    if (!hasFocus() || !ringShown_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Brand::accent(), 2));
    p.drawPath(Kit::roundedRect(pillRect(QRectF(rect())), 7));
}

void SidebarButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The click that brings the window forward does not choose an entry.
    if (Kit::pressBringsWindowForward(this)) {
        window()->activateWindow();
        return;
    }
    // Focus follows the chosen entry, so no ring stays on another one.
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    if (action)
        action();
}

void SidebarButton::focusInEvent(QFocusEvent* e)
{
    if (e->reason() != Qt::ActiveWindowFocusReason)
        ringShown_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason
                     || e->reason() == Qt::ShortcutFocusReason;
    update();
    QWidget::focusInEvent(e);
}

void SidebarButton::focusOutEvent(QFocusEvent* e)
{
    // A window that goes to the back and comes forward again keeps the ring
    // only when the keyboard had put it there.
    if (e->reason() != Qt::ActiveWindowFocusReason)
        ringShown_ = false;
    update();
    QWidget::focusOutEvent(e);
}

void SidebarButton::keyPressEvent(QKeyEvent* e)
{
    if (Kit::isActivationKey(e)) {
        if (action)
            action();
        return;
    }
    QWidget::keyPressEvent(e);
}

// --- ChevronGlyph -----------------------------------------------------------

ChevronGlyph::ChevronGlyph(QWidget* parent) : QWidget(parent)
{
    setFixedSize(12, 12);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPolygonF ChevronGlyph::path()
{
    return QPolygonF({QPointF(1.5, 8.16), QPointF(6, 3.6), QPointF(10.5, 8.16)});
}

QColor ChevronGlyph::tint() const
{
    return open_ ? Brand::accent() : Brand::mute();
}

bool ChevronGlyph::turning() const
{
    return turn_ && turn_->state() == QAbstractAnimation::Running;
}

void ChevronGlyph::setOpen(bool open, bool animated)
{
    if (open == open_)
        return;
    open_ = open;
    const qreal target = open ? M_PI : 0;
    if (turn_) {
        turn_->stop();
        turn_->deleteLater();
        turn_ = nullptr;
    }
    if (!animated || Kit::reduceMotion()) {
        angle_ = target;
        update();
        return;
    }
    turn_ = new QVariantAnimation(this);
    turn_->setStartValue(open ? 0.0 : M_PI);
    turn_->setEndValue(target);
    turn_->setDuration(200);
    turn_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toReal();
        update();
    });
    angle_ = open ? 0.0 : M_PI;
    turn_->start();
}

void ChevronGlyph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape's own square, y up, turned about its centre.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(-angle_ * 180 / M_PI);
    p.scale(1, -1);
    p.translate(-6, -6);
    p.setPen(QPen(tint(), 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(path());
}

// --- GlowView ---------------------------------------------------------------

GlowView::GlowView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPointF c = centre();
    QRadialGradient glow(c, 320);
    QColor strong = Brand::accent();
    strong.setAlphaF(0.2f);
    QColor clear = Brand::accent();
    clear.setAlphaF(0);
    glow.setColorAt(0, strong);
    glow.setColorAt(1, clear);
    glow.setSpread(QGradient::PadSpread);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.setClipRect(rect());
    p.drawEllipse(c, 320, 320); // nothing beyond the outer circle
}

// --- ProgressLine -----------------------------------------------------------

ProgressLine::ProgressLine(qreal fraction, QWidget* parent)
    : QWidget(parent)
    , fraction_(std::clamp<qreal>(std::isfinite(fraction) ? fraction : 0, 0, 1))
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

qreal ProgressLine::barWidth(qreal fraction, qreal width, qreal height)
{
    if (!(fraction > 0))
        return 0;
    return std::max(width * std::min<qreal>(fraction, 1), height);
}

void ProgressLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b(rect());
    p.fillPath(Kit::roundedRect(b, 3), Brand::line());
    const qreal w = barWidth(fraction_, b.width(), b.height());
    if (w > 0)
        p.fillPath(Kit::roundedRect(QRectF(0, 0, w, b.height()), 3), Brand::accent());
}
