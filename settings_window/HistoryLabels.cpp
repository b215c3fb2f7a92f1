#include "settings_window/HistoryLabels.h"

#include "stats/WordStats.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace HistoryLabels {

namespace {

const QString dot = QStringLiteral(" · ");

// The zone's offset at a moment. A history is read in time order, so the
// offset found last is kept with the stretch between the zone's transitions
// around it; a moment inside that stretch needs no time-zone lookup.
int offsetAt(const QTimeZone& zone, const QDateTime& at)
{
    struct Known {
        QByteArray zone;
        qint64 from = 0;
        qint64 to = -1;
        int offset = 0;
    };
    thread_local Known known;
    const qint64 ms = at.toMSecsSinceEpoch();
    if (known.zone == zone.id() && ms >= known.from && ms < known.to)
        return known.offset;
    known.zone = zone.id();
    known.offset = zone.offsetFromUtc(at);
    known.from = std::numeric_limits<qint64>::min();
    known.to = std::numeric_limits<qint64>::max();
    // A zone without transitions keeps one offset for ever.
    if (zone.hasTransitions()) {
        const QTimeZone::OffsetData before = zone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData after = zone.nextTransition(at);
        if (before.atUtc.isValid())
            known.from = before.atUtc.toMSecsSinceEpoch();
        if (after.atUtc.isValid())
            known.to = after.atUtc.toMSecsSinceEpoch();
    }
    return known.offset;
}

QDateTime inZone(const QDateTime& at, const LocalFormat& format)
{
    return at.toOffsetFromUtc(offsetAt(format.zone(), at));
}

// Year and month of a key such as "2026-03": the pieces that read as whole
// numbers; anything but exactly two is no month.
std::optional<QDate> monthOf(const QString& key)
{
    QList<int> numbers;
    for (const QString& piece : key.split(QLatin1Char('-'))) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (ok)
            numbers.push_back(n);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    const QDate first(numbers[0], numbers[1], 1);
    if (!first.isValid())
        return std::nullopt;
    return first;
}

QString count(qint64 n, const LocalFormat& format)
{
    return format.number(n);
}

QString wordsText(qint64 n, const LocalFormat& format)
{
    return n == 1 ? QStringLiteral("1 word") : count(n, format) + QStringLiteral(" words");
}

} // namespace

QString monthKey(const QDateTime& at, const LocalFormat& format)
{
    const QDate d = dayOf(at, format);
    return QStringLiteral("%1-%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'));
}

QDate dayOf(const QDateTime& at, const LocalFormat& format)
{
    return inZone(at, format).date();
}

qint64 words(const QString& text)
{
    qint64 n = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++n;
        }
    }
    return n;
}

qint64 words(const History::Group& group)
{
    qint64 n = 0;
    for (const History::Entry& e : group.entries)
        n += words(e.text);
    return n;
}

QSet<QString> monthKeys(const QList<History::Entry>& entries, const LocalFormat& format)
{
    // Entries of one month follow each other: a key is made once per run.
    QSet<QString> keys;
    int last = -1;
    for (const History::Entry& e : entries) {
        const QDate d = dayOf(e.at, format);
        const int month = d.year() * 12 + d.month();
        if (month == last)
            continue;
        last = month;
        keys.insert(monthKey(e.at, format));
    }
    return keys;
}

QList<Option> historySpans(const QMap<QString, qint64>& months, const QList<History::Entry>& entries,
                           const LocalFormat& format)
{
    return historySpans(months, monthKeys(entries, format), format);
}

QList<Option> historySpans(const QMap<QString, qint64>& months, const QSet<QString>& entryMonths,
                           const LocalFormat& format)
{
    QSet<QString> keys = entryMonths;
    for (auto it = months.cbegin(); it != months.cend(); ++it)
        if (it.value() > 0)
            keys.insert(it.key());
    QStringList sorted(keys.cbegin(), keys.cend());
    std::sort(sorted.begin(), sorted.end(), std::greater<>());

    QList<Option> out{{QStringLiteral("All time"), QStringLiteral("all")},
                      {QStringLiteral("Today"), QStringLiteral("today")},
                      {QStringLiteral("Yesterday"), QStringLiteral("yesterday")},
                      {QStringLiteral("This week"), QStringLiteral("week")}};
    QStringList years;
    for (const QString& key : sorted) {
        out.push_back({spanLabel(key, true, format), key});
        const QString year = key.left(4);
        if (!years.contains(year))
            years.push_back(year);
    }
    if (years.size() >= 2)
        for (const QString& year : years)
            out.push_back({QStringLiteral("All of ") + year, year});
    return out;
}

bool span(const QString& value, const QDateTime& date, const QDateTime& now, const LocalFormat& format)
{
    if (value == QLatin1String("all"))
        return true;
    return span(value, dayOf(date, format), monthKey(date, format), now, format);
}

bool span(const QString& value, const QDate& day, const QString& key, const QDateTime& now, const LocalFormat& format)
{
    if (value == QLatin1String("all"))
        return true;
    const QDate today = dayOf(now, format);
    if (value == QLatin1String("today"))
        return day == today;
    if (value == QLatin1String("yesterday"))
        return day == today.addDays(-1);
    if (value == QLatin1String("week")) {
        const int first = int(QLocale(format.locale()).firstDayOfWeek());
        const auto weekStart = [first](const QDate& d) { return d.addDays(-((d.dayOfWeek() - first + 7) % 7)); };
        return weekStart(day) == weekStart(today);
    }
    if (value.size() == 4)
        return key.startsWith(value + QLatin1Char('-'));
    return key == value;
}

QString spanLabel(const QString& value, bool isShort, const LocalFormat& format)
{
    if (value == QLatin1String("all"))
        return QStringLiteral("All time");
    if (value == QLatin1String("today"))
        return QStringLiteral("Today");
    if (value == QLatin1String("yesterday"))
        return QStringLiteral("Yesterday");
    if (value == QLatin1String("week"))
        return QStringLiteral("This week");
    const auto first = monthOf(value);
    if (!first)
        return value;
    return format.day(*first, isShort ? QStringLiteral("MMMyyyy") : QStringLiteral("MMMMyyyy"));
}

QString monthName(const QString& key, const LocalFormat& format)
{
    const auto first = monthOf(key);
    return first ? format.day(*first, QStringLiteral("MMMM")) : key;
}

QString dayName(const QDate& day, const QDateTime& now, const LocalFormat& format)
{
    const QDate today = dayOf(now, format);
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    const qint64 days = day.isValid() ? day.daysTo(today) : -1;
    if (days >= 0 && days <= 6)
        return format.day(day, QStringLiteral("EEEE"));
    return format.day(day, day.year() == today.year() ? QStringLiteral("EEEEdMMMM") : QStringLiteral("dMMMMyyyy"));
}

QString timeSpan(const History::Group& group, const LocalFormat& format)
{
    if (group.entries.isEmpty())
        return {};
    const QDateTime first = group.entries.first().at;
    const QDateTime last = group.entries.last().at;
    const QString from = format.date(first, QStringLiteral("jmm"));
    const QString to = format.date(last, QStringLiteral("jmm"));
    if (first.msecsTo(last) < 60000 || from == to)
        return from;
    return from + QStringLiteral(" – ") + to;
}

QString sittingSummary(const History::Group& group, const LocalFormat& format)
{
    const QList<History::Entry>& entries = group.entries;
    const bool session = !entries.isEmpty() && entries.first().session.has_value();
    const auto anySource = [&](History::Source s) {
        return std::any_of(entries.cbegin(), entries.cend(), [s](const History::Entry& e) { return e.source == s; });
    };
    QString kind;
    if (session)
        kind = QStringLiteral("Session");
    else if (anySource(History::Source::file))
        kind = QStringLiteral("Audio file");
    else if (anySource(History::Source::listen))
        kind = QStringLiteral("Local API");
    else if (entries.size() == 1)
        kind = QStringLiteral("One take");
    else
        kind = count(entries.size(), format) + QStringLiteral(" takes");
    const QStringList apps = group.apps();
    if (apps.size() == 1)
        kind += QStringLiteral(" in ") + apps[0];
    else if (apps.size() == 2)
        kind += QStringLiteral(" in ") + apps[0] + QStringLiteral(" and ") + apps[1];
    else if (apps.size() >= 3)
        kind += QStringLiteral(" in ") + apps[0] + QStringLiteral(" and ") + count(apps.size() - 1, format)
                + QStringLiteral(" more");

    QStringList parts{kind};
    if (entries.size() > 1 && session)
        parts.push_back(count(entries.size(), format) + QStringLiteral(" lines"));
    parts.push_back(wordsText(words(group), format));
    const double seconds = group.seconds();
    if (seconds >= 1)
        parts.push_back(spokenTime(seconds) + QStringLiteral(" spoken"));
    return parts.join(dot);
}

namespace {

Totals totalsOf(const QList<History::Group>& groups)
{
    Totals out{groups.size(), 0, 0};
    for (const History::Group& g : groups) {
        out.words += words(g);
        out.seconds += g.seconds();
    }
    return out;
}

} // namespace

QString historyStats(const QList<History::Group>& groups, const LocalFormat& format)
{
    return historyStatsFor(totalsOf(groups), format);
}

QString historyStatsFor(const Totals& totals, const LocalFormat& format)
{
    if (totals.sittings == 0)
        return {};
    QStringList parts{totals.sittings == 1 ? QStringLiteral("1 sitting")
                                           : count(totals.sittings, format) + QStringLiteral(" sittings"),
                      wordsText(totals.words, format)};
    if (totals.seconds >= 1)
        parts.push_back(spokenTime(totals.seconds) + QStringLiteral(" spoken"));
    return parts.join(dot);
}

QList<Figure> historyFigures(const QString& value, const QList<History::Group>& shown, const Meter::Totals& meter,
                             bool narrowed, const QDateTime& now, const LocalFormat& format)
{
    return historyFiguresFor(value, totalsOf(shown), meter, narrowed, now, format);
}

QList<Figure> historyFiguresFor(const QString& value, const Totals& shown, const Meter::Totals& meter, bool narrowed,
                             const QDateTime& now, const LocalFormat& format)
{
    QList<Figure> out{{count(shown.sittings, format),
                       shown.sittings == 1 ? QStringLiteral("Sitting") : QStringLiteral("Sittings")}};
    const qint64 w = shown.words;
    const double t = shown.seconds;
    const bool recent = value == QLatin1String("today") || value == QLatin1String("yesterday")
                        || value == QLatin1String("week");
    if (narrowed || recent) {
        out.push_back({count(w, format), narrowed ? QStringLiteral("Words found") : QStringLiteral("Words")});
        if (t >= 1)
            out.push_back({spokenTime(t), QStringLiteral("Spoken")});
        return out;
    }
    qint64 c = 0;
    if (value == QLatin1String("all")) {
        c = meter.words;
    } else if (value.size() == 4) {
        for (auto it = meter.months.cbegin(); it != meter.months.cend(); ++it)
            if (it.key().startsWith(value + QLatin1Char('-')))
                c += it.value();
    } else {
        c = meter.months.value(value);
    }
    out.push_back({count(std::max(c, w), format), QStringLiteral("Words")});
    if (value == QLatin1String("all")) {
        if (meter.seconds >= 60)
            out.push_back({spokenTime(meter.seconds), QStringLiteral("Talking")});
        if (meter.since.isValid() && meter.since < now) {
            const bool thisYear = dayOf(meter.since, format).year() == dayOf(now, format).year();
            out.push_back({format.date(meter.since, thisYear ? QStringLiteral("dMMM") : QStringLiteral("MMMyyyy")),
                           QStringLiteral("Counting since")});
        }
    } else if (t >= 1) {
        out.push_back({spokenTime(t), QStringLiteral("Spoken")});
    }
    return out;
}

QString spokenTime(double seconds)
{
    const qint64 s = std::llround(seconds);
    if (s <= 59)
        return QString::number(std::max<qint64>(s, 0)) + QStringLiteral(" s");
    if (s < 3600) {
        if (s < 600 && s % 60 != 0)
            return QString::number(s / 60) + QStringLiteral(" min ") + QString::number(s % 60) + QStringLiteral(" s");
        return QString::number(std::llround(double(s) / 60)) + QStringLiteral(" min");
    }
    const qint64 hours = s / 3600;
    const qint64 r = s % 3600;
    const qint64 m = (r + 30) / 60;
    // Hours are the one part of a spoken time that can run into thousands.
    const auto h = [](qint64 n) { return WordStats::number(n); };
    if (r > 29 && m < 60)
        return h(hours) + QStringLiteral(" h ") + QString::number(m) + QStringLiteral(" min");
    if (r > 29 && m == 60)
        return h(hours + 1) + QStringLiteral(" h");
    return h(hours) + QStringLiteral(" h");
}

} // namespace HistoryLabels
