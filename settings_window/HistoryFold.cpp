#include "settings_window/HistoryFold.h"

#include "presentation/Brand.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/ViewFactories.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

HistoryFold::HistoryFold(const QString& title, const QString& detail, bool open, std::function<void()> toggle,
                         QWidget* parent)
    : QWidget(parent)
    , onToggle(std::move(toggle))
    , open_(open)
{
    Kit::installAccessibility();
    setFixedHeight(50);
    title_ = new BrandLabel(title, Brand::Role::ink, Kit::systemFont(14, QFont::DemiBold), BrandLabel::Lines::one);
    title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    detail_ = new BrandLabel(detail, Brand::Role::mute, Brand::figures(12.5, QFont::Normal), BrandLabel::Lines::one);
    detail_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chevron = new ChevronGlyph;
    chevron->setFixedSize(12, 12);
    chevron->setOpen(open, false);
    chevron->setVisible(bool(onToggle));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addWidget(detail_, 1, Qt::AlignVCenter);
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    if (onToggle) {
        setCursor(Qt::PointingHandCursor);
        Kit::followKeyboardAccess(this);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
    setAccessibleName(title + QStringLiteral(", ") + detail);
}

QString HistoryFold::title() const
{
    return title_->text();
}

QString HistoryFold::detail() const
{
    return detail_->text();
}

QAccessible::Role HistoryFold::accessibleRole() const
{
    return onToggle ? QAccessible::ButtonDropDown : QAccessible::StaticText;
}

QString HistoryFold::accessibleValue() const
{
    if (!onToggle)
        return {};
    return open_ ? QStringLiteral("1") : QStringLiteral("0");
}

bool HistoryFold::accessiblePress()
{
    if (!onToggle)
        return false;
    onToggle();
    return true;
}

void HistoryFold::paintEvent(QPaintEvent*)
{
    QColor fill = Brand::panel();
    if (hovering && onToggle) {
        const QColor ink = Brand::ink();
        fill = QColor::fromRgbF(fill.redF() + (ink.redF() - fill.redF()) * 0.05,
                                fill.greenF() + (ink.greenF() - fill.greenF()) * 0.05,
                                fill.blueF() + (ink.blueF() - fill.blueF()) * 0.05);
    }
    Kit::paintSurface(this, 16, fill);
    if (hasFocus() && onToggle) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::accent(), 2));
        painter.drawPath(Kit::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16));
    }
}

void HistoryFold::enterEvent(QEnterEvent*)
{
    hovering = true;
    update();
}

void HistoryFold::leaveEvent(QEvent*)
{
    hovering = false;
    update();
}

void HistoryFold::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void HistoryFold::mouseReleaseEvent(QMouseEvent* event)
{
    if (onToggle && rect().contains(event->position().toPoint()))
        onToggle();
}

void HistoryFold::keyPressEvent(QKeyEvent* event)
{
    if (onToggle && Kit::isActivationKey(event)) {
        onToggle();
        return;
    }
    QWidget::keyPressEvent(event);
}
