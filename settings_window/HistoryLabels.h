// History labels: the words and figures the History panel shows (span names,
// day headings, a sitting's time span and summary, a month row's detail, the
// four summary figures), as pure functions of history groups, dates and the
// meter's totals. Dates and numbers go through one LocalFormat, whose locale
// and time zone are the calendar every "today", week and month is counted in.
#pragma once

#include "commands/History.h"
#include "foundation/LocalFormat.h"
#include "foundation/Meter.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace HistoryLabels {

struct Option {
    QString label;
    QString value;
    bool operator==(const Option&) const = default;
};

struct Figure {
    QString value;
    QString caption;
    bool operator==(const Figure&) const = default;
};

// The month key ("2026-03") of a moment in the formatter's time zone.
QString monthKey(const QDateTime& at, const LocalFormat& format);
// The civil day of a moment in the formatter's time zone.
QDate dayOf(const QDateTime& at, const LocalFormat& format);

// Words: pieces between white space; seconds: missing ones count 0.
qint64 words(const QString& text);
qint64 words(const History::Group& group);

QList<Option> historySpans(const QMap<QString, qint64>& months, const QList<History::Entry>& entries,
                           const LocalFormat& format);
// The same from the month keys of the entries, worked out beforehand.
QList<Option> historySpans(const QMap<QString, qint64>& months, const QSet<QString>& entryMonths,
                           const LocalFormat& format);
// The distinct month keys of the entries.
QSet<QString> monthKeys(const QList<History::Entry>& entries, const LocalFormat& format);
bool span(const QString& span, const QDateTime& date, const QDateTime& now, const LocalFormat& format);
// The same for a date already reduced to its civil day and month key.
bool span(const QString& span, const QDate& day, const QString& monthKey, const QDateTime& now,
          const LocalFormat& format);
QString spanLabel(const QString& span, bool isShort, const LocalFormat& format);
QString monthName(const QString& key, const LocalFormat& format);
QString dayName(const QDate& day, const QDateTime& now, const LocalFormat& format);
QString timeSpan(const History::Group& group, const LocalFormat& format);
QString sittingSummary(const History::Group& group, const LocalFormat& format);
QString historyStats(const QList<History::Group>& groups, const LocalFormat& format);
QList<Figure> historyFigures(const QString& span, const QList<History::Group>& shown, const Meter::Totals& meter,
                             bool narrowed, const QDateTime& now, const LocalFormat& format);
// The two above from the sittings' count, words and seconds summed beforehand.
struct Totals {
    qsizetype sittings = 0;
    qint64 words = 0;
    double seconds = 0;
};
QString historyStatsFor(const Totals& totals, const LocalFormat& format);
QList<Figure> historyFiguresFor(const QString& span, const Totals& shown, const Meter::Totals& meter, bool narrowed,
                             const QDateTime& now, const LocalFormat& format);
QString spokenTime(double seconds);

} // namespace HistoryLabels
