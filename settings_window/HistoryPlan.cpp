#include "settings_window/HistoryPlan.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace HistoryPlan {

using HistoryLabels::dayName;
using HistoryLabels::monthKey;
using HistoryLabels::monthName;

QString rawValue(Sort sort)
{
    switch (sort) {
    case Sort::newest: return QStringLiteral("newest");
    case Sort::oldest: return QStringLiteral("oldest");
    case Sort::words: return QStringLiteral("words");
    case Sort::longest: return QStringLiteral("longest");
    }
    return {};
}

QString rawValue(Kind kind)
{
    switch (kind) {
    case Kind::all: return QStringLiteral("all");
    case Kind::sessions: return QStringLiteral("sessions");
    case Kind::takes: return QStringLiteral("takes");
    case Kind::automations: return QStringLiteral("automations");
    }
    return {};
}

Sort sortFrom(const QString& raw)
{
    for (Sort s : {Sort::newest, Sort::oldest, Sort::words, Sort::longest})
        if (rawValue(s) == raw)
            return s;
    return Sort::newest;
}

Kind kindFrom(const QString& raw)
{
    for (Kind k : {Kind::all, Kind::sessions, Kind::takes, Kind::automations})
        if (rawValue(k) == raw)
            return k;
    return Kind::all;
}

bool contains(Kind kind, const History::Group& group)
{
    const QList<History::Entry>& entries = group.entries;
    switch (kind) {
    case Kind::all: return true;
    case Kind::sessions: return !entries.isEmpty() && entries.first().session.has_value();
    case Kind::takes:
        if (entries.isEmpty())
            return true;
        return !entries.first().session
               && std::all_of(entries.cbegin(), entries.cend(), [](const History::Entry& e) {
                      return !e.source || *e.source == History::Source::take;
                  });
    case Kind::automations:
        return std::any_of(entries.cbegin(), entries.cend(), [](const History::Entry& e) {
            return e.source == History::Source::listen || e.source == History::Source::file;
        });
    }
    return false;
}

QString startId(const QDateTime& start)
{
    return QString::number(double(start.toMSecsSinceEpoch()) / 1000.0, 'g', QLocale::FloatingPointShortest);
}

std::optional<qint64> startFromId(const QString& id)
{
    if (id.isEmpty() || id.front().isSpace())
        return std::nullopt;
    bool ok = false;
    const double seconds = id.toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return std::llround(seconds * 1000.0);
}

QList<HistoryLabels::Option> appOptions(const QList<History::Group>& groups)
{
    QStringList names;
    for (const History::Group& g : groups)
        for (const QString& app : g.apps())
            if (!names.contains(app))
                names.push_back(app);
    std::sort(names.begin(), names.end());
    QList<HistoryLabels::Option> out{{QStringLiteral("All apps"), QStringLiteral("all")}};
    for (const QString& name : names)
        out.push_back({name, name});
    return out;
}

namespace {

// The rows under construction, with the spacing rules of the list.
class Builder {
public:
    Builder(Plan& plan, const State& state, const QDateTime& now, const LocalFormat& format)
        : plan_(plan)
        , state_(state)
        , now_(now)
        , format_(format)
    {
    }

    void spaceAfterLast(int points)
    {
        if (!plan_.rows.isEmpty())
            plan_.rows.last().spaceAfter = points;
    }
    Row& append(Row row)
    {
        plan_.rows.push_back(std::move(row));
        return plan_.rows.last();
    }
    void forgetDay() { lastDay_.reset(); }

    // Sitting cards (indices into kept), with a day heading before each new
    // day while the list is in time order.
    void days(const QList<int>& sittings)
    {
        const bool byTime = state_.sort == Sort::newest || state_.sort == Sort::oldest;
        for (int index : sittings) {
            if (byTime) {
                const QDate day = HistoryLabels::dayOf(plan_.kept[index].entries.first().at, format_);
                if (!lastDay_ || *lastDay_ != day) {
                    spaceAfterLast(24);
                    Row heading;
                    heading.type = Row::Type::dayHeading;
                    heading.title = dayName(day, now_, format_);
                    append(heading).spaceAfter = 8;
                    lastDay_ = day;
                }
            }
            Row card;
            card.type = Row::Type::sitting;
            card.sitting = index;
            card.withDay = !byTime;
            append(card);
        }
    }

    void more(const QString& title, const QString& id)
    {
        spaceAfterLast(16);
        Row button;
        button.type = Row::Type::more;
        button.title = title;
        button.id = id;
        append(button);
    }

private:
    Plan& plan_;
    const State& state_;
    QDateTime now_;
    const LocalFormat& format_;
    std::optional<QDate> lastDay_;
};

QList<int> firstOf(const QList<int>& indices, qsizetype n)
{
    return indices.mid(0, std::min(n, indices.size()));
}

} // namespace

Plan plan(const QList<History::Group>& groups, const State& state, const Meter::Totals& meter,
          const QDateTime& now, const LocalFormat& format)
{
    Plan out;
    const QString query = state.query.trimmed();

    for (const History::Group& g : groups) {
        if (g.entries.isEmpty())
            continue;
        if (!HistoryLabels::span(state.span, g.entries.last().at, now, format))
            continue;
        const QStringList apps = g.apps();
        if (state.app != QLatin1String("all") && !apps.contains(state.app))
            continue;
        if (!contains(state.kind, g))
            continue;
        if (!query.isEmpty() && !g.text().contains(query, Qt::CaseInsensitive)
            && std::none_of(apps.cbegin(), apps.cend(),
                            [&](const QString& app) { return app.contains(query, Qt::CaseInsensitive); }))
            continue;
        out.kept.push_back(g);
    }

    switch (state.sort) {
    case Sort::newest: break;
    case Sort::oldest: std::reverse(out.kept.begin(), out.kept.end()); break;
    case Sort::words: {
        QList<std::pair<qint64, History::Group>> keyed;
        for (const History::Group& g : out.kept)
            keyed.push_back({HistoryLabels::words(g), g});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        out.kept.clear();
        for (auto& [w, g] : keyed)
            out.kept.push_back(std::move(g));
        break;
    }
    case Sort::longest:
        std::stable_sort(out.kept.begin(), out.kept.end(),
                         [](const History::Group& a, const History::Group& b) { return a.seconds() > b.seconds(); });
        break;
    }

    out.narrowed = !query.isEmpty() || state.app != QLatin1String("all") || state.kind != Kind::all;
    out.resetShown = out.narrowed || state.span != QLatin1String("all") || state.sort != Sort::newest;
    out.figures = HistoryLabels::historyFigures(state.span, out.kept, meter, out.narrowed, now, format);

    const qsizetype visible = std::min<qsizetype>(out.kept.size(), state.shown);
    out.listShown = visible > 0;
    const bool recentSpan = state.span == QLatin1String("all") || state.span == QLatin1String("today")
                            || state.span == QLatin1String("yesterday") || state.span == QLatin1String("week");
    out.noteShown = visible == 0 && (out.narrowed || recentSpan);
    if (!query.isEmpty())
        out.note = QStringLiteral("Nothing you said matches “") + query + QStringLiteral("”.");
    else if (out.narrowed)
        out.note = QStringLiteral("Nothing matches these filters.");
    else if (state.span == QLatin1String("all"))
        out.note = QStringLiteral("Nothing yet.");
    else
        out.note = QStringLiteral("Nothing dictated ") + HistoryLabels::spanLabel(state.span, false, format).toLower()
                   + QStringLiteral(".");

    Builder rows(out, state, now, format);
    QList<int> all;
    for (int i = 0; i < out.kept.size(); ++i)
        all.push_back(i);

    const bool byMonth = !out.narrowed && state.sort == Sort::newest
                         && (state.span == QLatin1String("all") || state.span.size() == 4);
    if (!byMonth) {
        rows.days(firstOf(all, visible));
        if (out.kept.size() > visible)
            rows.more(QStringLiteral("Show older (") + format.number(qint64(out.kept.size() - visible))
                          + QStringLiteral(" more)"),
                      QString());
        return out;
    }

    // Recent days one by one, older sittings folded by month.
    const QDate weekStart = HistoryLabels::dayOf(now, format).addDays(-6);
    QList<int> recent;
    QMap<QString, QList<int>> months;
    QSet<QString> withText;
    for (int i : all) {
        const QDateTime start = out.kept[i].entries.first().at;
        const QString key = monthKey(start, format);
        withText.insert(key);
        if (HistoryLabels::dayOf(start, format) >= weekStart)
            recent.push_back(i);
        else
            months[key].push_back(i);
    }
    rows.days(firstOf(recent, state.shown));
    if (recent.size() > state.shown)
        rows.more(QStringLiteral("Show more from this week (") + format.number(qint64(recent.size() - state.shown))
                      + QStringLiteral(" more)"),
                  QString());

    QSet<QString> listed(months.keyBegin(), months.keyEnd());
    for (auto it = meter.months.cbegin(); it != meter.months.cend(); ++it)
        if (it.value() >= 1 && !withText.contains(it.key())
            && (state.span == QLatin1String("all") || it.key().startsWith(state.span + QLatin1Char('-'))))
            listed.insert(it.key());
    if (listed.isEmpty())
        return out;

    QStringList keys(listed.cbegin(), listed.cend());
    std::sort(keys.begin(), keys.end(), std::greater<>());
    rows.spaceAfterLast(32);
    const QString thisMonth = monthKey(now, format);
    const QString thisYear = thisMonth.left(4);
    QString previousYear = thisYear;
    for (const QString& key : keys) {
        const QString year = key.left(4);
        if (year != previousYear) {
            rows.spaceAfterLast(24);
            Row heading;
            heading.type = Row::Type::yearHeading;
            heading.title = year;
            rows.append(heading).spaceAfter = 8;
        }
        previousYear = year;

        Row fold;
        fold.type = Row::Type::fold;
        fold.id = key;
        if (key == thisMonth && !recent.isEmpty())
            fold.title = QStringLiteral("Earlier in ") + monthName(key, format);
        else if (year == thisYear)
            fold.title = monthName(key, format);
        else
            fold.title = HistoryLabels::spanLabel(key, false, format);

        const auto group = months.constFind(key);
        if (group == months.cend()) {
            fold.detail = format.number(meter.months.value(key)) + QStringLiteral(" words, only the count was kept");
            rows.append(fold);
            continue;
        }
        QList<History::Group> sittings;
        for (int i : *group)
            sittings.push_back(out.kept[i]);
        fold.detail = HistoryLabels::historyStats(sittings, format);
        fold.open = state.monthsOpen.contains(key);
        fold.toggles = true;
        rows.append(fold);
        if (!fold.open)
            continue;
        rows.spaceAfterLast(12);
        rows.forgetDay();
        const qsizetype shown = std::min<qsizetype>(state.monthShown.value(key, 20), group->size());
        rows.days(firstOf(*group, shown));
        if (group->size() > shown)
            rows.more(QStringLiteral("Show more from ") + monthName(key, format) + QStringLiteral(" (")
                          + format.number(qint64(group->size() - shown)) + QStringLiteral(" more)"),
                      key);
        rows.spaceAfterLast(24);
    }
    return out;
}

} // namespace HistoryPlan
