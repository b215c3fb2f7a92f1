#include "stats/UsageBars.h"

#include "foundation/LocalFormat.h"
#include "presentation/Brand.h"
#include "presentation/kit/Kit.h"
#include "stats/UsagePlot.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

QFont labelFont()
{
    return Brand::figures(11.5, QFont::Normal);
}

QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

// Text whose lower-left corner is at a y-up point.
void drawText(QPainter& p, const QPointF& at, const QString& text, qreal viewHeight)
{
    const QFontMetricsF metrics(p.font());
    p.drawText(QRectF(at.x(), viewHeight - at.y() - metrics.height(), metrics.horizontalAdvance(text) + 1,
                      metrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

UsageBars::UsageBars(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);  // hover also while the window is not active
}

qint64 UsageBars::niceTop(qint64 largest)
{
    return UsagePlot::niceTop(largest);
}

void UsageBars::setBars(const QList<Usage::Bar>& bars)
{
    setHovered(std::nullopt);
    bars_ = bars;
    update();
}

void UsageBars::setHovered(std::optional<int> index)
{
    if (index == hovered_)
        return;
    hovered_ = index;
    update();
    if (onHover)
        onHover(index);
}

void UsageBars::paintEvent(QPaintEvent*)
{
    const LocalFormat& format = format_ ? *format_ : LocalFormat::current();
    const qreal H = height();
    const QRectF plot = UsagePlot::plotRect(size());
    qint64 largest = 0;
    for (const Usage::Bar& bar : bars_)
        largest = std::max(largest, bar.words);
    const qint64 top = UsagePlot::niceTop(largest);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(labelFont());
    const QFontMetricsF metrics(p.font());

    for (const UsagePlot::GridLine& line : UsagePlot::gridLines(top, plot, format)) {
        QPen pen(Brand::line(), 1);
        if (line.dashed)
            pen.setDashPattern({2, 3});
        p.setPen(pen);
        p.drawLine(QPointF(plot.left(), H - line.y), QPointF(plot.right(), H - line.y));
        p.setPen(Brand::mute());
        drawText(p, QPointF(plot.right() + 8, line.y - metrics.height() / 2), line.label, H);
    }

    const QList<QRectF> rects = UsagePlot::barRects(bars_, top, plot);
    for (int j = 0; j < rects.size(); ++j) {
        const QRectF& bar = rects[j];
        if (bar.height() > 0) {
            const QColor colour = !hovered_ || *hovered_ == j ? Brand::accent() : withOpacity(Brand::accent(), 0.35);
            p.fillPath(Kit::roundedRect(Kit::flipY(bar, H), UsagePlot::barRadius(bar)), colour);
        }
        const QString& label = bars_[j].label;
        if (!label.isEmpty()) {
            p.setPen(Brand::mute());
            drawText(p, QPointF(UsagePlot::labelLeft(bar, metrics.horizontalAdvance(label), plot), 2), label, H);
        }
    }
}

void UsageBars::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF upward = Kit::flipY(event->position(), height());
    setHovered(UsagePlot::barAt(upward, size(), int(bars_.size())));
}

void UsageBars::leaveEvent(QEvent*)
{
    setHovered(std::nullopt);
}

UsageHeatmap::UsageHeatmap(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

void UsageHeatmap::setCells(const QList<std::optional<Usage::Cell>>& cells)
{
    cells_ = cells;
    if (hovered_ && (*hovered_ >= cells_.size() || !cells_[*hovered_]))
        hovered_.reset();
    update();
}

void UsageHeatmap::setHovered(std::optional<int> index)
{
    if (index == hovered_)
        return;
    hovered_ = index;
    update();
    if (onHover)
        onHover(index ? cells_[*index] : std::nullopt);
}

void UsageHeatmap::paintEvent(QPaintEvent*)
{
    const LocalFormat& format = format_ ? *format_ : LocalFormat::current();
    const qreal H = height();
    const UsagePlot::Grid grid = UsagePlot::grid(int(cells_.size()), size());
    const qint64 most = UsagePlot::mostWords(cells_);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < cells_.size(); ++i) {
        if (!cells_[i])
            continue;
        const std::optional<qreal> level = UsagePlot::cellLevel(cells_[i]->words, most);
        QColor colour = level ? withOpacity(Brand::accent(), *level) : Brand::line();
        if (hovered_ && *hovered_ != i)
            colour = withOpacity(colour, 0.45);
        p.fillPath(Kit::roundedRect(Kit::flipY(UsagePlot::cellRect(grid, i), H), 2), colour);
    }

    p.setFont(labelFont());
    p.setPen(Brand::mute());
    for (const UsagePlot::MonthLabel& label : UsagePlot::monthLabels(grid, cells_, format))
        drawText(p, label.at, label.text, H);
}

void UsageHeatmap::mouseMoveEvent(QMouseEvent* event)
{
    const UsagePlot::Grid grid = UsagePlot::grid(int(cells_.size()), size());
    setHovered(UsagePlot::cellAt(grid, Kit::flipY(event->position(), height()), cells_));
}

void UsageHeatmap::leaveEvent(QEvent*)
{
    setHovered(std::nullopt);
}
