#include "stats/Usage.h"

#include "foundation/LocalFormat.h"

#include <gtest/gtest.h>

namespace {

const LocalFormat british("en_GB", QTimeZone("Europe/London"));

// Wednesday 18 March 2026.
const QDate wednesday(2026, 3, 18);

Usage::Calendar calendarOn(const QDate& today, Qt::DayOfWeek first = Qt::Monday)
{
    return {today, first, &british};
}

QString key(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

struct Meter_ {
    Meter::Totals t = Meter::Totals::empty();
    Meter_& day(const QDate& d, qint64 words)
    {
        t.days[key(d)] = words;
        return *this;
    }
    Meter_& month(const QString& k, qint64 words)
    {
        t.months[k] = words;
        return *this;
    }
    Meter_& since(const QDate& d)
    {
        t.since = QDateTime(d, QTime(9, 0), QTimeZone("Europe/London"));
        t.dictations = 1;
        return *this;
    }
};

QStringList labels(const QList<Usage::Bar>& bars)
{
    QStringList out;
    for (const auto& b : bars)
        out << b.label;
    return out;
}

QStringList details(const QList<Usage::Bar>& bars)
{
    QStringList out;
    for (const auto& b : bars)
        out << b.detail;
    return out;
}

QList<qint64> words(const QList<Usage::Bar>& bars)
{
    QList<qint64> out;
    for (const auto& b : bars)
        out << b.words;
    return out;
}

} // namespace

TEST(Usage, RangesFromStoredValues)
{
    const std::pair<int, std::optional<Usage::Range>> cases[] = {
        {7, Usage::Range::week}, {30, Usage::Range::month}, {90, Usage::Range::quarter},
        {180, Usage::Range::half}, {365, Usage::Range::year}, {100000, Usage::Range::all},
        {45, std::nullopt}, {0, std::nullopt}, {-7, std::nullopt}, {366, std::nullopt},
    };
    for (const auto& [raw, range] : cases)
        EXPECT_EQ(Usage::rangeFrom(raw), range) << raw;
    EXPECT_FALSE(Usage::byMonth(Usage::Range::quarter));
    EXPECT_TRUE(Usage::byMonth(Usage::Range::half));
    EXPECT_TRUE(Usage::byMonth(Usage::Range::all));
}

TEST(Usage, DayBarsOfTheWeekAndTheMonth)
{
    Meter_ m;
    m.day(wednesday, 5).day(wednesday.addDays(-1), 4).day(wednesday.addDays(-6), 3).day(wednesday.addDays(-7), 99);
    const Usage::Series week = Usage::series(Usage::Range::week, m.t, calendarOn(wednesday));
    EXPECT_EQ(labels(week.bars), QStringList({"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"}));
    EXPECT_EQ(details(week.bars).mid(4), QStringList({"Mon, 16 Mar", "Yesterday", "Today"}));
    EXPECT_EQ(words(week.bars), QList<qint64>({3, 0, 0, 0, 0, 4, 5}));
    EXPECT_EQ(week.total, 12);

    const Usage::Series month = Usage::series(Usage::Range::month, m.t, calendarOn(wednesday));
    ASSERT_EQ(month.bars.size(), 30);
    QStringList shown;
    for (int i = 0; i < 30; ++i)
        if (!month.bars[i].label.isEmpty())
            shown << QString::number(i) + QLatin1Char(' ') + month.bars[i].label;
    EXPECT_EQ(shown, QStringList({"1 18 Feb", "8 25 Feb", "15 4 Mar", "22 11 Mar", "29 18 Mar"}));
    EXPECT_EQ(month.total, 111);
}

TEST(Usage, QuarterWeeksFollowTheFirstWeekday)
{
    Meter_ m;
    // Sunday 15 March and Monday 16 March, and a stray bucket after today.
    m.day(QDate(2026, 3, 15), 10).day(QDate(2026, 3, 16), 20).day(QDate(2026, 3, 19), 1000);
    const Usage::Series monday = Usage::series(Usage::Range::quarter, m.t, calendarOn(wednesday, Qt::Monday));
    ASSERT_EQ(monday.bars.size(), 13);
    EXPECT_EQ(monday.bars[12].detail, "This week");
    EXPECT_EQ(monday.bars[11].detail, "Week of 9 Mar");
    EXPECT_EQ(monday.bars[12].words, 20);  // from Monday 16 to today, not beyond
    EXPECT_EQ(monday.bars[11].words, 10);
    EXPECT_EQ(labels(monday.bars),
              QStringList({"22 Dec", "", "", "", "19 Jan", "", "", "", "16 Feb", "", "", "", "16 Mar"}));

    const Usage::Series sunday = Usage::series(Usage::Range::quarter, m.t, calendarOn(wednesday, Qt::Sunday));
    EXPECT_EQ(sunday.bars[12].words, 30);
    EXPECT_EQ(sunday.bars[12].label, "15 Mar");
    EXPECT_EQ(sunday.bars[0].label, "21 Dec");
}

TEST(Usage, MonthBarsTakeTheLargerOfBucketAndDays)
{
    Meter_ m;
    m.month("2026-03", 50).day(QDate(2026, 3, 1), 30).day(QDate(2026, 3, 2), 40);  // days say 70
    m.month("2026-02", 500).day(QDate(2026, 2, 28), 20);                         // bucket says 500
    m.month("2025-10", 7);
    const Usage::Series half = Usage::series(Usage::Range::half, m.t, calendarOn(wednesday));
    EXPECT_EQ(labels(half.bars), QStringList({"Oct", "Nov", "Dec", "Jan", "Feb", "Mar"}));
    EXPECT_EQ(words(half.bars), QList<qint64>({7, 0, 0, 0, 500, 70}));
    EXPECT_EQ(half.bars.last().detail, "This month");
    EXPECT_EQ(half.bars.first().detail, "October 2025");

    const Usage::Series year = Usage::series(Usage::Range::year, m.t, calendarOn(wednesday));
    EXPECT_EQ(labels(year.bars), QStringList({"A", "M", "J", "J", "A", "S", "O", "N", "D", "J", "F", "M"}));
    EXPECT_EQ(year.bars.last().detail, "This month");
    EXPECT_EQ(year.total, 577);
}

TEST(Usage, LifetimeBarsByMonthThenByYear)
{
    {  // three months of data: twelve bars, one letter each except the first and January
        Meter_ m;
        m.since(QDate(2026, 1, 10)).month("2026-01", 10);
        const Usage::Series all = Usage::series(Usage::Range::all, m.t, calendarOn(wednesday));
        EXPECT_EQ(labels(all.bars), QStringList({"Apr", "M", "J", "J", "A", "S", "O", "N", "D", "Jan", "F", "M"}));
        EXPECT_FALSE(all.change);
        EXPECT_EQ(all.previousTotal, 0);
        EXPECT_EQ(all.countingSince, "Since 10 Jan 26");
    }
    {  // twenty months: one bar each, labelled on the first and on Januaries
        Meter_ m;
        m.since(QDate(2024, 8, 3)).month("2024-08", 10);
        const Usage::Series all = Usage::series(Usage::Range::all, m.t, calendarOn(wednesday));
        ASSERT_EQ(all.bars.size(), 20);
        QStringList shown;
        for (const auto& b : all.bars)
            if (!b.label.isEmpty())
                shown << b.label;
        EXPECT_EQ(shown, QStringList({"Aug 24", "Jan 25", "Jan 26"}));
    }
    {  // forty months: one bar a year, the oldest month key counting too
        Meter_ m;
        m.since(QDate(2024, 1, 1)).month("2022-11", 100).month("2023-05", 5).month("2026-01", 1);
        const Usage::Series all = Usage::series(Usage::Range::all, m.t, calendarOn(wednesday));
        EXPECT_EQ(labels(all.bars), QStringList({"2022", "2023", "2024", "2025", "2026"}));
        EXPECT_EQ(details(all.bars).last(), "This year");
        EXPECT_EQ(words(all.bars), QList<qint64>({100, 5, 0, 0, 1}));
    }
}

TEST(Usage, DamagedKeysAndStartDatesStayBounded)
{
    Meter_ m;
    m.since(QDate(1, 1, 1));
    m.t.months = {{"0002-01", 10}, {"nonsense", 5}, {"2026-13", 9}, {"2026-03", 4}};
    m.t.days = {{"2026-02-30", 7}, {"x-y-z", 1}, {"2026-03-18", 4}, {"2026-3-18", 999}};
    const Usage::Series all = Usage::series(Usage::Range::all, m.t, calendarOn(wednesday));
    EXPECT_EQ(all.bars.first().label, "2000");
    EXPECT_EQ(all.bars.size(), 27);
    EXPECT_EQ(all.total, 4);
    EXPECT_EQ(all.best, (Usage::BestDay{4, "today"}));
    // A start date in the future counts from this month.
    m.t.since = QDateTime(QDate(2031, 1, 1), QTime(9, 0), QTimeZone::utc());
    m.t.months.clear();
    EXPECT_EQ(Usage::series(Usage::Range::all, m.t, calendarOn(wednesday)).bars.size(), 12);
}

TEST(Usage, ChangeAgainstTheSpanBefore)
{
    const QDate old = wednesday.addDays(-100);
    const auto weekWith = [&](qint64 before, qint64 now) {
        Meter_ m;
        m.day(old, 1).day(wednesday.addDays(-10), before).day(wednesday, now);
        return Usage::series(Usage::Range::week, m.t, calendarOn(wednesday));
    };
    const Usage::Series up = weekWith(200, 250);
    EXPECT_EQ(up.previousTotal, 200);
    EXPECT_EQ(up.change, 25);
    EXPECT_FALSE(up.countingSince);
    EXPECT_EQ(weekWith(200, 150).change, -25);
    EXPECT_EQ(weekWith(3, 1).change, -67);  // -66.7 rounds away from zero
    EXPECT_EQ(weekWith(200, 0).change, -100);
    const Usage::Series nothingBefore = weekWith(0, 50);
    EXPECT_FALSE(nothingBefore.change);
    EXPECT_FALSE(nothingBefore.countingSince);

    // Counting began three days ago: no change, a note instead.
    Meter_ fresh;
    fresh.day(wednesday.addDays(-3), 10).since(wednesday.addDays(-3));
    const Usage::Series week = Usage::series(Usage::Range::week, fresh.t, calendarOn(wednesday));
    EXPECT_FALSE(week.change);
    EXPECT_EQ(week.countingSince, "Counting since 15 Mar");
    // Months compare against the month counting began in.
    const Usage::Series half = Usage::series(Usage::Range::half, fresh.t, calendarOn(wednesday));
    EXPECT_EQ(half.countingSince, "Counting since 15 Mar");
}

TEST(Usage, AverageAndBestDay)
{
    Meter_ m;
    m.day(wednesday.addDays(-10), 100).day(wednesday.addDays(-4), 150).day(wednesday.addDays(-2), 50);
    const Usage::Series month = Usage::series(Usage::Range::month, m.t, calendarOn(wednesday));
    EXPECT_EQ(month.averagePerDay, 300 / 11);
    EXPECT_EQ(month.best, (Usage::BestDay{150, "14 Mar"}));

    // Equal days: the earlier wins; today reads "today".
    Meter_ tie;
    tie.day(wednesday.addDays(-40), 1).day(wednesday.addDays(-5), 80).day(wednesday.addDays(-1), 80);
    EXPECT_EQ(Usage::series(Usage::Range::week, tie.t, calendarOn(wednesday)).best, (Usage::BestDay{80, "13 Mar"}));
    tie.day(wednesday, 81);
    EXPECT_EQ(Usage::series(Usage::Range::week, tie.t, calendarOn(wednesday)).best, (Usage::BestDay{81, "today"}));
    EXPECT_EQ(Usage::series(Usage::Range::week, tie.t, calendarOn(wednesday)).averagePerDay, (80 + 80 + 81) / 7);
}

TEST(Usage, EmptyTotals)
{
    const Meter::Totals empty = Meter::Totals::empty();
    for (Usage::Range range : Usage::ranges) {
        const Usage::Series s = Usage::series(range, empty, calendarOn(wednesday));
        EXPECT_FALSE(s.bars.isEmpty());
        EXPECT_EQ(s.total, 0);
        EXPECT_FALSE(s.change);
        EXPECT_EQ(s.previousTotal, 0);
        EXPECT_EQ(s.averagePerDay, 0);
        EXPECT_FALSE(s.best);
        EXPECT_FALSE(s.countingSince);
        EXPECT_EQ(words(Usage::rhythm(range, empty, calendarOn(wednesday))), QList<qint64>(7, 0));
    }
    EXPECT_EQ(Usage::series(Usage::Range::all, empty, calendarOn(wednesday)).bars.size(), 12);
}

TEST(Usage, MonthAndYearEndsAndLeapDays)
{
    // 1 March 2024, the day after a leap day: the week holds 29 February.
    Meter_ m;
    m.day(QDate(2024, 2, 29), 29).day(QDate(2024, 1, 1), 1).day(QDate(2023, 12, 31), 31);
    const QDate march(2024, 3, 1);
    const Usage::Series week = Usage::series(Usage::Range::week, m.t, calendarOn(march));
    EXPECT_EQ(week.bars[5].detail, "Yesterday");
    EXPECT_EQ(week.bars[5].words, 29);
    EXPECT_EQ(week.bars[0].detail, "Sat, 24 Feb");

    // On New Year's Day the year's bars end with January and the span before
    // is the twelve months ending last January.
    const QDate newYear(2024, 1, 1);
    const Usage::Series year = Usage::series(Usage::Range::year, m.t, calendarOn(newYear));
    EXPECT_EQ(year.bars.first().detail, "February 2023");
    EXPECT_EQ(year.bars.last().words, 1);
    EXPECT_EQ(year.bars[10].words, 31);
}

TEST(Usage, WeekdayRhythm)
{
    Meter_ m;
    // Each of the last 14 days holds its day-of-month as words.
    for (int i = 0; i < 14; ++i)
        m.day(wednesday.addDays(-i), wednesday.addDays(-i).day());
    const QList<Usage::Bar> week = Usage::rhythm(Usage::Range::week, m.t, calendarOn(wednesday, Qt::Monday));
    EXPECT_EQ(labels(week), QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    EXPECT_EQ(words(week), QList<qint64>({16, 17, 18, 12, 13, 14, 15}));
    EXPECT_EQ(week.first().detail, "On Mondays, on average");

    // Over the month, the window starts at the first bucket: each weekday saw two days.
    const QList<Usage::Bar> month = Usage::rhythm(Usage::Range::month, m.t, calendarOn(wednesday, Qt::Sunday));
    EXPECT_EQ(labels(month).first(), "Sun");
    EXPECT_EQ(words(month), QList<qint64>({(8 + 15) / 2, (9 + 16) / 2, (10 + 17) / 2, (11 + 18) / 2, (5 + 12) / 2,
                                           (6 + 13) / 2, (7 + 14) / 2}));
}

TEST(Usage, CalendarDays)
{
    Meter_ m;
    m.day(wednesday, 7).day(QDate(2025, 3, 17), 3);
    for (Qt::DayOfWeek first : {Qt::Monday, Qt::Sunday}) {
        const auto cells = Usage::calendarDays(m.t, calendarOn(wednesday, first));
        ASSERT_EQ(cells.size(), 371);
        const QDate start = first == Qt::Monday ? QDate(2025, 3, 17) : QDate(2025, 3, 16);
        ASSERT_TRUE(cells[0]);
        EXPECT_EQ(cells[0]->date, start) << first;
        const int todayIndex = int(start.daysTo(wednesday));
        EXPECT_EQ(cells[todayIndex], (Usage::Cell{wednesday, 7}));
        for (int i = todayIndex + 1; i < 371; ++i)
            EXPECT_FALSE(cells[i]) << i;
        EXPECT_EQ(371 - todayIndex - 1, first == Qt::Monday ? 4 : 3);
    }
    EXPECT_EQ(Usage::calendarDays(m.t, calendarOn(wednesday))[0]->words, 3);
}

TEST(Usage, KeysReadBack)
{
    EXPECT_EQ(Usage::dayFromKey("2024-02-29"), QDate(2024, 2, 29));
    EXPECT_EQ(Usage::dayFromKey("2023-02-29"), std::nullopt);
    EXPECT_EQ(Usage::dayFromKey("2024-02"), std::nullopt);
    EXPECT_EQ(Usage::dayFromKey("2024--02--03"), QDate(2024, 2, 3));
    EXPECT_EQ(Usage::monthFromKey("2024-02"), QDate(2024, 2, 1));
    EXPECT_EQ(Usage::monthFromKey("2024-0x"), std::nullopt);
    EXPECT_EQ(Usage::monthFromKey("2024-02-01"), std::nullopt);
}
