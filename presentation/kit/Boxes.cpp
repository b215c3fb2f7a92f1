#include "presentation/kit/Boxes.h"

#include "presentation/kit/Kit.h"
#include "presentation/kit/ViewFactories.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

// --- SideBySide -------------------------------------------------------------

SideBySide::SideBySide(QWidget* left, QWidget* right, const QMargins& insets, int spacing, QWidget* parent)
    : QWidget(parent)
    , left_(left)
    , right_(right)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(insets);
    row->setSpacing(spacing);
    QSizePolicy keep = right->sizePolicy();
    keep.setHorizontalPolicy(QSizePolicy::Fixed);
    right->setSizePolicy(keep);
    row->addWidget(left, 1, Qt::AlignVCenter);
    row->addWidget(right, 0, Qt::AlignVCenter);
}

// --- Card -------------------------------------------------------------------

namespace {

// Draws a card's border over its rows, and covers what the rows of a list
// card paint outside its rounded corners with the window's background: a
// widget cannot clip its children to a rounded shape.
class CardRim : public QWidget {
public:
    CardRim(Card* card) : QWidget(card), card_(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const QPainterPath shape = Kit::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 16);
        if (card_->style() == Card::Style::list) {
            QPainterPath outside;
            outside.addRect(bounds);
            p.fillPath(outside.subtracted(Kit::roundedRect(bounds, 16)), Brand::bg());
        }
        p.setPen(QPen(Brand::line(), 1));
        p.drawPath(shape);
    }

private:
    Card* card_;
};

} // namespace

Card::Card(Style style, int spacing, QWidget* parent)
    : QWidget(parent)
    , stack_(new KitStack(style == Style::list ? 1 : spacing))
    , style_(style)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(stack_);
    if (style == Style::padded)
        stack_->setInsets(QMargins(15, 15, 15, 15));
    rim_ = new CardRim(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

Card* Card::add(QWidget* view)
{
    stack_->add(view);
    rim_->raise();
    return this;
}

QColor Card::fill() const
{
    return style_ == Style::list ? Brand::line() : Brand::panel();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Kit::roundedRect(QRectF(rect()), 16), fill());
}

void Card::resizeEvent(QResizeEvent* e)
{
    rim_->setGeometry(rect());
    rim_->raise();
    QWidget::resizeEvent(e);
}

// --- BorderedBox ------------------------------------------------------------

BorderedBox::BorderedBox(QWidget* parent) : QWidget(parent) {}

void BorderedBox::paintEvent(QPaintEvent*)
{
    Kit::paintSurface(this, 10, Brand::panel());
}

// --- Badge ------------------------------------------------------------------

Badge::Badge(const QString& text, QWidget* parent)
    : QWidget(parent)
    , label_(new BrandLabel(text, Brand::Role::accent, Kit::systemFont(11.5, QFont::DemiBold), BrandLabel::Lines::one))
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(8, 2, 8, 2);
    box->addWidget(label_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Kit::roundedRect(QRectF(rect()), radiusFor(height())), Brand::accentWash());
}

// --- Chip -------------------------------------------------------------------

Chip::Chip(const QString& word, std::function<void()> remove, QWidget* parent)
    : QWidget(parent)
    , onRemove(std::move(remove))
    , word_(word)
{
    auto* label = new BrandLabel(word, Brand::Role::ink, Kit::systemFont(12.5, QFont::Medium), BrandLabel::Lines::one);
    mark_ = new TextButton(QStringLiteral("\u2715"), [this] {
        if (onRemove)
            onRemove();
    });
    mark_->setFont(Kit::systemFont(10, QFont::Bold));
    mark_->setTint(Brand::Role::mute);
    mark_->setAccessibleName(QStringLiteral("Remove ") + word);
    mark_->setFixedWidth(14);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(4);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::paintEvent(QPaintEvent*)
{
    Kit::paintSurface(this, 12.5, Brand::accentWash());
}

// --- FlowView ---------------------------------------------------------------

FlowView::FlowView(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowView::addView(QWidget* view)
{
    view->setParent(this);
    view->show();
    relayout();
}

FlowView::Flow FlowView::flow(const std::vector<QSize>& sizes, int width, int hGap, int vGap)
{
    Flow f;
    int x = 0, y = 0, rowHeight = 0;
    for (const QSize& s : sizes) {
        if (x > 0 && x + s.width() > width) {
            y += rowHeight + vGap;
            x = 0;
            rowHeight = 0;
        }
        f.frames.emplace_back(x, y, s.width(), s.height());
        rowHeight = std::max(rowHeight, s.height());
        x += s.width() + hGap;
    }
    f.height = sizes.empty() ? 0 : y + rowHeight;
    return f;
}

std::vector<QWidget*> FlowView::items() const
{
    std::vector<QWidget*> out;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden())
            out.push_back(w);
    return out;
}

namespace {
std::vector<QSize> sizesOf(const std::vector<QWidget*>& items)
{
    std::vector<QSize> sizes;
    for (QWidget* w : items)
        sizes.push_back(w->sizeHint().expandedTo(w->minimumSize()));
    return sizes;
}
} // namespace

int FlowView::heightForWidth(int width) const
{
    return flow(sizesOf(items()), width).height;
}

QSize FlowView::sizeHint() const
{
    const auto sizes = sizesOf(items());
    int w = 0;
    for (const QSize& s : sizes)
        w += s.width() + (w ? hGap : 0);
    return {w, flow(sizes, width() > 0 ? width() : w).height};
}

QSize FlowView::minimumSizeHint() const
{
    return {0, 0};
}

void FlowView::relayout()
{
    const auto list = items();
    const Flow f = flow(sizesOf(list), width());
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->setGeometry(f.frames[i]);
    if (f.height != lastHeight_) {
        lastHeight_ = f.height;
        updateGeometry();
    }
}

bool FlowView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        // A child being added is not made yet: lay out once it is.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        break;
    case QEvent::LayoutRequest:
        relayout();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void FlowView::resizeEvent(QResizeEvent* e)
{
    relayout();
    QWidget::resizeEvent(e);
}
