// WordStats: the handful of figures the program shows about a user's
// talking (lifetime words, this month's words, dictations, talking time,
// time saved against typing, speaking speed, the current and best run of
// days with dictation, when counting began), the badge thresholds around a
// word count, and the count and duration texts every statistics view uses.
//
// The figures are pure functions of the meter's totals, the history's entry
// times, "now" and a time zone (days are civil days in that zone); current()
// is the one edge that reads the meter and the history, each under its own
// lock, one after the other, and computes outside them. Nothing is cached.
#pragma once

#include "foundation/Meter.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>
#include <vector>

class LocalFormat;

namespace WordStats {

struct Summary {
    qint64 words = 0;           // lifetime words
    qint64 month = 0;           // words of the current calendar month
    qint64 dictations = 0;      // lifetime dictations
    double talkingMinutes = 0;  // lifetime speaking time, not rounded
    qint64 savedMinutes = 0;    // typing time the words would have taken, less talking time; never negative
    qint64 wordsPerMinute = 0;  // 0 until a whole minute has been spoken
    int streak = 0;             // current run of days with a dictation
    int bestStreak = 0;         // longest run ever
    std::optional<QDateTime> since;  // absent before the first dictation

    bool operator==(const Summary&) const = default;
};

// Typing speed the saved time is measured against, in words a minute.
inline constexpr double typingSpeed = 40;

// Reads the meter and the history and computes the figures, with days in the
// user's time zone.
Summary current(const QDateTime& now);

// The figures of given totals and dictation times; days are civil days in
// `zone`.
Summary summarize(const Meter::Totals& totals, const QList<QDateTime>& times, const QDateTime& now,
                  const QTimeZone& zone);

struct Streaks {
    int current = 0;
    int best = 0;
    bool operator==(const Streaks&) const = default;
};

// Runs of consecutive days among the given days (any order, repeats
// allowed). A run that ended yesterday is still current until today is over.
Streaks streaks(std::vector<QDate> days, const QDate& today);
// The same over moments, each taken as its day in `zone`.
Streaks streaks(const QList<QDateTime>& dates, const QDateTime& now, const QTimeZone& zone);

// A count with the locale's digit grouping ("12,345").
QString number(qint64 value);
QString number(qint64 value, const LocalFormat& format);

// A compact duration for tight places: "45 min", "2.5 h", "23 h", "3 days".
QString shortTime(qint64 minutes);
QString shortTime(qint64 minutes, const LocalFormat& format);

// A duration phrase for running text: "about 45 minutes", "about 2 hours",
// "about 3 days".
QString spoken(qint64 minutes);
QString spoken(qint64 minutes, const LocalFormat& format);

struct Milestone {
    qint64 previous = 0;
    qint64 next = 0;
    bool operator==(const Milestone&) const = default;
};

// The badge thresholds around a word count: the greatest one reached (0
// below the first) and the next one. Past the top of the ladder the steps
// are whole millions.
Milestone milestone(qint64 words);

// Rounds halves away from zero, as every figure here does.
qint64 rounded(double value);

} // namespace WordStats
