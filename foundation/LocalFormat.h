// LocalFormat: the program's one formatter of dates and numbers for people.
//
// Dates come from localized skeletons ("d MMM", "EEE d MMM", "MMMM yyyy",
// "jmm"): ICU's DateTimePatternGenerator picks the locale's own order,
// separators and words for the fields asked for. Numbers get the locale's
// digit grouping. The locale and the time zone are handed in, so tests pin
// them; `LocalFormat::current()` is the user's, asked of the system once.
//
// Formatting objects are built once per skeleton and kept; every operation
// may be called from any thread.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>

class LocalFormat {
public:
    // locale: an ICU or Qt locale name ("en_GB", "de_DE", "fr"); empty is
    // the system's. zone: the time zone dates are shown in.
    explicit LocalFormat(const QString& locale = {}, const QTimeZone& zone = QTimeZone::systemTimeZone());
    ~LocalFormat();
    LocalFormat(const LocalFormat&) = delete;
    LocalFormat& operator=(const LocalFormat&) = delete;

    // The user's locale and time zone, made on first use.
    static const LocalFormat& current();

    QString locale() const;
    QTimeZone zone() const;

    // The moment in this formatter's time zone, laid out from the skeleton.
    QString date(const QDateTime& when, const QString& skeleton) const;
    // A civil day (no time of day, no zone), laid out from the skeleton.
    QString day(const QDate& day, const QString& skeleton) const;
    // The pattern the locale uses for a skeleton ("d MMM" is "MMM d" in en_US).
    QString pattern(const QString& skeleton) const;
    // The moment in the locale's medium date and short time styles, its day
    // named relative to now where the locale has a word for it ("Tomorrow,
    // 09:00", "Übermorgen, 09:00"; otherwise "3 Mar 2026, 09:00").
    QString relativeDateTime(const QDateTime& when, const QDateTime& now) const;

    // A whole number with the locale's digit grouping ("12,345", "12.345").
    QString number(qint64 value) const;
    // A number with grouping and at most maxFraction digits after the point,
    // trailing zeros dropped ("2.5", "3").
    QString number(double value, int maxFraction) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
