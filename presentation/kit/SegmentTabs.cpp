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

SegmentTabs::Segment::Segment(const QString& title, std::function<void()> action, QWidget* parent, const Look& look)
    : QWidget(parent)
    , title_(title)
    , look_(look)
    , label_(new BrandLabel(title, Brand::Role::mute, Kit::systemFont(look.fontSize, look.weight), BrandLabel::Lines::one))
    , action_(std::move(action))
{
    auto* box = new QHBoxLayout(this);
    if (look.width > 0) {
        setFixedWidth(qRound(look.width));
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(label_); // the whole width, so a semibold title is not cut
    } else {
        box->setContentsMargins(8, 0, 8, 0);
        box->addWidget(label_, 0, Qt::AlignCenter);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred); // every segment equally wide
        policy.setHorizontalStretch(1);
        setSizePolicy(policy);
    }
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    Kit::followKeyboardAccess(this);
    refresh();
}

void SegmentTabs::Segment::setSelected(bool on)
{
    selected_ = on;
    refresh();
}

void SegmentTabs::Segment::refresh()
{
    label_->setRole(selected_ ? look_.selectedRole : Brand::Role::mute);
    QFont font = Kit::systemFont(look_.fontSize, selected_ ? QFont::DemiBold : look_.weight);
    // Desktop faces run wider than the one fixed widths were made for.
    const qreal over = QFontMetricsF(font).horizontalAdvance(title_) - (width() - 2);
    if (look_.width > 0 && over > 0 && title_.size() > 1)
        font.setLetterSpacing(QFont::AbsoluteSpacing, -over / qreal(title_.size() - 1));
    label_->setFont(font);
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
    if (selected_)
        p.fillPath(Kit::roundedRect(QRectF(rect()), look_.corner), Brand::accentWash());
    if (hasFocus() && keyboardFocus_) {
        p.setPen(QPen(Brand::accent(), 2));
        p.drawPath(Kit::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), look_.corner));
    }
}

void SegmentTabs::Segment::focusInEvent(QFocusEvent* e)
{
    // The window hands its first control focus when it opens; the ring is
    // for focus the user moved there.
    keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(e);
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
