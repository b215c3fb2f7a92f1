#include "settings_window/AccountPanel.h"

#include "foundation/Analytics.h"
#include "settings_window/SettingsTexts.h"
#include "stats/Badges.h"

#include <algorithm>

namespace AccountPanel {

QString caption(qint64 words)
{
    if (words == 0)
        return QStringLiteral("Press your shortcut and talk. Every word counts here.");
    if (words == 1)
        return QStringLiteral("word spoken, not typed");
    return QStringLiteral("words spoken, not typed");
}

QString shareTooltip(qint64 words)
{
    return words > 0 ? QStringLiteral("Make a card of your words to post or send")
                     : QStringLiteral("Share once you’ve said something");
}

QList<Figure> figures(const WordStats::Summary& summary, const LocalFormat& format)
{
    const QString none = QStringLiteral("–");
    const auto n = [&format](qint64 value) { return WordStats::number(value, format); };
    QList<Figure> out;
    out.push_back({n(summary.month), QStringLiteral("This month")});
    out.push_back({summary.savedMinutes < 1 ? none : WordStats::shortTime(summary.savedMinutes, format),
                   QStringLiteral("Saved vs typing")});
    out.push_back({summary.wordsPerMinute < 1 ? none : n(summary.wordsPerMinute), QStringLiteral("Words a minute")});
    out.push_back({summary.streak == 1 ? QStringLiteral("1 day") : n(summary.streak) + QStringLiteral(" days"),
                   summary.streak < summary.bestStreak ? QStringLiteral("Streak · best ") + n(summary.bestStreak)
                                                       : QStringLiteral("Streak")});
    return out;
}

NextBadge nextBadge(qint64 words)
{
    const WordStats::Milestone around = WordStats::milestone(words);
    NextBadge row;
    if (const std::optional<Badges::Level> next = Badges::next(words))
        row.label = QStringLiteral("Next badge: ") + next->name + QStringLiteral(" at ") + WordStats::number(next->words)
                    + QStringLiteral(" words");
    else
        row.label = QStringLiteral("Next: ") + WordStats::number(around.next) + QStringLiteral(" words");
    row.toGo = WordStats::number(around.next - words) + QStringLiteral(" to go");
    const double span = around.next - around.previous < 2 ? 1 : double(around.next - around.previous);
    row.fraction = std::clamp(double(words - around.previous) / span, 0.0, 1.0);
    return row;
}

QString footer(const std::optional<QDateTime>& since, const LocalFormat& format)
{
    // The same localized template as every other date of the panel, so
    // "since" reads one way beside the chart's "Counting since".
    QString text = SettingsTexts::countedHere();
    if (since)
        text += QStringLiteral(" since ") + format.date(*since, QStringLiteral("d MMM yyyy"));
    return text + QStringLiteral(". Nothing leaves it unless you share it.");
}

void setShareUsage(Settings& settings, bool on)
{
    settings.privacy.shareUsage = on;
    settings.privacy.asked = true;
}

bool offerClear(qint64 countedDictations)
{
    return countedDictations >= 1;
}

QStringList allowList()
{
    QStringList ids(Analytics::allowSet().begin(), Analytics::allowSet().end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString allowCount()
{
    return WordStats::number(qint64(Analytics::allowSet().size()))
           + QStringLiteral(" well-known apps. Everything else is counted as “other”.");
}

QString clearHelp()
{
    return QStringLiteral("Wipes what would be sent. Your own totals above stay as they are.");
}

} // namespace AccountPanel
