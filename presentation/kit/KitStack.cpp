#include "presentation/kit/KitStack.h"

#include <algorithm>

#include <QLayoutItem>

StackLayout::StackLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

StackLayout::~StackLayout()
{
    for (Entry& e : items_)
        delete e.item;
}

void StackLayout::addWidget(QWidget* view, int spacingAfter)
{
    addChildWidget(view);
    items_.push_back({new QWidgetItemV2(view), spacingAfter});
    invalidate();
}

void StackLayout::insertWidget(int index, QWidget* view, int spacingAfter)
{
    addChildWidget(view);
    index = std::clamp(index, 0, int(items_.size()));
    items_.insert(items_.begin() + index, {new QWidgetItemV2(view), spacingAfter});
    invalidate();
}

int StackLayout::spacingAfter(QWidget* view) const
{
    for (const Entry& e : items_)
        if (e.item->widget() == view)
            return e.after;
    return -1;
}

void StackLayout::setSpacingAfter(QWidget* view, int spacing)
{
    for (Entry& e : items_)
        if (e.item->widget() == view)
            e.after = spacing;
    invalidate();
}

void StackLayout::setStackSpacing(int spacing)
{
    spacing_ = spacing;
    invalidate();
}

void StackLayout::addItem(QLayoutItem* item)
{
    items_.push_back({item, -1});
    invalidate();
}

QLayoutItem* StackLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[size_t(index)].item : nullptr;
}

QLayoutItem* StackLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = items_[size_t(index)].item;
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

int StackLayout::itemHeight(QLayoutItem* item, int width) const
{
    int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return qBound(item->minimumSize().height(), h, item->maximumSize().height());
}

// Lays the visible items out from the top; gives the height they need.
int StackLayout::layOut(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const int width = rect.width() - m.left() - m.right();
    int y = rect.top() + m.top();
    int pendingGap = 0;
    bool first = true;
    for (const Entry& e : items_) {
        if (e.item->isEmpty())
            continue;
        if (!first)
            y += pendingGap;
        first = false;
        const int h = itemHeight(e.item, width);
        if (apply)
            e.item->setGeometry(QRect(rect.left() + m.left(), y, width, h));
        y += h;
        pendingGap = e.after >= 0 ? e.after : spacing_;
    }
    return y + m.bottom() - rect.top();
}

int StackLayout::heightForWidth(int width) const
{
    // Asked many times per pass by every layout above (stacks nest deeply
    // in the windows) and each answer lays out every wrapped text below:
    // answers are kept until something in the stack changes.
    for (const auto& [w, h] : heights_)
        if (w == width)
            return h;
    const int h = layOut(QRect(0, 0, width, 0), false);
    if (heights_.size() >= 4)
        heights_.erase(heights_.begin());
    heights_.emplace_back(width, h);
    return h;
}

void StackLayout::invalidate()
{
    heights_.clear();
    QLayout::invalidate();
}

QSize StackLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    int w = 0;
    for (const Entry& e : items_)
        if (!e.item->isEmpty())
            w = std::max(w, e.item->sizeHint().width());
    w += m.left() + m.right();
    return {w, heightForWidth(w)};
}

QSize StackLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    int w = 0;
    for (const Entry& e : items_)
        if (!e.item->isEmpty())
            w = std::max(w, e.item->minimumSize().width());
    w += m.left() + m.right();
    int h = m.top() + m.bottom();
    int gap = 0;
    bool first = true;
    for (const Entry& e : items_) {
        if (e.item->isEmpty())
            continue;
        h += (first ? 0 : gap) + e.item->minimumSize().height();
        first = false;
        gap = e.after >= 0 ? e.after : spacing_;
    }
    return {w, h};
}

void StackLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    layOut(rect, true);
}

KitStack::KitStack(int spacing, QWidget* parent)
    : QWidget(parent)
    , layout_(new StackLayout(this))
{
    layout_->setStackSpacing(spacing);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QWidget* KitStack::add(QWidget* view, int spacingAfter)
{
    layout_->addWidget(view, spacingAfter);
    return view;
}

void KitStack::setSpacingAfter(QWidget* view, int spacing)
{
    layout_->setSpacingAfter(view, spacing);
}

void KitStack::setInsets(const QMargins& insets)
{
    layout_->setContentsMargins(insets);
}
