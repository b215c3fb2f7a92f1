#include "presentation/kit/SegmentTabs.h"

#include "presentation/Brand.h"
#include "presentation/kit/ViewFactories.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

SegmentTabs::SegmentTabs(const QStringList& titles, int selected, std::function<void(int)> pickFn, QWidget* parent)
    : QWidget(parent)
    , onPick(std::move(pickFn))
{
    Kit::installAccessibility();
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    QPointer<SegmentTabs> self = this;
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], [self, i] { if (self) self->pick(i); }, this);
        segment->setSelected(i == selected);
        segments_.push_back(segment);
        row->addWidget(segment, 1);
    }
}

qreal SegmentTabs::segmentWidth(qreal barWidth, int count)
{
    return count > 0 ? (barWidth - 8 - 4 * (count - 1)) / count : 0;
}

QSize SegmentTabs::sizeHint() const
{
    int widest = 0;
    for (Segment* s : segments_)
        widest = std::max(widest, s->sizeHint().width());
    const int n = int(segments_.size());
    return {8 + n * widest + std::max(0, n - 1) * 4, 40};
}

void SegmentTabs::pick(int index)
{
    for (size_t j = 0; j < segments_.size(); ++j)
        segments_[j]->setSelected(int(j) == index);
    if (onPick)
        onPick(index);
}

void SegmentTabs::paintEvent(QPaintEvent*)
{
    Kit::paintSurface(this, 11, Brand::panel());
}

SegmentTabs::Segment::Segment(const QString& title, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , label_(new BrandLabel(title, Brand::Role::mute, Kit::systemFont(14), BrandLabel::Lines::one))
    , action_(std::move(action))
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(8, 0, 8, 0);
    box->addWidget(label_, 0, Qt::AlignCenter);
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    Kit::followKeyboardAccess(this);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred); // every segment equally wide
    policy.setHorizontalStretch(1);
    setSizePolicy(policy);
    refresh();
}

void SegmentTabs::Segment::setSelected(bool on)
{
    selected_ = on;
    refresh();
}

void SegmentTabs::Segment::refresh()
{
    label_->setRole(selected_ ? Brand::Role::ink : Brand::Role::mute);
    label_->setFont(Kit::systemFont(14, selected_ ? QFont::DemiBold : QFont::Normal));
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
    update();
}

bool SegmentTabs::Segment::accessiblePress()
{
    if (action_)
        action_();
    return true;
}

void SegmentTabs::Segment::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Kit::roundedRect(QRectF(rect()), 8);
    if (selected_)
        p.fillPath(shape, Brand::accentWash());
    if (hasFocus()) {
        p.setPen(QPen(Brand::accent(), 2));
        p.drawPath(Kit::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8));
    }
}

void SegmentTabs::Segment::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && action_)
        action_(); // on press, also in a window that is not active
}

void SegmentTabs::Segment::keyPressEvent(QKeyEvent* e)
{
    if (Kit::isActivationKey(e)) {
        if (action_)
            action_();
        return;
    }
    QWidget::keyPressEvent(e);
}
