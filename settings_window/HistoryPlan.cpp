#include "settings_window/HistoryPlan.h"

#include <QHash>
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

QString folded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {  // most text: ASCII folds to lower case
            out.append(QChar(char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c)));
            ++i;
            continue;
        }
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            out.append(QChar(QChar::highSurrogate(f)));
            out.append(QChar(QChar::lowSurrogate(f)));
        } else {
            out.append(QChar(char16_t(f)));
        }
        i += width;
    }
    return out;
}

QList<Sitting> sittings(const QList<History::Group>& groups, const LocalFormat& format, const QList<Sitting>& before)
{
    const auto keyOf = [](const History::Group& g) {
        return std::pair(g.entries.first().at.toMSecsSinceEpoch(), g.entries.size());
    };
    QHash<std::pair<qint64, qsizetype>, qsizetype> earlier;
    earlier.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!before[i].group.entries.isEmpty())
            earlier.insert(keyOf(before[i].group), i);

    QList<Sitting> out;
    out.reserve(groups.size());
    for (const History::Group& g : groups) {
        if (!g.entries.isEmpty()) {
            const auto it = earlier.constFind(keyOf(g));
            if (it != earlier.cend() && before[*it].group == g) {
                out.push_back(before[*it]);
                continue;
            }
        }
        Sitting s;
        s.group = g;
        s.searched = folded(g.text());
        s.apps = g.apps();
        s.words = HistoryLabels::words(g);
        s.seconds = g.seconds();
        if (!g.entries.isEmpty()) {
            s.startDay = HistoryLabels::dayOf(g.entries.first().at, format);
            s.startMonth = HistoryLabels::monthKey(g.entries.first().at, format);
            s.endDay = HistoryLabels::dayOf(g.entries.last().at, format);
            s.endMonth = s.endDay == s.startDay ? s.startMonth : HistoryLabels::monthKey(g.entries.last().at, format);
        }
        out.push_back(std::move(s));
    }
    return out;
}

namespace {

QList<HistoryLabels::Option> appOptionsOf(const QSet<QString>& apps)
{
    QStringList names(apps.cbegin(), apps.cend());
    std::sort(names.begin(), names.end());
    QList<HistoryLabels::Option> out{{QStringLiteral("All apps"), QStringLiteral("all")}};
    for (const QString& name : names)
        out.push_back({name, name});
    return out;
}

} // namespace

QList<HistoryLabels::Option> appOptions(const QList<History::Group>& groups)
{
    QSet<QString> names;
    for (const History::Group& g : groups)
        for (const QString& app : g.apps())
            names.insert(app);
    return appOptionsOf(names);
}

QList<HistoryLabels::Option> appOptions(const QList<Sitting>& sittings)
{
    QSet<QString> names;
    for (const Sitting& s : sittings)
        for (const QString& app : s.apps)
            names.insert(app);
    return appOptionsOf(names);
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
    return plan(sittings(groups, format), state, meter, now, format);
}

Plan plan(const QList<Sitting>& all, const State& state, const Meter::Totals& meter, const QDateTime& now,
          const LocalFormat& format)
{
    Plan out;
    const QString query = state.query.trimmed();
    const QString foldedQuery = folded(query);

    // Indices into `all` of the sittings kept, in list order.
    QList<int> keptAt;
    for (int i = 0; i < all.size(); ++i) {
        const Sitting& s = all[i];
        if (s.group.entries.isEmpty())
            continue;
        if (!HistoryLabels::span(state.span, s.endDay, s.endMonth, now, format))
            continue;
        if (state.app != QLatin1String("all") && !s.apps.contains(state.app))
            continue;
        if (!contains(state.kind, s.group))
            continue;
        if (!query.isEmpty() && !s.searched.contains(foldedQuery)
            && std::none_of(s.apps.cbegin(), s.apps.cend(),
                            [&](const QString& app) { return app.contains(query, Qt::CaseInsensitive); }))
            continue;
        keptAt.push_back(i);
    }

    switch (state.sort) {
    case Sort::newest: break;
    case Sort::oldest: std::reverse(keptAt.begin(), keptAt.end()); break;
    case Sort::words:
        std::stable_sort(keptAt.begin(), keptAt.end(), [&](int a, int b) { return all[a].words > all[b].words; });
        break;
    case Sort::longest:
        std::stable_sort(keptAt.begin(), keptAt.end(),
                         [&](int a, int b) { return all[a].seconds > all[b].seconds; });
        break;
    }
    const auto totals = [&](const QList<int>& indices) {
        HistoryLabels::Totals t{indices.size(), 0, 0};
        for (int k : indices) {
            t.words += all[keptAt[k]].words;
            t.seconds += all[keptAt[k]].seconds;
        }
        return t;
    };
    out.kept.reserve(keptAt.size());
    for (int i : keptAt)
        out.kept.push_back(all[i].group);

    out.narrowed = !query.isEmpty() || state.app != QLatin1String("all") || state.kind != Kind::all;
    out.resetShown = out.narrowed || state.span != QLatin1String("all") || state.sort != Sort::newest;

    Builder rows(out, state, now, format);
    QList<int> every;
    every.reserve(keptAt.size());
    for (int i = 0; i < keptAt.size(); ++i)
        every.push_back(i);
    out.figures = HistoryLabels::historyFiguresFor(state.span, totals(every), meter, out.narrowed, now, format);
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

    const bool byMonth = !out.narrowed && state.sort == Sort::newest
                         && (state.span == QLatin1String("all") || state.span.size() == 4);
    if (!byMonth) {
        rows.days(firstOf(every, visible));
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
    for (int i : every) {
        const Sitting& s = all[keptAt[i]];
        const QString& key = s.startMonth;
        withText.insert(key);
        if (s.startDay >= weekStart)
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
        fold.detail = HistoryLabels::historyStatsFor(totals(*group), format);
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
