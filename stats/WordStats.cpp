#include "stats/WordStats.h"

#include "stats/Badges.h"

#include "commands/History.h"
#include "foundation/LocalFormat.h"

#include "platform/Memory.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace WordStats {

namespace {

QString monthKeyOf(const QDate& day)
{
    return QString::asprintf("%04d-%02d", day.year(), day.month());
}

} // namespace

qint64 rounded(double value)
{
    return qint64(std::round(value));  // std::round takes halves away from zero
}

Summary summarize(const Meter::Totals& totals, const QList<QDateTime>& times, const QDateTime& now,
                  const QTimeZone& zone)
{
    Summary s;
    s.words = totals.words;
    s.dictations = totals.dictations;
    s.month = totals.months.value(monthKeyOf(now.toTimeZone(zone).date()), 0);
    s.talkingMinutes = totals.seconds / 60.0;
    s.savedMinutes = std::max<qint64>(0, rounded(double(totals.words) / typingSpeed - s.talkingMinutes));
    s.wordsPerMinute = s.talkingMinutes >= 1.0 ? rounded(double(totals.words) / s.talkingMinutes) : 0;
    const Streaks runs = streaks(times, now, zone);
    s.streak = runs.current;
    s.bestStreak = runs.best;
    if (totals.dictations > 0 && totals.since.isValid() && totals.since < now)
        s.since = totals.since;
    return s;
}

Summary current(const QDateTime& now)
{
    Meter::Totals totals;
    {
        std::lock_guard guard(Meter::lock());
        totals = Meter::load();
    }
    QList<QDateTime> times;
    History::visit([&](qsizetype count) { times.reserve(count); },
                   [&](const History::Entry& entry) { times.append(entry.at); });
    Summary summary = summarize(totals, times, now, LocalFormat::current().zone());
    times = {};
    // The whole history was read for its dates.
    platform::giveBackMemory();
    return summary;
}

Streaks streaks(std::vector<QDate> days, const QDate& today)
{
    std::erase_if(days, [](const QDate& d) { return !d.isValid(); });
    if (days.empty())
        return {};
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());

    Streaks out;
    int run = 0;
    for (size_t i = 0; i < days.size(); ++i) {
        run = (i > 0 && days[i - 1].addDays(1) == days[i]) ? run + 1 : 1;
        out.best = std::max(out.best, run);
    }

    const auto has = [&](const QDate& d) { return std::binary_search(days.begin(), days.end(), d); };
    QDate cursor = has(today) ? today : today.addDays(-1);
    while (has(cursor)) {
        ++out.current;
        cursor = cursor.addDays(-1);
    }
    return out;
}

Streaks streaks(const QList<QDateTime>& dates, const QDateTime& now, const QTimeZone& zone)
{
    std::vector<QDate> days;
    days.reserve(size_t(dates.size()));
    // Entries come newest first, so neighbours mostly share an offset: reuse
    // it while it still holds instead of asking the zone for every entry.
    qint64 cachedFrom = 1, cachedTo = 0;
    int offset = 0;
    for (const QDateTime& at : dates) {
        if (!at.isValid())
            continue;
        const qint64 ms = at.toMSecsSinceEpoch();
        if (ms < cachedFrom || ms > cachedTo) {
            offset = zone.offsetFromUtc(at);
            // Zones change offset at most a few times a year, never twice within
            // a day: when both ends of the day around this moment share its
            // offset, so does everything between them.
            constexpr qint64 halfDay = 12 * 3600'000;
            const QDateTime before = QDateTime::fromMSecsSinceEpoch(ms - halfDay, Qt::UTC);
            const QDateTime after = QDateTime::fromMSecsSinceEpoch(ms + halfDay, Qt::UTC);
            if (zone.offsetFromUtc(before) == offset && zone.offsetFromUtc(after) == offset) {
                cachedFrom = ms - halfDay;
                cachedTo = ms + halfDay;
            } else {
                cachedFrom = 1;
                cachedTo = 0;
            }
        }
        days.push_back(QDateTime::fromMSecsSinceEpoch(ms + qint64(offset) * 1000, Qt::UTC).date());
    }
    return streaks(std::move(days), now.toTimeZone(zone).date());
}

QString number(qint64 value, const LocalFormat& format)
{
    const QString text = format.number(value);
    return text.isEmpty() ? QString::number(value) : text;
}

QString number(qint64 value)
{
    return number(value, LocalFormat::current());
}

QString shortTime(qint64 minutes, const LocalFormat& format)
{
    if (minutes <= 59)
        return number(minutes, format) + QStringLiteral(" min");
    const double hours = double(minutes) / 60.0;
    if (hours < 10) {
        const double tenths = double(rounded(hours * 10));
        if (qint64(tenths) % 10 == 0)
            return number(qint64(tenths) / 10, format) + QStringLiteral(" h");
        return format.number(tenths / 10.0, 1) + QStringLiteral(" h");
    }
    if (hours < 48)
        return number(rounded(hours), format) + QStringLiteral(" h");
    return number(rounded(hours / 24.0), format) + QStringLiteral(" days");
}

QString shortTime(qint64 minutes)
{
    return shortTime(minutes, LocalFormat::current());
}

QString spoken(qint64 minutes, const LocalFormat& format)
{
    if (minutes <= 89)
        return QStringLiteral("about ") + number(minutes, format) + QStringLiteral(" minutes");
    const qint64 hours = rounded(double(minutes) / 60.0);
    if (hours <= 47)
        return QStringLiteral("about ") + number(hours, format) + QStringLiteral(" hours");
    return QStringLiteral("about ") + number(rounded(double(hours) / 24.0), format) + QStringLiteral(" days");
}

QString spoken(qint64 minutes)
{
    return spoken(minutes, LocalFormat::current());
}

Milestone milestone(qint64 words)
{
    const auto& ladder = Badges::ladder();
    if (words >= ladder.back().words) {
        const qint64 previous = words / 1'000'000 * 1'000'000;
        return {previous, previous + 1'000'000};
    }
    Milestone m;
    for (const Badges::Level& level : ladder) {
        const qint64 t = level.words;
        if (t > words) {
            m.next = t;
            break;
        }
        m.previous = t;
    }
    return m;
}

} // namespace WordStats
