#include "stats/UsagePlot.h"

#include "foundation/LocalFormat.h"

#include <gtest/gtest.h>

namespace {

const LocalFormat english("en_US", QTimeZone::utc());

QList<Usage::Bar> barsOf(const QList<qint64>& words)
{
    QList<Usage::Bar> bars;
    for (qint64 w : words)
        bars.append({w, {}, {}});
    return bars;
}

} // namespace

TEST(UsagePlot, NiceTop)
{
    const std::pair<qint64, qint64> cases[] = {
        {-5, 100}, {0, 100}, {1, 1}, {7, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 50},
        {51, 100}, {100, 100}, {101, 200}, {4999, 5000}, {5001, 10000}, {1'234'567, 2'000'000},
    };
    for (const auto& [largest, top] : cases)
        EXPECT_EQ(UsagePlot::niceTop(largest), top) << largest;
}

TEST(UsagePlot, AxisLabels)
{
    struct Case {
        qint64 top;
        QStringList labels;
    };
    const Case cases[] = {
        {100, {"0", "50", "100"}},
        {10, {"0", "5", "10"}},
        {50'000, {"0", "25k", "50k"}},
        {2'000, {"0", "1k", "2k"}},
        {5'000, {"0", "2,500", "5k"}},
        {20'000, {"0", "10k", "20k"}},
        {5, {"0", "2", "5"}},  // a half of an odd top is truncated
    };
    const QRectF plot = UsagePlot::plotRect(QSizeF(300, 168));
    for (const Case& c : cases) {
        QStringList got;
        for (const auto& line : UsagePlot::gridLines(c.top, plot, english))
            got << line.label;
        EXPECT_EQ(got, c.labels) << c.top;
    }
    // Lines sit on whole points plus a half; the bottom one is solid.
    const auto lines = UsagePlot::gridLines(100, plot, english);
    EXPECT_DOUBLE_EQ(lines[0].y, 20.5);
    EXPECT_DOUBLE_EQ(lines[1].y, 20 + 70 + 0.5);  // plot height 140
    EXPECT_DOUBLE_EQ(lines[2].y, 160.5);
    EXPECT_FALSE(lines[0].dashed);
    EXPECT_TRUE(lines[1].dashed && lines[2].dashed);
}

TEST(UsagePlot, BarGeometry)
{
    const QRectF plot = UsagePlot::plotRect(QSizeF(300, 168));
    EXPECT_EQ(plot, QRectF(0, 20, 256, 140));

    const qreal slot30 = UsagePlot::slotWidth(plot, 30);
    EXPECT_DOUBLE_EQ(slot30, 256.0 / 30);
    EXPECT_DOUBLE_EQ(UsagePlot::barWidth(slot30), 256.0 / 30 * 0.6);
    EXPECT_DOUBLE_EQ(UsagePlot::barWidth(UsagePlot::slotWidth(plot, 2)), 28);
    EXPECT_DOUBLE_EQ(UsagePlot::barWidth(UsagePlot::slotWidth(plot, 200)), 3);

    // 0, 3 and 7 words on a top of 10: nothing, then at least 3 points.
    const auto rects = UsagePlot::barRects(barsOf({0, 3, 7}), 10, plot);
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[0].height(), 0);
    EXPECT_DOUBLE_EQ(rects[1].height(), 42);
    EXPECT_DOUBLE_EQ(rects[2].height(), 98);
    EXPECT_DOUBLE_EQ(rects[1].left(), 256.0 / 3 + (256.0 / 3 - 28) / 2);
    EXPECT_EQ(rects[1].top(), 20);  // bars stand on the plot's bottom

    // A tiny value keeps a visible 3-point bar; the radius never exceeds 4.
    const auto tiny = UsagePlot::barRects(barsOf({1, 1000}), 1000, plot);
    EXPECT_DOUBLE_EQ(tiny[0].height(), 3);
    EXPECT_DOUBLE_EQ(UsagePlot::barRadius(tiny[0]), 1.5);
    EXPECT_DOUBLE_EQ(UsagePlot::barRadius(tiny[1]), 4);
}

TEST(UsagePlot, LabelsStayInsideTheView)
{
    const QRectF plot = UsagePlot::plotRect(QSizeF(300, 168));
    const QRectF first(2, 20, 5, 10);
    const QRectF last(250, 20, 5, 10);
    EXPECT_EQ(UsagePlot::labelLeft(first, 40, plot), 0);
    EXPECT_EQ(UsagePlot::labelLeft(last, 40, plot), 256 - 40);
    EXPECT_DOUBLE_EQ(UsagePlot::labelLeft(QRectF(100, 20, 10, 10), 20, plot), 95);
}

TEST(UsagePlot, BarHitTesting)
{
    const QSizeF view(300, 168);
    struct Case {
        QPointF at;
        int bars;
        std::optional<int> index;
    };
    const Case cases[] = {
        {{0, 50}, 4, 0},
        {{63.9, 50}, 4, 0},
        {{64, 5}, 4, 1},     // only x counts: the label strip hovers too
        {{255.9, 500}, 4, 3},
        {{256, 50}, 4, std::nullopt},  // over the value labels
        {{280, 50}, 4, std::nullopt},
        {{-3, 50}, 4, 0},   // clamped
        {{100, 50}, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UsagePlot::barAt(c.at, view, c.bars), c.index) << c.at.x() << "," << c.bars;
}

TEST(UsagePlot, CalendarGrid)
{
    const UsagePlot::Grid g = UsagePlot::grid(371, QSizeF(600, 168));
    EXPECT_EQ(g.columns, 53);
    EXPECT_DOUBLE_EQ(g.cell, std::min(148.0 / 7, 600.0 / 53));
    EXPECT_DOUBLE_EQ(g.origin.x(), (600 - g.cell * 53) / 2);
    EXPECT_DOUBLE_EQ(g.origin.y(), std::round((148 - g.cell * 7) / 2) + 20);
    EXPECT_DOUBLE_EQ(g.gap, 2);  // 11.3 * 0.18 rounds to 2

    // Cell 0 is the oldest week's first day, top row; cell 6 its bottom row.
    EXPECT_EQ(UsagePlot::cellRect(g, 0).topLeft(), QPointF(g.origin.x(), g.origin.y() + 6 * g.cell));
    EXPECT_EQ(UsagePlot::cellRect(g, 6).topLeft(), g.origin);
    EXPECT_EQ(UsagePlot::cellRect(g, 7).left(), g.origin.x() + g.cell);
    EXPECT_DOUBLE_EQ(UsagePlot::cellRect(g, 0).width(), g.cell - 2);

    // A narrow view is limited by its width; the gap stays at least 1.
    const UsagePlot::Grid narrow = UsagePlot::grid(371, QSizeF(106, 168));
    EXPECT_DOUBLE_EQ(narrow.cell, 2);
    EXPECT_DOUBLE_EQ(narrow.gap, 1);
    EXPECT_EQ(UsagePlot::grid(0, QSizeF(100, 100)).columns, 1);
}

TEST(UsagePlot, CalendarHitTesting)
{
    QList<std::optional<Usage::Cell>> cells;
    for (int i = 0; i < 371; ++i)
        cells.append(i < 368 ? std::optional(Usage::Cell{QDate(2025, 3, 17).addDays(i), i % 3}) : std::nullopt);
    const UsagePlot::Grid g = UsagePlot::grid(371, QSizeF(600, 168));
    const auto centre = [&](int i) { return UsagePlot::cellRect(g, i).center(); };
    EXPECT_EQ(UsagePlot::cellAt(g, centre(0), cells), 0);
    EXPECT_EQ(UsagePlot::cellAt(g, centre(6), cells), 6);
    EXPECT_EQ(UsagePlot::cellAt(g, centre(367), cells), 367);   // present, whatever its words
    EXPECT_EQ(UsagePlot::cellAt(g, centre(368), cells), std::nullopt);  // a future day
    EXPECT_EQ(UsagePlot::cellAt(g, g.origin - QPointF(1, 0), cells), std::nullopt);
    EXPECT_EQ(UsagePlot::cellAt(g, g.origin + QPointF(0, 7 * g.cell), cells), std::nullopt);
    EXPECT_EQ(UsagePlot::cellAt(g, g.origin + QPointF(53 * g.cell, 1), cells), std::nullopt);
    // The gap between squares still belongs to the cell on its left.
    EXPECT_EQ(UsagePlot::cellAt(g, UsagePlot::cellRect(g, 0).topRight() + QPointF(0.5, 1), cells), 0);
}

TEST(UsagePlot, CellLevels)
{
    struct Case {
        qint64 words, most;
        std::optional<qreal> level;
    };
    const Case cases[] = {
        {0, 100, std::nullopt}, {5, 0, std::nullopt}, {100, 100, 1.0}, {76, 100, 1.0},
        {75, 100, 0.75}, {51, 100, 0.75}, {50, 100, 0.5}, {26, 100, 0.5}, {25, 100, 0.3}, {1, 100, 0.3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UsagePlot::cellLevel(c.words, c.most), c.level) << c.words << "/" << c.most;
}

TEST(UsagePlot, MonthLabelsSkipTheLastTwoColumns)
{
    const UsagePlot::Grid g = UsagePlot::grid(371, QSizeF(600, 168));
    struct Case {
        QDate first;
        QStringList labels;
    };
    // From Monday 17 March 2025 the next March begins in the third column
    // from the end and is labelled; from Sunday 2 March 2025 it begins in the
    // last column and is not.
    const Case cases[] = {
        {QDate(2025, 3, 17),
         {"Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb", "Mar"}},
        {QDate(2025, 3, 2), {"Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb"}},
    };
    for (const Case& c : cases) {
        QList<std::optional<Usage::Cell>> cells;
        for (int i = 0; i < 371; ++i)
            cells.append(Usage::Cell{c.first.addDays(i), 0});
        const auto labels = UsagePlot::monthLabels(g, cells, english);
        QStringList texts;
        for (const auto& l : labels) {
            texts << l.text;
            EXPECT_LT(int((l.at.x() - g.origin.x()) / g.cell + 0.01), g.columns - 2) << l.text.toStdString();
            EXPECT_DOUBLE_EQ(l.at.y(), g.origin.y() - 18);
        }
        EXPECT_EQ(texts, c.labels) << c.first.toString().toStdString();
    }
    // A first column that is absent is never labelled; the month is only remembered.
    QList<std::optional<Usage::Cell>> gap;
    for (int i = 0; i < 371; ++i)
        gap.append(i < 7 ? std::nullopt : std::optional(Usage::Cell{QDate(2025, 3, 17).addDays(i), 0}));
    EXPECT_EQ(UsagePlot::monthLabels(g, gap, english).first().text, "Apr");
}
