#include "presentation/kit/PaddedField.h"

#include "presentation/Brand.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/ViewFactories.h"

#include <QPainter>

#include <cmath>

QRectF PaddedCell::adjust(const QRectF& rect, qreal textHeight) const
{
    const bool finite = std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
                        std::isfinite(rect.height());
    if (!finite || rect.width() <= leading + 2 * inset + 1 || rect.height() <= 0)
        return rect;
    QRectF r = rect.adjusted(inset + leading, 0, -inset, 0);
    if (textHeight > 0 && textHeight < r.height()) {
        const qreal shift = std::round((r.height() - textHeight) / 2);
        r.setY(r.y() + shift);
        r.setHeight(textHeight);
    }
    return r;
}

PaddedField::PaddedField(const QString& placeholder, QWidget* parent) : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    setFont(Kit::systemFont(14));
    setFrame(false);
    setFixedHeight(32);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    Kit::keepColour(this, QPalette::Base, Qt::transparent);
    place();
}

void PaddedField::setPrefix(const QString& text)
{
    if (!prefix_)
        prefix_ = new BrandLabel(text, Brand::Role::ink, Kit::systemFont(14, QFont::DemiBold), BrandLabel::Lines::one, this);
    else
        prefix_->setText(text);
    prefix_->setAttribute(Qt::WA_TransparentForMouseEvents);
    prefix_->show();
    cell_.leading = prefix_->sizeHint().width() + 4;
    place();
}

QColor PaddedField::borderColour() const
{
    return editing() ? Brand::accent() : Brand::line();
}

void PaddedField::place()
{
    const QRectF bounds(rect());
    const QRectF text = cell_.adjust(bounds, 0);
    setTextMargins(int(std::lround(text.left() - bounds.left())), 0, int(std::lround(bounds.right() - text.right())), 0);
    if (prefix_) {
        const QSize s = prefix_->sizeHint();
        prefix_->setGeometry(11, (height() - s.height()) / 2, s.width(), s.height());
    }
}

void PaddedField::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    place();
}

void PaddedField::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    update();
}

void PaddedField::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    update();
}

void PaddedField::paintEvent(QPaintEvent* e)
{
    Kit::keepColour(this, QPalette::Text, Brand::ink());
    Kit::keepColour(this, QPalette::PlaceholderText, Brand::mute());
    Kit::keepColour(this, QPalette::Base, Qt::transparent);
    Kit::paintSurface(this, 10, Brand::panel(), borderColour());
    QLineEdit::paintEvent(e);
}
