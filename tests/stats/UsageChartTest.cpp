#include "stats/UsageChart.h"

#include "foundation/LocalFormat.h"
#include "foundation/UserDefaults.h"
#include "presentation/kit/ViewFactories.h"
#include "stats/UsageBars.h"
#include "stats/UsagePlot.h"

#include "kit/KitTesting.h"
#include "support/TestSupport.h"

#include <QMouseEvent>

namespace {

const LocalFormat english("en_US", QTimeZone::utc());
const QDate wednesday(2026, 3, 18);

QString key(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

class UsageChartTest : public kittest::KitTest {
protected:
    UsageChart::Source source()
    {
        return {[this] { return totals; }, [] { return Usage::Calendar{wednesday, Qt::Monday, &english}; }};
    }
    // A meter counting since long ago, with `before` words in the week
    // before this one and `now` words today.
    void week(qint64 before, qint64 now)
    {
        totals = Meter::Totals::empty();
        totals.days[key(wednesday.addDays(-100))] = 1;
        totals.days[key(wednesday.addDays(-10))] = before;
        totals.days[key(wednesday)] = now;
        totals.since = QDateTime(wednesday.addDays(-100), QTime(9, 0), QTimeZone::utc());
        totals.dictations = 1;
    }
    std::optional<QString> stored(const char* k) { return UserDefaults::string(QString::fromLatin1(k)); }

    testing_support::TempSupport support;
    Meter::Totals totals = Meter::Totals::empty();
};

void moveTo(QWidget* w, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

int selectedIndex(RangePills* pills)
{
    for (size_t i = 0; i < pills->items().size(); ++i)
        if (pills->items()[i]->selected())
            return int(i);
    return -1;
}

} // namespace

TEST_F(UsageChartTest, StartsFromTheStoredChoices)
{
    struct Case {
        const char* range;
        const char* view;
        Usage::Range expectRange;
        UsageChart::Mode expectMode;
        int pill;
    };
    const Case cases[] = {
        {nullptr, nullptr, Usage::Range::month, UsageChart::Mode::bars, 1},
        {"45", "7", Usage::Range::month, UsageChart::Mode::bars, 1},
        {"365", "1", Usage::Range::year, UsageChart::Mode::calendar, 4},
        {"100000", "2", Usage::Range::all, UsageChart::Mode::rhythm, 5},
        {"junk", "junk", Usage::Range::month, UsageChart::Mode::bars, 1},
    };
    for (const Case& c : cases) {
        UserDefaults::remove(UsageChart::rangeKey);
        UserDefaults::remove(UsageChart::viewKey);
        if (c.range)
            UserDefaults::set(UsageChart::rangeKey, c.range);
        if (c.view)
            UserDefaults::set(UsageChart::viewKey, c.view);
        UsageChart chart(source());
        EXPECT_EQ(chart.range(), c.expectRange) << c.range;
        EXPECT_EQ(chart.mode(), c.expectMode) << c.view;
        EXPECT_EQ(selectedIndex(chart.rangePills()), c.pill) << c.range;
        EXPECT_EQ(selectedIndex(chart.modePills()), int(c.expectMode)) << c.view;
    }
    UserDefaults::set(UsageChart::rangeKey, "100000");
    UserDefaults::set(UsageChart::viewKey, "0");
    week(0, 7);
    EXPECT_EQ(UsageChart(source()).accessibleName(), "Words over the last lifetime: 8");
}

TEST_F(UsageChartTest, PickingARangeWritesItOnce)
{
    UsageChart chart(source());
    chart.rangePills()->items()[1]->accessiblePress();  // 30D, already chosen
    EXPECT_FALSE(stored(UsageChart::rangeKey));
    chart.rangePills()->items()[3]->accessiblePress();  // 6M
    EXPECT_EQ(stored(UsageChart::rangeKey), "180");
    EXPECT_EQ(chart.range(), Usage::Range::half);
    EXPECT_EQ(chart.bars()->bars().size(), 6);
    EXPECT_EQ(selectedIndex(chart.rangePills()), 3);
    // A new chart starts where this one was left.
    EXPECT_EQ(UsageChart(source()).range(), Usage::Range::half);
}

TEST_F(UsageChartTest, CalendarViewAndBack)
{
    week(0, 40);
    UsageChart chart(source());
    chart.resize(600, 280);
    chart.show();
    chart.modePills()->items()[1]->accessiblePress();
    EXPECT_EQ(stored(UsageChart::viewKey), "1");
    EXPECT_TRUE(chart.rangePills()->isHidden());
    EXPECT_TRUE(chart.bars()->isHidden());
    EXPECT_FALSE(chart.heatmap()->isHidden());
    EXPECT_EQ(chart.heatmap()->cells().size(), 371);
    EXPECT_EQ(chart.caption()->text(), "In the last year");
    EXPECT_EQ(chart.accessibleName(), "Words each day over the last year: 41");

    chart.modePills()->items()[0]->accessiblePress();
    EXPECT_FALSE(chart.rangePills()->isHidden());
    EXPECT_FALSE(chart.bars()->isHidden());
    EXPECT_TRUE(chart.heatmap()->isHidden());
    EXPECT_EQ(chart.series().bars.size(), 30);
    EXPECT_EQ(chart.accessibleName(), "Words over the last 30 days: 40");
}

TEST_F(UsageChartTest, Captions)
{
    struct Case {
        const char* range;
        const char* view;
        qint64 before, now;
        const char* figure;
        const char* caption;
    };
    const Case cases[] = {
        {"7", "0", 40, 40, "40 words", "Same as the 7 days before"},
        {"7", "0", 100, 88, "88 words", "12% fewer than the 7 days before"},
        {"7", "0", 2, 32, "32 words", "1,500% more than the 7 days before"},
        {"7", "0", 40, 0, "0 words", "100% fewer than the 7 days before"},
        {"7", "0", 0, 1, "1 word", "In the last 7 days"},
        {"7", "0", 0, 0, "0 words", "Nothing said in this time yet"},
        {"100000", "0", 0, 5, "6 words", "Since Dec 8, 25"},
        {"100000", "2", 0, 5, "6 words", "Your week, across your lifetime"},
        {"90", "2", 0, 5, "5 words", "Your week, over the last 90 days"},
        {"365", "1", 0, 0, "1 word", "In the last year"},
    };
    for (const Case& c : cases) {
        week(c.before, c.now);
        UserDefaults::set(UsageChart::rangeKey, c.range);
        UserDefaults::set(UsageChart::viewKey, c.view);
        UsageChart chart(source());
        EXPECT_EQ(chart.figure()->text(), c.figure) << c.range << " " << c.caption;
        EXPECT_EQ(chart.caption()->text(), c.caption) << c.range << " " << c.view;
    }
    // Counting that began inside the compared spans is named instead.
    totals = Meter::Totals::empty();
    totals.days[key(wednesday.addDays(-3))] = 10;
    UserDefaults::set(UsageChart::rangeKey, "7");
    UserDefaults::set(UsageChart::viewKey, "0");
    UsageChart fresh(source());
    EXPECT_EQ(fresh.caption()->text(), "Counting since Mar 15");
    EXPECT_EQ(fresh.average()->text(), "2");  // 10 words over the 4 days counted
    EXPECT_EQ(fresh.best()->text(), "10");
    EXPECT_EQ(fresh.bestLabel()->text(), "Best day, Mar 15");
}

TEST_F(UsageChartTest, EmptySpanShowsDashes)
{
    UsageChart chart(source());
    EXPECT_EQ(chart.figure()->text(), "0 words");
    EXPECT_EQ(chart.average()->text(), "\u2013");
    EXPECT_EQ(chart.best()->text(), "\u2013");
    EXPECT_EQ(chart.bestLabel()->text(), "Best day");
    EXPECT_EQ(chart.caption()->text(), "Nothing said in this time yet");
}

TEST_F(UsageChartTest, HoveringABarShowsItsFigure)
{
    week(0, 1);
    UserDefaults::set(UsageChart::rangeKey, "7");
    UsageChart chart(source());
    chart.resize(600, 280);
    chart.show();
    UsageBars* bars = chart.bars();
    const qreal slot = UsagePlot::slotWidth(UsagePlot::plotRect(bars->size()), 7);
    moveTo(bars, QPointF(slot * 6.5, 50));
    EXPECT_EQ(chart.figure()->text(), "1 word");
    EXPECT_EQ(chart.caption()->text(), "Today");
    moveTo(bars, QPointF(slot * 5.5, 50));
    EXPECT_EQ(chart.figure()->text(), "0 words");
    EXPECT_EQ(chart.caption()->text(), "Yesterday");
    moveTo(bars, QPointF(bars->width() - 10, 50));  // over the value labels
    EXPECT_FALSE(bars->hovered());
    EXPECT_EQ(chart.caption()->text(), "In the last 7 days");
    moveTo(bars, QPointF(slot * 0.5, 50));
    leave(bars);
    EXPECT_FALSE(bars->hovered());
    EXPECT_EQ(chart.figure()->text(), "1 word");
    EXPECT_EQ(chart.accessibleName(), "Words over the last 7 days: 1");
}

TEST_F(UsageChartTest, HoveringADayShowsItsDate)
{
    week(0, 3);
    UserDefaults::set(UsageChart::viewKey, "1");
    UsageChart chart(source());
    chart.resize(600, 280);
    chart.show();
    UsageHeatmap* map = chart.heatmap();
    const UsagePlot::Grid grid = UsagePlot::grid(371, map->size());
    const auto centreOf = [&](int i) { return Kit::flipY(UsagePlot::cellRect(grid, i).center(), map->height()); };
    const int today = int(map->cells().indexOf(std::optional(Usage::Cell{wednesday, 3})));
    ASSERT_GE(today, 0);
    moveTo(map, centreOf(today));
    EXPECT_EQ(chart.figure()->text(), "3 words");
    EXPECT_EQ(chart.caption()->text(), "Today");
    moveTo(map, centreOf(today - 1));
    EXPECT_EQ(chart.figure()->text(), "0 words");
    EXPECT_EQ(chart.caption()->text(), "Tue, Mar 17, 2026");
    moveTo(map, centreOf(today + 1));  // tomorrow is not drawn
    EXPECT_FALSE(map->hovered());
    EXPECT_EQ(chart.caption()->text(), "In the last year");
}

TEST_F(UsageChartTest, PillSizes)
{
    EXPECT_DOUBLE_EQ(RangePills::widthFor(3, 64), 201);
    EXPECT_DOUBLE_EQ(RangePills::widthFor(6, 42.5), 268.5);
    UsageChart chart(source());
    EXPECT_EQ(chart.modePills()->size(), QSize(201, 30));
    EXPECT_EQ(chart.rangePills()->height(), 30);
    EXPECT_EQ(chart.modePills()->accessibleName(), "Chart view");
    EXPECT_EQ(chart.rangePills()->accessibleName(), "Time range");
}

TEST_F(UsageChartTest, BarsRenderInEveryLook)
{
    for (const kittest::Look& look : kittest::kLooks) {
        kittest::use(look);
        UsageBars bars;
        bars.setFormat(&english);
        bars.resize(300, 168);
        bars.setBars({{0, "A", ""}, {50, "", ""}, {100, "", ""}});
        const QColor bg = Brand::bg();
        QImage image = kittest::render(&bars, bg);
        const QRectF plot = UsagePlot::plotRect(bars.size());
        const auto rects = UsagePlot::barRects(bars.bars(), 100, plot);
        const auto inside = [&](int j) { return Kit::flipY(rects[j], 168).center().toPoint(); };
        EXPECT_TRUE(kittest::pixelIs(image, inside(1), kittest::over(Brand::accent(), bg)));
        EXPECT_TRUE(kittest::pixelIs(image, inside(2), kittest::over(Brand::accent(), bg)));
        // The empty bar draws nothing above its base; the bottom grid line is solid.
        EXPECT_TRUE(kittest::pixelIs(image, QPoint(int(rects[0].center().x()), 100), bg));
        EXPECT_TRUE(kittest::pixelIs(image, QPoint(int(rects[0].center().x()), 168 - 21), kittest::over(Brand::line(), bg), 8));

        // Hovering one bar dims the others.
        moveTo(&bars, QPointF(plot.width() / 3 * 2.5, 80));
        ASSERT_EQ(bars.hovered(), 2);
        image = kittest::render(&bars, bg);
        EXPECT_TRUE(kittest::pixelIs(image, inside(2), kittest::over(Brand::accent(), bg)));
        QColor dim = Brand::accent();
        dim.setAlphaF(0.35f);
        EXPECT_TRUE(kittest::pixelIs(image, inside(1), kittest::over(dim, bg), 4));
    }
}

TEST_F(UsageChartTest, CalendarRendersInEveryLook)
{
    QList<std::optional<Usage::Cell>> cells;
    for (int i = 0; i < 371; ++i)
        cells.append(i < 368 ? std::optional(Usage::Cell{QDate(2025, 3, 17).addDays(i), i == 100 ? 40 : 0})
                             : std::nullopt);
    for (const kittest::Look& look : kittest::kLooks) {
        kittest::use(look);
        UsageHeatmap map;
        map.setFormat(&english);
        map.resize(600, 168);
        map.setCells(cells);
        const QColor bg = Brand::bg();
        const UsagePlot::Grid grid = UsagePlot::grid(371, map.size());
        const auto centre = [&](int i) { return Kit::flipY(UsagePlot::cellRect(grid, i), 168).center().toPoint(); };
        QImage image = kittest::render(&map, bg);
        EXPECT_TRUE(kittest::pixelIs(image, centre(100), kittest::over(Brand::accent(), bg)));
        EXPECT_TRUE(kittest::pixelIs(image, centre(101), kittest::over(Brand::line(), bg)));
        EXPECT_TRUE(kittest::pixelIs(image, centre(369), bg));  // after today: not drawn

        moveTo(&map, centre(101));
        ASSERT_EQ(map.hovered(), 101);
        image = kittest::render(&map, bg);
        QColor dim = Brand::accent();
        dim.setAlphaF(0.45f);
        EXPECT_TRUE(kittest::pixelIs(image, centre(100), kittest::over(dim, bg), 4));
        EXPECT_TRUE(kittest::pixelIs(image, centre(101), kittest::over(Brand::line(), bg)));
    }
}
