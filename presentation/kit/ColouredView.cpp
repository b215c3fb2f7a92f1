#include "presentation/kit/ColouredView.h"

#include "presentation/kit/Kit.h"

#include <QPainter>

ColouredView::ColouredView(std::function<QColor()> colourFn, QWidget* parent)
    : QWidget(parent)
    , colour(std::move(colourFn))
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
}

void ColouredView::setCornerRadius(qreal radius)
{
    radius_ = radius;
    update();
}

void ColouredView::paintEvent(QPaintEvent*)
{
    if (!colour)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Kit::roundedRect(QRectF(rect()), radius_), colour());
}
