// UsagePlot: where the usage bars and the usage calendar put everything:
// the value axis and its labels, bar slots and shapes, label placement, the
// calendar grid, its cells, colour levels and month labels, and which bar
// or cell lies under the mouse. The views only paint what this decides.
//
// Coordinates are y-up from the view's lower-left corner, in points (one
// point a pixel); the views flip them once when they paint.
#pragma once

#include "stats/Usage.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class LocalFormat;

namespace UsagePlot {

inline constexpr qreal axisWidth = 44;    // the value labels' strip on the right
inline constexpr qreal labelHeight = 20;  // the bar or month labels' strip at the bottom
inline constexpr qreal topAir = 8;

// The value at the top of the axis: the first of p, 2p, 5p, 10p (p the
// largest power of ten not above `largest`) that reaches it; 100 for nothing.
qint64 niceTop(qint64 largest);

// The bars' plot rectangle in a view of the size.
QRectF plotRect(const QSizeF& view);

struct GridLine {
    qreal y = 0;      // centre of the 1-point line
    bool dashed = false;
    QString label;    // drawn right of the plot, centred on the line
};
// The three grid lines, bottom first.
QList<GridLine> gridLines(qint64 top, const QRectF& plot, const LocalFormat& format);
// An axis value: "0", "2,500", "5k", "20k".
QString axisLabel(qint64 value, const LocalFormat& format);

// The width of one bar's slot, and the bar's own width within it.
qreal slotWidth(const QRectF& plot, int bars);
qreal barWidth(qreal slot);
// The bars' rectangles; a bar of no words has zero height.
QList<QRectF> barRects(const QList<Usage::Bar>& bars, qint64 top, const QRectF& plot);
// The corner radius of a bar.
qreal barRadius(const QRectF& bar);
// Where a label of the width starts under a bar: centred, kept inside the
// view's left edge and the plot's right edge.
qreal labelLeft(const QRectF& bar, qreal textWidth, const QRectF& plot);
// The bar under a point, or none right of the plot or without bars.
std::optional<int> barAt(const QPointF& point, const QSizeF& view, int bars);

// The calendar: columns of seven days, oldest at the left.
struct Grid {
    int columns = 1;
    qreal cell = 0;   // side of a cell's slot
    QPointF origin;   // lower-left corner of the grid
    qreal gap = 1;
};
Grid grid(int cells, const QSizeF& view);
// The square of cell i.
QRectF cellRect(const Grid& grid, int index);
// The present cell under a point, or none.
std::optional<int> cellAt(const Grid& grid, const QPointF& point, const QList<std::optional<Usage::Cell>>& cells);

// How strongly a cell is coloured: none for the line colour (no words, or
// nothing anywhere), else the accent's opacity 0.3, 0.5, 0.75 or 1.
std::optional<qreal> cellLevel(qint64 words, qint64 most);
// The largest words among the present cells.
qint64 mostWords(const QList<std::optional<Usage::Cell>>& cells);

struct MonthLabel {
    QPointF at;  // lower-left of the text
    QString text;
};
// The month names over the columns where a new month starts (never in the
// last two columns).
QList<MonthLabel> monthLabels(const Grid& grid, const QList<std::optional<Usage::Cell>>& cells,
                              const LocalFormat& format);

} // namespace UsagePlot
