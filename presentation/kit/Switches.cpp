#include "presentation/kit/Switches.h"

#include "presentation/Brand.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/ViewFactories.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionSlider>

// --- BrandSwitch ------------------------------------------------------------

BrandSwitch::BrandSwitch(bool on, std::function<void(bool)> change, QWidget* parent)
    : QWidget(parent)
    , onChange(std::move(change))
    , on_(on)
{
    Kit::installAccessibility();
    setFixedSize(38, 22);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    describe();
}

void BrandSwitch::setOn(bool on)
{
    on_ = on;
    update();
}

void BrandSwitch::describe()
{
    described_ = on_ ? QStringLiteral("On") : QStringLiteral("Off");
    QAccessibleValueChangeEvent event(this, described_);
    QAccessible::updateAccessibility(&event);
}

QRectF BrandSwitch::knobRect(bool on)
{
    const qreal d = trackH - 2 * inset;
    return QRectF(on ? trackW - inset - d : inset, inset, d, d);
}

void BrandSwitch::toggle()
{
    on_ = !on_;
    update();
    describe();
    if (onChange)
        onChange(on_);
}

bool BrandSwitch::accessiblePress()
{
    toggle();
    return true;
}

void BrandSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath track = Kit::roundedRect(QRectF(0, 0, trackW, trackH).adjusted(0.75, 0.75, -0.75, -0.75), 10.25);
    if (on_) {
        p.fillPath(track, Brand::accent());
    } else {
        p.setPen(QPen(Brand::mute(), 1.5));
        p.drawPath(track);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? Brand::accentInk() : Brand::ink());
    p.drawEllipse(knobRect(on_));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Brand::accent(), 2));
        p.drawPath(Kit::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10));
    }
}

void BrandSwitch::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        toggle();
    else
        QWidget::mousePressEvent(e);
}

void BrandSwitch::keyPressEvent(QKeyEvent* e)
{
    if (Kit::isActivationKey(e)) {
        toggle();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// --- SwitchRow --------------------------------------------------------------

SwitchRow::SwitchRow(const QString& title, const std::optional<QString>& help, bool on,
                     const std::optional<QString>& recommended, bool badgeOnly, std::function<void(bool)> change,
                     QWidget* parent)
    : QWidget(parent)
    , onChange(std::move(change))
    , title_(title)
    , recommended_(recommended)
    , badgeOnly_(badgeOnly)
{
    toggle_ = new BrandSwitch(on, [this](bool v) { changed(v); });

    auto* titleLine = new QWidget;
    auto* line = new QHBoxLayout(titleLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(Label::row(title), 0, Qt::AlignVCenter);
    if (recommended || badgeOnly) {
        badge_ = new Badge(QStringLiteral("Recommended"));
        line->addWidget(badge_, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);

    QList<QWidget*> column{titleLine};
    if (help)
        column.append(Label::help(*help));
    auto* left = Stack::tight(column, 3);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SideBySide(left, toggle_, QMargins(), 16));
    toggle_->setAccessibleName(title);
}

void SwitchRow::changed(bool on)
{
    if (!on && recommended_ && !badgeOnly_) {
        QPointer<BrandSwitch> sw = toggle_;
        RecommendedOff::confirm(title_, *recommended_, toggle_, [this, sw](bool keep) {
            if (!sw)
                return;
            if (keep) {
                sw->setOn(true);
                sw->describe();
            } else if (onChange) {
                onChange(false);
            }
        });
        return;
    }
    if (onChange)
        onChange(on);
}

// --- BrandScroller ----------------------------------------------------------

BrandScroller::BrandScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    // No arrows and no margins: the knob runs the whole length, so the style's
    // knob rectangle (for dragging) is the one drawn.
    setStyleSheet(QStringLiteral("QScrollBar{background:transparent;margin:0;border:none;}"
                                 "QScrollBar::handle{background:transparent;min-height:20px;min-width:20px;}"
                                 "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;}"
                                 "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize BrandScroller::sizeHint() const
{
    const QSize s = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(thickness, s.height()) : QSize(s.width(), thickness);
}

std::optional<QRectF> BrandScroller::knobShape(const QRectF& knob, Qt::Orientation orientation)
{
    const QRectF r = orientation == Qt::Vertical ? knob.adjusted(3.5, 2, -3.5, -2) : knob.adjusted(2, 3.5, -2, -3.5);
    if (r.width() <= 0 || r.height() <= 0)
        return std::nullopt;
    return r;
}

QColor BrandScroller::knobColour()
{
    QColor c = Brand::mute();
    c.setAlphaF(0.38f);
    return c;
}

void BrandScroller::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect knob = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    const auto shape = knobShape(QRectF(knob), orientation());
    if (!shape || maximum() <= minimum())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Kit::roundedRect(*shape, std::min(shape->width(), shape->height()) / 2), knobColour());
}
