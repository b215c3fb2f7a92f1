// AccountPanel: what the Account panel says about the user's figures and
// the usage-sharing choice, without widgets.
//
// The figures come from the word statistics (WordStats::Summary); a figure
// with nothing to show reads "–".
#pragma once

#include "foundation/LocalFormat.h"
#include "foundation/Settings.h"
#include "stats/WordStats.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace AccountPanel {

struct Figure {
    QString value;
    QString caption;
    bool operator==(const Figure&) const = default;
};

// The line under the big figure.
QString caption(qint64 words);
// The Share button's tooltip.
QString shareTooltip(qint64 words);
// The four figures under the hero, shown from one word on; counts grouped
// by the one number formatter.
QList<Figure> figures(const WordStats::Summary& summary, const LocalFormat& format = LocalFormat::current());

// The row towards the next badge: its label, the words to go and the
// progress line's fraction (0 to 1).
struct NextBadge {
    QString label;
    QString toGo;
    double fraction = 0;
    bool operator==(const NextBadge&) const = default;
};
NextBadge nextBadge(qint64 words);
// "Counted on this computer[ since <date>]. Nothing leaves it unless you share it."
QString footer(const std::optional<QDateTime>& since, const LocalFormat& format = LocalFormat::current());

// The usage-sharing switch: sets the choice and records that it was answered.
void setShareUsage(Settings& settings, bool on);
// "Clear the shared numbers" is offered once a dictation has been counted.
bool offerClear(qint64 countedDictations);
// The apps the report may name, sorted.
QStringList allowList();
QString allowCount();
QString clearHelp();

} // namespace AccountPanel
