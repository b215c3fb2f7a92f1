#include "stats/Usage.h"

#include "foundation/LocalFormat.h"
#include "stats/WordStats.h"

#include <QLocale>

#include <algorithm>
#include <functional>
#include <map>

namespace Usage {

namespace {

// The numbers of a key split at "-", empty pieces dropped; none when a piece
// is not a decimal number.
std::optional<QList<int>> keyNumbers(const QString& key)
{
    QList<int> out;
    for (const QString& piece : key.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = piece.toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        out.append(n);
    }
    return out;
}

QString monthKeyOf(const QDate& day)
{
    return QString::asprintf("%04d-%02d", day.year(), day.month());
}

QString dayKeyOf(const QDate& day)
{
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QDate monthStart(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

// The first character of a text (a one-letter month).
QString initial(const QString& text)
{
    if (text.isEmpty())
        return {};
    return text.left(text.at(0).isHighSurrogate() ? 2 : 1);
}

// The meter's buckets, read once: day buckets by day, month buckets by key.
class Buckets {
public:
    Buckets(const Meter::Totals& totals, const Calendar& calendar)
        : totals_(totals), today_(calendar.today)
    {
        for (auto it = totals.days.cbegin(); it != totals.days.cend(); ++it) {
            const std::optional<QDate> day = dayFromKey(it.key());
            if (!day)
                continue;  // a damaged key gives no date
            if (!firstDay || *day < *firstDay)
                firstDay = day;
            // Only a key in its written form is that day's bucket.
            if (dayKeyOf(*day) == it.key())
                days_[day->toJulianDay()] = it.value();
        }
        if (totals.since.isValid() && totals.since < Meter::distantFuture())
            sinceDay = calendar.dayOf(totals.since);
    }

    qint64 day(const QDate& d) const
    {
        const auto it = days_.find(d.toJulianDay());
        return it == days_.end() ? 0 : it->second;
    }

    // Words of every day from `from` through `through`, both included.
    qint64 sum(const QDate& from, const QDate& through) const
    {
        if (from > through)
            return 0;
        qint64 total = 0;
        for (auto it = days_.lower_bound(from.toJulianDay()); it != days_.end() && it->first <= through.toJulianDay(); ++it)
            total += it->second;
        return total;
    }

    // The larger of the month bucket and its days up to today.
    qint64 month(const QDate& start) const
    {
        const QDate last = std::min(start.addMonths(1).addDays(-1), today_);
        return std::max(totals_.months.value(monthKeyOf(start), 0), sum(start, last));
    }

    // The earliest day from `from` through today with the most words (at least 1).
    std::optional<std::pair<QDate, qint64>> best(const QDate& from) const
    {
        std::optional<std::pair<QDate, qint64>> out;
        for (auto it = days_.lower_bound(from.toJulianDay()); it != days_.end() && it->first <= today_.toJulianDay(); ++it) {
            if (it->second >= 1 && (!out || it->second > out->second))
                out = std::pair{QDate::fromJulianDay(it->first), it->second};
        }
        return out;
    }

    // The first day of the oldest month with words, if any key reads back.
    std::optional<QDate> firstMonthWithWords() const
    {
        std::optional<QDate> out;
        for (auto it = totals_.months.cbegin(); it != totals_.months.cend(); ++it) {
            if (it.value() <= 0)
                continue;
            const std::optional<QDate> start = monthFromKey(it.key());
            if (start && (!out || *start < *out))
                out = start;
        }
        return out;
    }

    std::optional<QDate> firstDay;
    std::optional<QDate> sinceDay;

private:
    const Meter::Totals& totals_;
    QDate today_;
    std::map<qint64, qint64> days_;  // Julian day -> words
};

QString dayDetail(const QDate& day, const Calendar& calendar)
{
    if (day == calendar.today)
        return QStringLiteral("Today");
    if (day == calendar.today.addDays(-1))
        return QStringLiteral("Yesterday");
    return calendar.text(day, QStringLiteral("EEE d MMM"));
}

QString monthDetail(const QDate& start, bool last, const Calendar& calendar)
{
    return last ? QStringLiteral("This month") : calendar.text(start, QStringLiteral("MMMM yyyy"));
}

struct Span {
    QList<Bar> bars;
    QDate start;  // the first day the first bar covers
};

Span monthBars(int count, const Buckets& buckets, const Calendar& calendar,
               const std::function<QString(int index, const QDate& start)>& label)
{
    Span span;
    const QDate current = monthStart(calendar.today);
    span.start = current.addMonths(-(count - 1));
    for (int i = 0; i < count; ++i) {
        const QDate start = span.start.addMonths(i);
        span.bars.append({buckets.month(start), label(i, start), monthDetail(start, i == count - 1, calendar)});
    }
    return span;
}

// The lifetime bars: months back to the earliest month with words (at least
// 12 of them), or one bar a year past 36 months.
Span lifetimeBars(const Buckets& buckets, const Calendar& calendar)
{
    const QDate current = monthStart(calendar.today);
    std::optional<QDate> earliest;
    if (buckets.sinceDay)
        earliest = monthStart(*buckets.sinceDay);
    if (const std::optional<QDate> first = buckets.firstMonthWithWords(); first && (!earliest || *first < *earliest))
        earliest = first;
    // A damaged start date or key must not make the range walk centuries,
    // and a start in the future counts from this month.
    const QDate from = std::min(std::max(earliest.value_or(current), monthStart(earliestDay)), current);
    const int months = (current.year() - from.year()) * 12 + (current.month() - from.month()) + 1;

    if (months <= 36) {
        const int count = std::max(12, months);
        const bool shortSpan = months <= 12;
        return monthBars(count, buckets, calendar, [&](int i, const QDate& start) {
            if (i == 0 || start.month() == 1)
                return calendar.text(start, shortSpan ? QStringLiteral("MMM") : QStringLiteral("MMM yy"));
            return shortSpan ? initial(calendar.text(start, QStringLiteral("MMM"))) : QString();
        });
    }

    Span span;
    span.start = QDate(from.year(), 1, 1);
    for (int year = from.year(); year <= calendar.today.year(); ++year) {
        qint64 words = 0;
        for (int month = 1; month <= 12; ++month) {
            const QDate start(year, month, 1);
            if (start <= calendar.today)
                words += buckets.month(start);
        }
        const QString name = QString::number(year);
        span.bars.append({words, name, year == calendar.today.year() ? QStringLiteral("This year") : name});
    }
    return span;
}

int rhythmReach(Range range)
{
    switch (range) {
    case Range::week: return -6;
    case Range::month: return -29;
    case Range::quarter: return -89;
    case Range::half: return -179;
    case Range::year: return -364;
    case Range::all: return -399;  // day buckets reach back 400 days
    }
    return -29;
}

} // namespace

std::optional<Range> rangeFrom(int raw)
{
    for (Range r : ranges)
        if (int(r) == raw)
            return r;
    return std::nullopt;
}

bool byMonth(Range range)
{
    return range == Range::half || range == Range::year || range == Range::all;
}

std::optional<QDate> dayFromKey(const QString& key)
{
    const std::optional<QList<int>> n = keyNumbers(key);
    if (!n || n->size() != 3)
        return std::nullopt;
    const QDate day((*n)[0], (*n)[1], (*n)[2]);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

std::optional<QDate> monthFromKey(const QString& key)
{
    const std::optional<QList<int>> n = keyNumbers(key);
    if (!n || n->size() != 2)
        return std::nullopt;
    const QDate day((*n)[0], (*n)[1], 1);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

Calendar Calendar::current(const QDateTime& now)
{
    const LocalFormat& format = LocalFormat::current();
    Calendar calendar;
    calendar.format = &format;
    calendar.today = now.toTimeZone(format.zone()).date();
    calendar.firstWeekday = QLocale::system().firstDayOfWeek();
    return calendar;
}

QDate Calendar::dayOf(const QDateTime& moment) const
{
    return moment.toTimeZone(format->zone()).date();
}

QDate Calendar::weekStart(const QDate& day) const
{
    return day.addDays(-((day.dayOfWeek() - int(firstWeekday) + 7) % 7));
}

QString Calendar::text(const QDate& day, const QString& skeleton) const
{
    return format->day(day, skeleton);
}

Series series(Range range, const Meter::Totals& totals, const Calendar& calendar)
{
    const Buckets buckets(totals, calendar);
    const QDate today = calendar.today;
    Series out;
    Span span;
    std::optional<QDate> prevStart;

    switch (range) {
    case Range::week:
    case Range::month: {
        const int v = int(range);
        span.start = today.addDays(1 - v);
        for (int i = 0; i < v; ++i) {
            const QDate day = span.start.addDays(i);
            const int back = v - 1 - i;
            QString label;
            if (range == Range::week)
                label = calendar.text(day, QStringLiteral("EEE"));
            else if (back % 7 == 0)
                label = calendar.text(day, QStringLiteral("d MMM"));
            span.bars.append({buckets.day(day), label, dayDetail(day, calendar)});
        }
        prevStart = today.addDays(1 - 2 * v);
        out.previousTotal = buckets.sum(*prevStart, today.addDays(-v));
        break;
    }
    case Range::quarter: {
        const QDate thisWeek = calendar.weekStart(today);
        span.start = thisWeek.addDays(-7 * 12);
        for (int i = 0; i < 13; ++i) {
            const QDate first = span.start.addDays(7 * i);
            const QString date = calendar.text(first, QStringLiteral("d MMM"));
            span.bars.append({buckets.sum(first, std::min(first.addDays(6), today)), i % 4 == 0 ? date : QString(),
                              i == 12 ? QStringLiteral("This week") : QStringLiteral("Week of ") + date});
        }
        prevStart = span.start.addDays(-7 * 13);
        out.previousTotal = buckets.sum(*prevStart, span.start.addDays(-1));
        break;
    }
    case Range::half:
    case Range::year: {
        const int c = range == Range::half ? 6 : 12;
        span = monthBars(c, buckets, calendar, [&](int, const QDate& start) {
            const QString name = calendar.text(start, QStringLiteral("MMM"));
            return range == Range::half ? name : initial(name);
        });
        prevStart = span.start.addMonths(-c);
        for (int i = 0; i < c; ++i)
            out.previousTotal += buckets.month(prevStart->addMonths(i));
        break;
    }
    case Range::all:
        span = lifetimeBars(buckets, calendar);
        break;
    }

    out.bars = span.bars;
    for (const Bar& bar : out.bars)
        out.total += bar.words;

    const bool byDay = !byMonth(range);
    if (range == Range::all) {
        if (out.total >= 1 && buckets.sinceDay)
            out.countingSince = QStringLiteral("Since ") + calendar.text(*buckets.sinceDay, QStringLiteral("d MMM yy"));
    } else {
        const std::optional<QDate> countingStart =
            byDay ? buckets.firstDay
                  : (buckets.sinceDay ? std::optional<QDate>(monthStart(*buckets.sinceDay)) : std::nullopt);
        if (countingStart && *countingStart <= *prevStart) {
            if (out.previousTotal >= 1)
                out.change = WordStats::rounded((double(out.total) / double(out.previousTotal) - 1.0) * 100.0);
        } else {
            const std::optional<QDate> noted = byDay ? buckets.firstDay : buckets.sinceDay;
            if (out.total >= 1 && noted)
                out.countingSince = QStringLiteral("Counting since ") + calendar.text(*noted, QStringLiteral("d MMM"));
        }
    }

    const std::optional<QDate> counted = byDay ? buckets.firstDay : buckets.sinceDay;
    const QDate averageFrom = std::max(span.start, counted.value_or(span.start));
    const qint64 days = averageFrom.daysTo(today) + 1;
    out.averagePerDay = out.total / std::max<qint64>(1, days);

    if (const auto best = buckets.best(span.start)) {
        out.best = BestDay{best->second, best->first == today ? QStringLiteral("today")
                                                               : calendar.text(best->first, QStringLiteral("d MMM"))};
    }
    return out;
}

QList<Bar> rhythm(Range range, const Meter::Totals& totals, const Calendar& calendar)
{
    const Buckets buckets(totals, calendar);
    const QDate today = calendar.today;
    const QDate from = std::max(today.addDays(rhythmReach(range)), buckets.firstDay.value_or(today));

    // Indexed from Sunday as 0.
    std::array<qint64, 7> sums{};
    std::array<qint64, 7> counts{};
    for (QDate day = from; day <= today; day = day.addDays(1)) {
        const int index = day.dayOfWeek() % 7;
        sums[index] += buckets.day(day);
        counts[index] += 1;
    }

    QList<Bar> bars;
    const int first = int(calendar.firstWeekday) % 7;
    for (int k = 0; k < 7; ++k) {
        const int index = (first + k) % 7;
        QDate next = today.addDays(1);
        while (next.dayOfWeek() % 7 != index)
            next = next.addDays(1);
        const QString name = calendar.text(next, QStringLiteral("EEEE"));
        bars.append({counts[index] > 0 ? sums[index] / counts[index] : 0, calendar.text(next, QStringLiteral("EEE")),
                     QStringLiteral("On ") + name + QStringLiteral("s, on average")});
    }
    return bars;
}

QList<std::optional<Cell>> calendarDays(const Meter::Totals& totals, const Calendar& calendar)
{
    const Buckets buckets(totals, calendar);
    const QDate first = calendar.weekStart(calendar.today).addDays(-7 * 52);
    QList<std::optional<Cell>> cells;
    cells.reserve(371);
    for (int i = 0; i < 371; ++i) {
        const QDate day = first.addDays(i);
        if (day > calendar.today)
            cells.append(std::nullopt);
        else
            cells.append(Cell{day, buckets.day(day)});
    }
    return cells;
}

} // namespace Usage
