// AccountPanel: what the Account panel says about the user's figures and
// the usage-sharing choice, without widgets.
//
// The lifetime figures come from the usage meter. Figures that need the word
// statistics of the history (time saved, words a minute, streaks) are empty
// until those statistics exist; an empty figure reads "–".
#pragma once

#include "foundation/Meter.h"
#include "foundation/Settings.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace AccountPanel {

struct Facts {
    qint64 words = 0;
    qint64 month = 0;
    std::optional<double> savedMinutes;
    std::optional<double> wordsPerMinute;
    std::optional<int> streak;
    std::optional<int> bestStreak;
    std::optional<QDateTime> since;
};

// Lifetime words, this month's words and the first counted day, from the
// meter's totals at `now` (local time).
Facts factsFrom(const Meter::Totals& totals, const QDateTime& now);

struct Figure {
    QString value;
    QString caption;
    bool operator==(const Figure&) const = default;
};

// Digit grouping of the locale.
QString number(qint64 value, const QLocale& locale = QLocale());
// The line under the big figure.
QString caption(qint64 words);
// The Share button's tooltip.
QString shareTooltip(qint64 words);
// The four figures under the hero, shown from one word on.
QList<Figure> figures(const Facts& facts, const QLocale& locale = QLocale());
// "Counted on this computer[ since <date>]. Nothing leaves it unless you share it."
QString footer(const std::optional<QDateTime>& since, const QLocale& locale = QLocale());

// The usage-sharing switch: sets the choice and records that it was answered.
void setShareUsage(Settings& settings, bool on);
// "Clear the shared numbers" is offered once a dictation has been counted.
bool offerClear(qint64 countedDictations);
// The apps the report may name, sorted.
QStringList allowList();
QString allowCount();
QString clearHelp();

} // namespace AccountPanel
