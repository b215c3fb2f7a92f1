// Usage: the usage chart's numbers, made from the meter's per-day and
// per-month word counts: the bars of a time range with their labels and
// hover texts, the range's total, the change against the span before, the
// average per day, the best day and a note on when counting began; the
// seven bars of the weekday rhythm; and the 371 day cells of the calendar.
//
// Everything is a pure function of one Meter::Totals (read by the caller
// under the meter's lock) and a Calendar: the civil day "today", the first
// day of the week and the formatter of date texts, whose time zone is the
// one the meter's keys were made in. Calendar::current() asks the system
// for the user's; tests build their own.
#pragma once

#include "foundation/Meter.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class LocalFormat;

namespace Usage {

// A time range; its value is its length in days.
enum class Range { week = 7, month = 30, quarter = 90, half = 180, year = 365, all = 100000 };

// The ranges in the order of the range pills.
inline constexpr std::array<Range, 6> ranges = {Range::week, Range::month, Range::quarter,
                                                Range::half, Range::year,  Range::all};

// The range of a stored value: exactly one of the six lengths, else none.
std::optional<Range> rangeFrom(int raw);
// Whether the range's bars are months (or years).
bool byMonth(Range range);

struct Bar {
    qint64 words = 0;
    QString label;   // under the bar, often empty
    QString detail;  // shown while the bar is hovered
    bool operator==(const Bar&) const = default;
};

struct BestDay {
    qint64 words = 0;
    QString day;  // "today" or the day's date
    bool operator==(const BestDay&) const = default;
};

struct Series {
    QList<Bar> bars;  // oldest first
    qint64 total = 0;
    std::optional<qint64> change;  // percent against the span before
    qint64 previousTotal = 0;
    qint64 averagePerDay = 0;
    std::optional<BestDay> best;
    std::optional<QString> countingSince;
    bool operator==(const Series&) const = default;
};

struct Cell {
    QDate date;
    qint64 words = 0;
    bool operator==(const Cell&) const = default;
};

struct Calendar {
    QDate today;
    Qt::DayOfWeek firstWeekday = Qt::Monday;
    const LocalFormat* format = nullptr;  // never null; outlives the calendar

    // The user's: today in the system time zone, the locale's first weekday.
    static Calendar current(const QDateTime& now);

    // The day of a moment in the formatter's zone.
    QDate dayOf(const QDateTime& moment) const;
    // The first day of the week that holds the day.
    QDate weekStart(const QDate& day) const;
    // A date text from a localized template ("d MMM", "EEE").
    QString text(const QDate& day, const QString& skeleton) const;
};

// No date before this is walked: a damaged key or start date cannot make a
// range reach back further.
inline const QDate earliestDay{2000, 1, 1};

Series series(Range range, const Meter::Totals& totals, const Calendar& calendar);
QList<Bar> rhythm(Range range, const Meter::Totals& totals, const Calendar& calendar);
// 53 weeks of cells, the first on the first day of the week 52 weeks before
// this one; days after today are absent.
QList<std::optional<Cell>> calendarDays(const Meter::Totals& totals, const Calendar& calendar);

// The date of a day key ("2026-03-01") or of a month key ("2026-03", its
// first day); none when the key does not read back as a real date.
std::optional<QDate> dayFromKey(const QString& key);
std::optional<QDate> monthFromKey(const QString& key);

} // namespace Usage
