#include "stats/WordStats.h"

#include "commands/History.h"
#include "foundation/LocalFormat.h"
#include "platform/FakeScheduler.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), berlin);
}

Meter::Totals totals(qint64 words, qint64 dictations, double seconds, const QDateTime& since = Meter::distantFuture())
{
    Meter::Totals t = Meter::Totals::empty();
    t.words = words;
    t.dictations = dictations;
    t.seconds = seconds;
    t.since = since;
    return t;
}

} // namespace

TEST(WordStats, FiguresFromTheTotals)
{
    struct Case {
        const char* name;
        qint64 words;
        double seconds;
        double talking;
        qint64 saved;
        qint64 wpm;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0, 0, 0},
        {"an hour of 4,000 words", 4000, 3600, 60, 40, 67},
        {"slower than typing saves nothing", 100, 180, 3, 0, 33},
        {"half a minute has no speed yet", 50, 30, 0.5, 1, 0},
        {"exactly one minute", 150, 60, 1, 3, 150},
        // 41 words in a minute: 1.025 - 1 = 0.025 saved, rounds to 0; speed 41.
        {"a sliver of saving", 41, 60, 1, 0, 41},
        // 2.25 typing minutes less 2 spoken: 0.25 rounds to 0.
        {"half a word a second", 90, 120, 2, 0, 45},
    };
    const QDateTime now = at(2026, 3, 15);
    for (const Case& c : cases) {
        const WordStats::Summary s = WordStats::summarize(totals(c.words, 1, c.seconds), {}, now, berlin);
        EXPECT_EQ(s.words, c.words) << c.name;
        EXPECT_DOUBLE_EQ(s.talkingMinutes, c.talking) << c.name;
        EXPECT_EQ(s.savedMinutes, c.saved) << c.name;
        EXPECT_EQ(s.wordsPerMinute, c.wpm) << c.name;
    }
    // Halves round away from zero: 2,000 words in 50 minutes saves exactly 0;
    // 2,020 words in 50 minutes saves 0.5 -> 1.
    EXPECT_EQ(WordStats::summarize(totals(2020, 1, 3000), {}, now, berlin).savedMinutes, 1);
}

TEST(WordStats, EmptyMeterAndHistoryGiveZeroesAndNoSince)
{
    const WordStats::Summary s = WordStats::summarize(Meter::Totals::empty(), {}, at(2026, 3, 15), berlin);
    EXPECT_EQ(s, WordStats::Summary{});
    EXPECT_FALSE(s.since.has_value());
}

TEST(WordStats, MonthIsTheBucketOfTheLocalMonthAndSinceNeedsADictation)
{
    Meter::Totals t = totals(500, 3, 120, at(2025, 12, 1));
    t.months = {{"2026-02", 120}, {"2026-03", 80}};
    // Late on 28 February in Berlin is already 1 March nowhere; just after
    // midnight on 1 March in Berlin is still February in UTC.
    EXPECT_EQ(WordStats::summarize(t, {}, at(2026, 2, 28, 23, 30), berlin).month, 120);
    EXPECT_EQ(WordStats::summarize(t, {}, at(2026, 3, 1, 0, 30), berlin).month, 80);
    EXPECT_EQ(WordStats::summarize(t, {}, at(2026, 4, 1), berlin).month, 0);

    EXPECT_EQ(WordStats::summarize(t, {}, at(2026, 3, 1), berlin).since, at(2025, 12, 1));
    Meter::Totals none = t;
    none.dictations = 0;
    EXPECT_FALSE(WordStats::summarize(none, {}, at(2026, 3, 1), berlin).since);
    // A start in the future (a clock that was wrong) is not shown.
    Meter::Totals ahead = t;
    ahead.since = at(2027, 1, 1);
    EXPECT_FALSE(WordStats::summarize(ahead, {}, at(2026, 3, 1), berlin).since);
}

TEST(WordStats, StreaksOverDays)
{
    const QDate today(2026, 3, 1);  // after a 28-day February
    const auto ago = [&](int n) { return today.addDays(-n); };
    struct Case {
        const char* name;
        std::vector<QDate> days;
        WordStats::Streaks expected;
    };
    const Case cases[] = {
        {"empty", {}, {0, 0}},
        {"one dictation today", {today}, {1, 1}},
        {"the last three days", {ago(0), ago(1), ago(2)}, {3, 3}},
        {"a run ending yesterday is current", {ago(1), ago(2)}, {2, 2}},
        {"a run ending two days ago is not", {ago(2), ago(3)}, {0, 2}},
        {"repeats and any order", {ago(1), ago(0), ago(1), ago(0), ago(2), ago(2)}, {3, 3}},
        {"across the month end", {QDate(2026, 2, 27), QDate(2026, 2, 28), today}, {3, 3}},
        {"a long run broken by a day",
         {ago(0), ago(1), ago(3), ago(4), ago(5), ago(6), ago(7), ago(8), ago(9)}, {2, 7}},
        {"across the year end",
         {QDate(2025, 12, 30), QDate(2025, 12, 31), QDate(2026, 1, 1), QDate(2026, 1, 2)}, {0, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordStats::streaks(c.days, today), c.expected) << c.name;

    // The leap day belongs to the run.
    const std::vector<QDate> leap = {QDate(2024, 2, 28), QDate(2024, 2, 29), QDate(2024, 3, 1)};
    EXPECT_EQ(WordStats::streaks(leap, QDate(2024, 3, 1)), (WordStats::Streaks{3, 3}));
}

TEST(WordStats, StreaksTakeEachMomentsDayInTheZone)
{
    // 23:30 UTC on 28 March 2026 is 00:30 on the 29th in Berlin, the night
    // the clocks go forward; the run counts it as the 29th.
    const QList<QDateTime> times = {
        QDateTime(QDate(2026, 3, 27), QTime(10, 0), QTimeZone::utc()),
        QDateTime(QDate(2026, 3, 28), QTime(23, 30), QTimeZone::utc()),
        QDateTime(QDate(2026, 3, 30), QTime(9, 0), berlin),
        QDateTime(QDate(2026, 3, 31), QTime(0, 10), berlin),
    };
    EXPECT_EQ(WordStats::streaks(times, at(2026, 3, 31, 18), berlin), (WordStats::Streaks{3, 3}));
    // In UTC the last entry falls on the 30th, and the 28th stays the 28th.
    EXPECT_EQ(WordStats::streaks(times, at(2026, 3, 31, 18), QTimeZone::utc()), (WordStats::Streaks{1, 2}));
}

TEST(WordStats, DurationTexts)
{
    const LocalFormat english("en_US", berlin);
    struct Case {
        qint64 minutes;
        const char* brief;
        const char* spoken;
    };
    const Case cases[] = {
        {0, "0 min", "about 0 minutes"},
        {45, "45 min", "about 45 minutes"},
        {59, "59 min", "about 59 minutes"},
        {60, "1 h", "about 60 minutes"},
        {75, "1.3 h", "about 75 minutes"},  // 1.25 h rounds away from zero
        {89, "1.5 h", "about 89 minutes"},
        {90, "1.5 h", "about 2 hours"},     // 1.5 h rounds away from zero
        {180, "3 h", "about 3 hours"},
        {599, "10 h", "about 10 hours"},
        {600, "10 h", "about 10 hours"},
        {1380, "23 h", "about 23 hours"},
        {2819, "47 h", "about 47 hours"},
        {2850, "48 h", "about 2 days"},
        {2879, "48 h", "about 2 days"},
        {2880, "2 days", "about 2 days"},
        {4320, "3 days", "about 3 days"},
        {1'440'000, "1,000 days", "about 1,000 days"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordStats::shortTime(c.minutes, english), QString::fromUtf8(c.brief)) << c.minutes;
        EXPECT_EQ(WordStats::spoken(c.minutes, english), QString::fromUtf8(c.spoken)) << c.minutes;
    }
    // The decimal mark is the locale's.
    EXPECT_EQ(WordStats::shortTime(150, LocalFormat("de_DE", berlin)), "2,5 h");
}

TEST(WordStats, NumbersGroupByLocale)
{
    EXPECT_EQ(WordStats::number(1234567, LocalFormat("en_US", berlin)), "1,234,567");
    EXPECT_EQ(WordStats::number(1234567, LocalFormat("de_DE", berlin)), "1.234.567");
    EXPECT_EQ(WordStats::number(999, LocalFormat("en_US", berlin)), "999");
    EXPECT_EQ(WordStats::number(-1500, LocalFormat("en_US", berlin)), "-1,500");
    // The C locale groups too, as the rest of the desktop does.
    EXPECT_EQ(WordStats::number(32410, LocalFormat("C", berlin)), "32,410");
    EXPECT_EQ(WordStats::number(5000000, LocalFormat("POSIX", berlin)), "5,000,000");
}

TEST(WordStats, MilestonesAroundACount)
{
    struct Case {
        qint64 words;
        WordStats::Milestone expected;
    };
    const Case cases[] = {
        {0, {0, 1'000}},
        {999, {0, 1'000}},
        {1'000, {1'000, 5'000}},
        {24'999, {10'000, 25'000}},
        {4'999'999, {1'000'000, 5'000'000}},
        {5'000'000, {5'000'000, 6'000'000}},
        {7'345'678, {7'000'000, 8'000'000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordStats::milestone(c.words), c.expected) << c.words;
}

TEST(WordStats, CurrentReadsTheMeterAndTheHistory)
{
    testing_support::TempSupport support;
    platform::FakeScheduler clock{QDateTime::currentDateTime()};
    const testing_support::Installed<platform::Scheduler> withClock(clock);
    Meter::resetForTesting();

    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(WordStats::current(now), WordStats::Summary{});

    Meter::recordDictation();
    Meter::record(4000, 3600);
    for (int back : {2, 1, 0})
        History::add({.at = now.addDays(-back), .text = QStringLiteral("hello there"), .session = {}, .app = {},
                      .seconds = 1.0, .source = History::Source::session});

    const WordStats::Summary s = WordStats::current(now.addSecs(1));
    EXPECT_EQ(s.words, 4000);
    EXPECT_EQ(s.month, 4000);
    EXPECT_EQ(s.dictations, 1);
    EXPECT_EQ(s.savedMinutes, 40);
    EXPECT_EQ(s.wordsPerMinute, 67);
    EXPECT_EQ(s.streak, 3);
    EXPECT_EQ(s.bestStreak, 3);
    EXPECT_TRUE(s.since.has_value());

    Meter::resetForTesting();
}
