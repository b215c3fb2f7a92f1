#include "stats/UsagePlot.h"

#include "foundation/LocalFormat.h"
#include "stats/WordStats.h"

#include <algorithm>
#include <cmath>

namespace UsagePlot {

qint64 niceTop(qint64 largest)
{
    if (largest <= 0)
        return 100;
    qint64 p = 1;
    while (p <= largest / 10)
        p *= 10;
    for (qint64 step : {p, 2 * p, 5 * p})
        if (step >= largest)
            return step;
    return 10 * p;
}

QRectF plotRect(const QSizeF& view)
{
    return QRectF(0, labelHeight, view.width() - axisWidth, view.height() - labelHeight - topAir);
}

QString axisLabel(qint64 value, const LocalFormat& format)
{
    if (value >= 10'000 || (value >= 1'000 && value % 1'000 == 0))
        return QString::number(value / 1'000) + QLatin1Char('k');
    return WordStats::number(value, format);
}

QList<GridLine> gridLines(qint64 top, const QRectF& plot, const LocalFormat& format)
{
    QList<GridLine> lines;
    for (int i = 0; i < 3; ++i) {
        GridLine line;
        line.y = std::round(plot.top() + plot.height() * i / 2.0) + 0.5;  // plot.top() is its y-up bottom
        line.dashed = i > 0;
        line.label = i == 0 ? QStringLiteral("0") : axisLabel(top * i / 2, format);
        lines.append(line);
    }
    return lines;
}

qreal slotWidth(const QRectF& plot, int bars)
{
    return plot.width() / std::max(1, bars);
}

qreal barWidth(qreal slot)
{
    return std::clamp(slot * 0.6, 3.0, 28.0);
}

QList<QRectF> barRects(const QList<Usage::Bar>& bars, qint64 top, const QRectF& plot)
{
    QList<QRectF> rects;
    const qreal slot = slotWidth(plot, int(bars.size()));
    const qreal w = barWidth(slot);
    for (int j = 0; j < bars.size(); ++j) {
        const qreal x = plot.left() + slot * j + (slot - w) / 2;
        qreal h = 0;
        if (bars[j].words > 0 && top > 0)
            h = std::max(3.0, plot.height() * double(bars[j].words) / double(top));
        rects.append(QRectF(x, plot.top(), w, h));
    }
    return rects;
}

qreal barRadius(const QRectF& bar)
{
    return std::min({bar.height() / 2, bar.width() / 2, 4.0});
}

qreal labelLeft(const QRectF& bar, qreal textWidth, const QRectF& plot)
{
    qreal x = bar.left() + bar.width() / 2 - textWidth / 2;
    if (x < 0)
        x = 0;
    if (x + textWidth > plot.right())
        x = plot.right() - textWidth;
    return x;
}

std::optional<int> barAt(const QPointF& point, const QSizeF& view, int bars)
{
    const QRectF plot = plotRect(view);
    if (bars <= 0 || point.x() >= plot.right())
        return std::nullopt;
    const int index = int(point.x() / slotWidth(plot, bars));
    return std::clamp(index, 0, bars - 1);
}

Grid grid(int cells, const QSizeF& view)
{
    Grid g;
    g.columns = std::max(1, (cells + 6) / 7);
    g.cell = std::min((view.height() - labelHeight) / 7, view.width() / g.columns);
    g.origin = QPointF((view.width() - g.cell * g.columns) / 2,
                       std::round((view.height() - labelHeight - g.cell * 7) / 2) + labelHeight);
    g.gap = std::max(1.0, std::round(g.cell * 0.18));
    return g;
}

QRectF cellRect(const Grid& g, int index)
{
    const qreal side = g.cell - g.gap;
    return QRectF(g.origin.x() + (index / 7) * g.cell, g.origin.y() + g.cell * (6 - index % 7), side, side);
}

std::optional<int> cellAt(const Grid& g, const QPointF& point, const QList<std::optional<Usage::Cell>>& cells)
{
    if (g.cell <= 0 || point.x() < g.origin.x() || point.y() < g.origin.y())
        return std::nullopt;
    const int column = int((point.x() - g.origin.x()) / g.cell);
    const int rowUp = int((point.y() - g.origin.y()) / g.cell);
    if (rowUp >= 7 || column >= g.columns)
        return std::nullopt;
    const int index = column * 7 + (6 - rowUp);
    if (index >= cells.size() || !cells[index])
        return std::nullopt;
    return index;
}

std::optional<qreal> cellLevel(qint64 words, qint64 most)
{
    if (words < 1 || most < 1)
        return std::nullopt;
    const double r = double(words) / double(most);
    if (r > 0.75)
        return 1.0;
    if (r > 0.5)
        return 0.75;
    if (r > 0.25)
        return 0.5;
    return 0.3;
}

qint64 mostWords(const QList<std::optional<Usage::Cell>>& cells)
{
    qint64 most = 0;
    for (const auto& cell : cells)
        if (cell)
            most = std::max(most, cell->words);
    return most;
}

QList<MonthLabel> monthLabels(const Grid& g, const QList<std::optional<Usage::Cell>>& cells, const LocalFormat& format)
{
    QList<MonthLabel> labels;
    std::optional<int> last;
    for (int i = 0; i < cells.size(); i += 7) {
        if (!cells[i])
            continue;
        const int month = cells[i]->date.month();
        const int column = i / 7;
        if (month == last || column >= g.columns - 2)
            continue;
        if (!last && column != 0) {
            last = month;
            continue;
        }
        labels.append({QPointF(cellRect(g, i).left(), g.origin.y() - labelHeight + 2),
                       format.day(cells[i]->date, QStringLiteral("MMM"))});
        last = month;
    }
    return labels;
}

} // namespace UsagePlot
