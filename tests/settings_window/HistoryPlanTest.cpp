// What the History panel lists: filters, order, and the layout by recent days
// and month folds, as tables over a small history (British English, London).
#include "settings_window/HistoryPlan.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using HistoryPlan::Kind;
using HistoryPlan::Row;
using HistoryPlan::Sort;

namespace {

const LocalFormat& british()
{
    static const LocalFormat format(QStringLiteral("en_GB"), QTimeZone("Europe/London"));
    return format;
}

QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/London"));
}

// Wednesday 12 March 2025, 18:00.
const QDateTime now = at(2025, 3, 12, 18);

History::Entry entry(const QDateTime& when, const QString& text, std::optional<QString> session = {},
                     std::optional<QString> app = {}, std::optional<double> seconds = {},
                     std::optional<History::Source> source = {})
{
    return {when.toUTC(), text, session, app, seconds, source};
}

// Newest first, as the file keeps them; one sitting each (an hour or more apart).
QList<History::Entry> sample()
{
    using S = History::Source;
    return {
        entry(at(2025, 3, 12, 9), "dear team the roadmap", QStringLiteral("s9"), QStringLiteral("Mail"), 20.0, S::session),
        entry(at(2025, 3, 12, 8), "short note", {}, QStringLiteral("Notes"), 300.0, S::take),
        entry(at(2025, 3, 10, 8), "from the local interface", {}, {}, {}, S::listen),
        entry(at(2025, 3, 1, 8), "march first words here today", {}, QStringLiteral("Mail"), 5.0, S::take),
        entry(at(2025, 2, 3, 8), "february", {}, {}, {}, S::file),
        entry(at(2024, 12, 24, 8), "christmas eve", {}, QStringLiteral("Slack")),
    };
}

Meter::Totals meter()
{
    Meter::Totals m = Meter::Totals::empty();
    m.words = 5000;
    m.months = {{QStringLiteral("2025-03"), 40}, {QStringLiteral("2025-01"), 300}, {QStringLiteral("2024-12"), 2}};
    return m;
}

// The rows as short text: "D:Today", "C:09:00", "C*:Today, 09:00" (with day),
// "M:Show older (1 more)", "Y:2024", "F:March|1 sitting · 5 words|open", "F-:January|…".
QStringList rows(const HistoryPlan::Plan& plan)
{
    QStringList out;
    for (const Row& row : plan.rows) {
        switch (row.type) {
        case Row::Type::dayHeading: out << QStringLiteral("D:") + row.title; break;
        case Row::Type::yearHeading: out << QStringLiteral("Y:") + row.title; break;
        case Row::Type::more: out << QStringLiteral("M:") + row.title; break;
        case Row::Type::sitting:
            out << (row.withDay ? QStringLiteral("C*:") : QStringLiteral("C:"))
                       + plan.kept[row.sitting].text();
            break;
        case Row::Type::fold:
            out << (row.toggles ? QStringLiteral("F:") : QStringLiteral("F-:")) + row.title + QLatin1Char('|')
                       + row.detail + (row.open ? QStringLiteral("|open") : QString());
            break;
        }
    }
    return out;
}

HistoryPlan::Plan planFor(const HistoryPlan::State& state, const QList<History::Entry>& entries = sample())
{
    return HistoryPlan::plan(History::groups(entries), state, meter(), now, british());
}

} // namespace

TEST(HistoryPlan, FiltersKeepTheRightSittings)
{
    const struct {
        const char* name;
        HistoryPlan::State state;
        QStringList texts;
    } cases[] = {
        {"search text", {.query = QStringLiteral("  ROADMAP ")}, {"dear team the roadmap"}},
        {"search app name", {.query = QStringLiteral("slack")}, {"christmas eve"}},
        {"app", {.app = QStringLiteral("Mail")}, {"dear team the roadmap", "march first words here today"}},
        {"sessions", {.kind = Kind::sessions}, {"dear team the roadmap"}},
        {"takes", {.kind = Kind::takes}, {"short note", "march first words here today", "christmas eve"}},
        {"automations", {.kind = Kind::automations}, {"from the local interface", "february"}},
        {"today", {.span = QStringLiteral("today")}, {"dear team the roadmap", "short note"}},
        {"week", {.span = QStringLiteral("week")}, {"dear team the roadmap", "short note", "from the local interface"}},
        {"year", {.span = QStringLiteral("2024")}, {"christmas eve"}},
        {"nothing", {.query = QStringLiteral("zebra")}, {}},
    };
    for (const auto& c : cases) {
        const HistoryPlan::Plan plan = planFor(c.state);
        QStringList texts;
        for (const History::Group& g : plan.kept)
            texts << g.text();
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

TEST(HistoryPlan, SortsAreStableAndPutTheDayInTheCard)
{
    const struct {
        Sort sort;
        QStringList rows;
    } cases[] = {
        {Sort::oldest,
         {"D:24 December 2024", "C:christmas eve", "D:Monday, 3 February", "C:february", "D:Saturday, 1 March",
          "C:march first words here today", "D:Monday", "C:from the local interface", "D:Today", "C:short note",
          "C:dear team the roadmap"}},
        {Sort::words,
         {"C*:march first words here today", "C*:dear team the roadmap", "C*:from the local interface",
          "C*:short note", "C*:christmas eve", "C*:february"}},
        {Sort::longest,
         {"C*:short note", "C*:dear team the roadmap", "C*:march first words here today",
          "C*:from the local interface", "C*:february", "C*:christmas eve"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(planFor({.sort = c.sort})), c.rows) << HistoryPlan::rawValue(c.sort).toStdString();
}

TEST(HistoryPlan, RecentDaysThenMonthFoldsByYear)
{
    HistoryPlan::State state;
    EXPECT_EQ(rows(planFor(state)),
              (QStringList{"D:Today", "C:dear team the roadmap", "C:short note", "D:Monday",
                           "C:from the local interface", "F:Earlier in March|1 sitting · 5 words · 5 s spoken",
                           "F:February|1 sitting · 1 word", "F-:January|300 words, only the count was kept", "Y:2024",
                           "F:December 2024|1 sitting · 2 words"}));

    state.monthsOpen = {QStringLiteral("2025-02")};
    const HistoryPlan::Plan open = planFor(state);
    EXPECT_EQ(rows(open).mid(6, 3),
              (QStringList{"F:February|1 sitting · 1 word|open", "D:Monday, 3 February", "C:february"}));
    // Spacing: 32 before the first month, 24 before a day heading (also right
    // under an open fold) and 8 under it, 24 after a month's sittings, 24
    // before a year heading and 8 under it.
    EXPECT_EQ(open.rows[4].spaceAfter, 32);
    EXPECT_EQ(open.rows[6].spaceAfter, 24);
    EXPECT_EQ(open.rows[7].spaceAfter, 8);
    EXPECT_EQ(open.rows[8].spaceAfter, 24);
    EXPECT_EQ(open.rows[9].spaceAfter, 24);
    EXPECT_EQ(open.rows[10].spaceAfter, 8);

    // A year span keeps the layout but only that year's months.
    EXPECT_EQ(rows(planFor({.span = QStringLiteral("2024")})),
              (QStringList{"Y:2024", "F:December 2024|1 sitting · 2 words"}));
    // A month span is a flat list.
    EXPECT_EQ(rows(planFor({.span = QStringLiteral("2025-03")})).first(), QStringLiteral("D:Today"));
}

TEST(HistoryPlan, CountsShownGrowByTwenty)
{
    QList<History::Entry> many;
    for (int i = 0; i < 45; ++i)
        many << entry(now.addSecs(-600 * (i + 1)), QStringLiteral("today %1").arg(i));
    for (int i = 0; i < 25; ++i)
        many << entry(at(2025, 1, 20).addSecs(-600 * i), QStringLiteral("january %1").arg(i));

    HistoryPlan::State state;
    QStringList list = rows(planFor(state, many));
    EXPECT_EQ(list.count(QStringLiteral("C:today 0")), 1);
    EXPECT_TRUE(list.contains(QStringLiteral("M:Show more from this week (25 more)")));
    state.shown = 40;
    EXPECT_TRUE(rows(planFor(state, many)).contains(QStringLiteral("M:Show more from this week (5 more)")));

    state.monthsOpen = {QStringLiteral("2025-01")};
    list = rows(planFor(state, many));
    EXPECT_TRUE(list.contains(QStringLiteral("M:Show more from January (5 more)")));
    state.monthShown[QStringLiteral("2025-01")] = 40;
    EXPECT_FALSE(rows(planFor(state, many)).contains(QStringLiteral("M:Show more from January (5 more)")));

    // Narrowed: flat, "Show older".
    HistoryPlan::State narrowed{.query = QStringLiteral("today")};
    EXPECT_TRUE(rows(planFor(narrowed, many)).contains(QStringLiteral("M:Show older (25 more)")));
}

TEST(HistoryPlan, EmptyNotesAndReset)
{
    const struct {
        const char* name;
        HistoryPlan::State state;
        QList<History::Entry> entries;
        bool noteShown;
        const char* note;
        bool reset;
    } cases[] = {
        {"defaults", {}, sample(), false, "Nothing yet.", false},
        {"query", {.query = QStringLiteral(" zebra ")}, sample(), true, "Nothing you said matches “zebra”.", true},
        {"filters", {.span = QStringLiteral("yesterday"), .kind = Kind::sessions}, sample(), true,
         "Nothing matches these filters.", true},
        {"today", {.span = QStringLiteral("today")}, {entry(at(2025, 1, 1), "old")}, true, "Nothing dictated today.", true},
        {"month", {.span = QStringLiteral("2025-01")}, {entry(at(2025, 3, 1), "new")}, false, "Nothing dictated january 2025.",
         true},
        {"sort", {.sort = Sort::oldest}, sample(), false, "Nothing yet.", true},
    };
    for (const auto& c : cases) {
        const HistoryPlan::Plan plan = planFor(c.state, c.entries);
        EXPECT_EQ(plan.noteShown, c.noteShown) << c.name;
        if (c.noteShown)
            EXPECT_EQ(plan.note, QString::fromUtf8(c.note)) << c.name;
        EXPECT_EQ(plan.resetShown, c.reset) << c.name;
    }
}

TEST(HistoryPlan, KindsAndIds)
{
    EXPECT_TRUE(HistoryPlan::contains(Kind::takes, History::Group{}));
    EXPECT_FALSE(HistoryPlan::contains(Kind::sessions, History::Group{}));
    EXPECT_EQ(HistoryPlan::sortFrom(QStringLiteral("sideways")), Sort::newest);
    EXPECT_EQ(HistoryPlan::kindFrom(QStringLiteral("takes")), Kind::takes);

    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1741770000123, Qt::UTC);
    EXPECT_EQ(HistoryPlan::startId(start), QStringLiteral("1741770000.123"));
    EXPECT_EQ(HistoryPlan::startFromId(HistoryPlan::startId(start)), start.toMSecsSinceEpoch());
    EXPECT_EQ(HistoryPlan::startFromId(QStringLiteral(" 12")), std::nullopt);
    EXPECT_EQ(HistoryPlan::startFromId(QStringLiteral("soon")), std::nullopt);
}

// The search folds every sitting once; a folded text must hold a folded query
// exactly when the text holds the query ignoring case, beyond plain letters too.
TEST(HistoryPlanSearch, FoldedTextsMatchAsCaseInsensitiveSearch)
{
    const struct {
        const char* text;
        const char* query;
    } cases[] = {
        {"The Roadmap", "ROADMAP"},   {"ΣΊΣΥΦΟΣ", "σίσυφος"}, {"Straße", "STRASSE"}, {"Straße", "STRAẞE"},
        {"İstanbul", "istanbul"},     {"Ünïcödé", "üNÏCÖDÉ"}, {"😀 Smile", "😀 smile"}, {"𐐀𐐁 deseret", "𐐨𐐩"},
        {"half \xed\xa0\x80", "HALF"}, {"nothing", "thinG"},   {"nothing", "things"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text), query = QString::fromUtf8(c.query);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HistoryPlan::folded(text).contains(HistoryPlan::folded(query)),
                  text.contains(query, Qt::CaseInsensitive));
    }
}

// Sittings made again after a change take over the unchanged ones and come
// out as if made afresh.
TEST(HistoryPlanSittings, UnchangedSittingsAreTakenOver)
{
    const QList<History::Entry> before = sample();
    QList<History::Entry> after = before;
    after.removeLast();                                                  // the oldest dropped
    after.prepend(entry(at(2025, 3, 12, 9, 2), "and the budget", QStringLiteral("s9"), QStringLiteral("Mail"), 4.0,
                        History::Source::session));                      // joins the newest sitting
    after[4].text = QStringLiteral("March first words edited");          // changed in place
    const auto earlier = HistoryPlan::sittings(History::groups(before), british());
    const auto again = HistoryPlan::sittings(History::groups(after), british(), earlier);
    EXPECT_EQ(again, HistoryPlan::sittings(History::groups(after), british()));
    ASSERT_EQ(again.size(), 5);
    EXPECT_EQ(again[0].words, 7);
    EXPECT_EQ(again[3].searched, QStringLiteral("march first words edited"));
}
