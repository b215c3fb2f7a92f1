// The History panel's words and figures, with the locale and time zone pinned
// (British English, London time).
#include "settings_window/HistoryLabels.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace HistoryLabels;

namespace {

const LocalFormat& british()
{
    static const LocalFormat format(QStringLiteral("en_GB"), QTimeZone("Europe/London"));
    return format;
}

// A London wall-clock time.
QDateTime at(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/London"));
}

History::Entry entry(const QDateTime& when, const QString& text, std::optional<QString> session = {},
                     std::optional<QString> app = {}, std::optional<double> seconds = {},
                     std::optional<History::Source> source = {})
{
    return {when.toUTC(), text, session, app, seconds, source};
}

History::Group group(QList<History::Entry> entries)
{
    return History::Group{std::move(entries)};
}

} // namespace

TEST(HistoryLabels, SpokenTime)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0.4, "0 s"},   {59, "59 s"},    {60, "1 min"},       {125, "2 min 5 s"},
                 {600, "10 min"}, {630, "11 min"}, {3629, "1 h"},       {3630, "1 h 1 min"},
                 {4500, "1 h 15 min"}, {7170, "2 h"}, {59.6, "1 min"}};
    for (const auto& c : cases)
        EXPECT_EQ(spokenTime(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(HistoryLabels, SpanNamesAndMonths)
{
    const struct {
        const char* span;
        bool isShort;
        const char* label;
    } cases[] = {{"all", true, "All time"},       {"today", false, "Today"},      {"yesterday", true, "Yesterday"},
                 {"week", false, "This week"},     {"2025-03", true, "Mar 2025"},  {"2025-03", false, "March 2025"},
                 {"2024", true, "2024"},          {"2024", false, "2024"},        {"2025-13", true, "2025-13"},
                 {"soon-ish", false, "soon-ish"}};
    for (const auto& c : cases)
        EXPECT_EQ(spanLabel(QString::fromUtf8(c.span), c.isShort, british()), QString::fromUtf8(c.label)) << c.span;
    EXPECT_EQ(monthName(QStringLiteral("2025-03"), british()), QStringLiteral("March"));
    EXPECT_EQ(monthName(QStringLiteral("March"), british()), QStringLiteral("March"));
}

TEST(HistoryLabels, SpanMembershipCountsCalendarDaysAndWeeks)
{
    // Wednesday 12 March 2025, 00:30 in London; the British week starts on Monday.
    const QDateTime now = at(2025, 3, 12, 0, 30);
    const struct {
        const char* span;
        QDateTime date;
        bool in;
    } cases[] = {
        {"all", at(1999, 1, 1), true},
        {"today", at(2025, 3, 12, 0, 1), true},
        {"today", at(2025, 3, 11, 23, 59), false},
        {"yesterday", at(2025, 3, 11, 23, 59), true},
        {"yesterday", at(2025, 3, 10, 23, 59), false},
        {"week", at(2025, 3, 10, 0, 0), true},   // Monday
        {"week", at(2025, 3, 9, 23, 59), false}, // Sunday: last week, though within seven days
        {"2025-03", at(2025, 3, 1, 0, 5), true},
        {"2025-03", at(2025, 2, 28, 23, 59), false},
        {"2025", at(2025, 1, 1, 0, 0), true},
        {"2025", at(2024, 12, 31, 23, 59), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(span(QString::fromUtf8(c.span), c.date, now, british()), c.in)
            << c.span << " " << c.date.toString(Qt::ISODate).toStdString();
}

TEST(HistoryLabels, DayNames)
{
    const QDateTime now = at(2025, 3, 12, 9);
    const struct {
        QDate day;
        const char* name;
    } cases[] = {{QDate(2025, 3, 12), "Today"},     {QDate(2025, 3, 11), "Yesterday"},
                 {QDate(2025, 3, 6), "Thursday"},   {QDate(2025, 3, 5), "Wednesday, 5 March"},
                 {QDate(2024, 12, 30), "30 December 2024"}};
    for (const auto& c : cases)
        EXPECT_EQ(dayName(c.day, now, british()), QString::fromUtf8(c.name)) << c.name;
}

TEST(HistoryLabels, TimeSpans)
{
    const struct {
        QList<History::Entry> entries;
        const char* text;
    } cases[] = {
        {{entry(at(2025, 3, 12, 10, 2), "a"), entry(at(2025, 3, 12, 10, 40), "b")}, "10:02 – 10:40"},
        {{entry(at(2025, 3, 12, 10, 2, 0), "a"), entry(at(2025, 3, 12, 10, 2, 59), "b")}, "10:02"},
        {{entry(at(2025, 3, 12, 10, 2, 50), "a"), entry(at(2025, 3, 12, 10, 3, 49), "b")}, "10:02"},
        {{entry(at(2025, 3, 12, 22, 0), "a")}, "22:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeSpan(group(c.entries), british()), QString::fromUtf8(c.text)) << c.text;
}

TEST(HistoryLabels, SittingSummaries)
{
    const QDateTime t = at(2025, 3, 12, 10);
    const auto words = [](int n) { return QStringList(n, QStringLiteral("w")).join(QLatin1Char(' ')); };
    using S = History::Source;
    const struct {
        QList<History::Entry> entries;
        const char* summary;
    } cases[] = {
        {{entry(t, words(12))}, "One take · 12 words"},
        {{entry(t, words(1), {}, QStringLiteral("Mail"))}, "One take in Mail · 1 word"},
        {{entry(t, words(2), {}, {}, {}, S::take), entry(t.addSecs(5), QString(), {}, {}, 3.0, S::take)},
         "2 takes · 2 words · 3 s spoken"},
        {{entry(t, words(700), QStringLiteral("s1"), QStringLiteral("Mail"), 200.0),
          entry(t.addSecs(60), words(540), QStringLiteral("s1"), QStringLiteral("Notes"), 160.0),
          entry(t.addSecs(90), QString(), QStringLiteral("s1"), QStringLiteral("Slack"))},
         "Session in Mail and 2 more · 3 lines · 1,240 words · 6 min spoken"},
        {{entry(t, words(3), QStringLiteral("s1"), QStringLiteral("Mail")),
          entry(t.addSecs(9), words(1), QStringLiteral("s1"), QStringLiteral("Notes"))},
         "Session in Mail and Notes · 2 lines · 4 words"},
        {{entry(t, QString(), {}, {}, {}, S::listen)}, "Local API · 0 words"},
        {{entry(t, words(2), {}, {}, {}, S::listen), entry(t, words(2), {}, {}, {}, S::file)}, "Audio file · 4 words"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sittingSummary(group(c.entries), british()), QString::fromUtf8(c.summary)) << c.summary;
}

TEST(HistoryLabels, MonthDetails)
{
    const QDateTime t = at(2025, 3, 12, 10);
    EXPECT_EQ(historyStats({}, british()), QString());
    EXPECT_EQ(historyStats({group({entry(t, QStringLiteral("hello"))})}, british()), QStringLiteral("1 sitting · 1 word"));
    EXPECT_EQ(historyStats({group({entry(t, QStringLiteral("a b"), {}, {}, 30.0)}),
                            group({entry(t, QStringLiteral("c"), {}, {}, 45.0)})},
                           british()),
              QStringLiteral("2 sittings · 3 words · 1 min 15 s spoken"));
}

TEST(HistoryLabels, SpanMenuListsMonthsThenYearsOnlyAcrossYears)
{
    const QList<History::Entry> entries{entry(at(2025, 3, 2), "a"), entry(at(2025, 1, 2), "b")};
    const auto labels = [](const QList<Option>& options) {
        QStringList out;
        for (const Option& o : options)
            out << o.label + QLatin1Char('=') + o.value;
        return out.join(QStringLiteral(", "));
    };
    EXPECT_EQ(labels(historySpans({{QStringLiteral("2025-02"), 0}}, entries, british())),
              QStringLiteral("All time=all, Today=today, Yesterday=yesterday, This week=week, "
                             "Mar 2025=2025-03, Jan 2025=2025-01"));
    EXPECT_EQ(labels(historySpans({{QStringLiteral("2024-11"), 40}}, entries, british())),
              QStringLiteral("All time=all, Today=today, Yesterday=yesterday, This week=week, "
                             "Mar 2025=2025-03, Jan 2025=2025-01, Nov 2024=2024-11, All of 2025=2025, All of 2024=2024"));
}

TEST(HistoryLabels, Figures)
{
    const QDateTime now = at(2025, 3, 12, 10);
    Meter::Totals meter = Meter::Totals::empty();
    meter.words = 50000;
    meter.seconds = 4500;
    meter.since = at(2024, 6, 1);
    meter.months = {{QStringLiteral("2025-03"), 900}, {QStringLiteral("2025-02"), 100}, {QStringLiteral("2024-12"), 7}};
    const QList<History::Group> shown{group({entry(now, QStringLiteral("one two three"), {}, {}, 90.0)})};
    const auto text = [](const QList<Figure>& figures) {
        QStringList out;
        for (const Figure& f : figures)
            out << f.value + QLatin1Char('/') + f.caption;
        return out.join(QStringLiteral(", "));
    };
    const struct {
        const char* span;
        bool narrowed;
        QList<History::Group> groups;
        const char* figures;
    } cases[] = {
        {"all", false, shown, "1/Sitting, 50,000/Words, 1 h 15 min/Talking, Jun 2024/Counting since"},
        {"all", true, shown, "1/Sitting, 3/Words found, 1 min 30 s/Spoken"},
        {"today", false, shown, "1/Sitting, 3/Words, 1 min 30 s/Spoken"},
        {"week", false, {}, "0/Sittings, 0/Words"},
        {"2025-03", false, shown, "1/Sitting, 900/Words, 1 min 30 s/Spoken"},
        {"2025", false, {}, "0/Sittings, 1,000/Words"},
        {"2023-01", false, shown, "1/Sitting, 3/Words, 1 min 30 s/Spoken"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(historyFigures(QString::fromUtf8(c.span), c.groups, meter, c.narrowed, now, british())),
                  QString::fromUtf8(c.figures))
            << c.span;

    // Counting since this year shows the day; nothing counted yet shows nothing.
    meter.since = at(2025, 1, 5);
    EXPECT_EQ(historyFigures(QStringLiteral("all"), {}, meter, false, now, british()).last(),
              (Figure{QStringLiteral("5 Jan"), QStringLiteral("Counting since")}));
    Meter::Totals fresh = Meter::Totals::empty();
    EXPECT_EQ(historyFigures(QStringLiteral("all"), {}, fresh, false, now, british()).size(), 2);
}
