// DateReader: finds the first date or time in English words ("tomorrow at 5",
// "friday at noon", "the 31st", "March 5th", "at 8 tonight", "in 3 days").
//
// The reading is civil: "now" and the time zone are given, days and months
// are counted on the calendar (so a day across a clock change is still a
// day), a local time that a clock change skips moves forward by the gap, and
// one that happens twice is the first.
//
// What a found expression means:
// - a date without a time is at 12:00 of that day (timed = false);
// - a time without a date is today (even when it has passed: callers that
//   want the next one move it on);
// - "midnight" ends the day it is said with; "12am" starts it;
// - a weekday is the next such day; today only with a time still to come;
//   "Friday after next" is the Friday a week after that;
// - a day of the month ("on the 31st") is the next day with that number;
//   a month and day without a year is the next one to come;
// - an hour said without am or pm is afternoon for 1 to 6 and 12, morning
//   for 7 to 11, unless "morning", "evening" or "tonight" says otherwise.
// Pure; any thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace DateReader {

struct Found {
    int location = 0; // UTF-16 offset of the expression in the text
    int length = 0;
    QDateTime date;
    bool timed = false; // a time of day was said
    bool dated = false; // a day was said (a date, a weekday, "tomorrow", "in 3 days")
};

std::optional<Found> firstDate(const QString& text, const QDateTime& now, const QTimeZone& zone);

// The instant of a local date and time in a zone: skipped times move forward
// by the gap, repeated times take the first.
QDateTime civil(const QDate& date, const QTime& time, const QTimeZone& zone);

} // namespace DateReader
