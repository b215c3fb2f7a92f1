#include "settings_window/AccountPanel.h"

#include "foundation/Analytics.h"
#include "settings_window/SettingsTexts.h"

#include <algorithm>

namespace AccountPanel {

Facts factsFrom(const Meter::Totals& totals, const QDateTime& now)
{
    Facts facts;
    facts.words = totals.words;
    facts.month = totals.months.value(Meter::monthKey(now), 0);
    if (totals.since.isValid() && totals.since < Meter::distantFuture())
        facts.since = totals.since;
    return facts;
}

QString number(qint64 value, const QLocale& locale)
{
    return locale.toString(value);
}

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

namespace {

QString shortDuration(double minutes, const QLocale& locale)
{
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(qRound(minutes));
    const double hours = minutes / 60;
    if (hours < 24)
        return locale.toString(hours, 'g', hours < 10 ? 2 : 3) + QStringLiteral(" h");
    const double days = hours / 24;
    return locale.toString(days, 'g', days < 10 ? 2 : 3) + QStringLiteral(" days");
}

} // namespace

QList<Figure> figures(const Facts& facts, const QLocale& locale)
{
    const QString none = QStringLiteral("–");
    QList<Figure> out;
    out.push_back({number(facts.month, locale), QStringLiteral("This month")});
    out.push_back({facts.savedMinutes && *facts.savedMinutes >= 1 ? shortDuration(*facts.savedMinutes, locale) : none,
                   QStringLiteral("Saved vs typing")});
    out.push_back({facts.wordsPerMinute && *facts.wordsPerMinute >= 1
                       ? QString::number(qint64(*facts.wordsPerMinute))
                       : none,
                   QStringLiteral("Words a minute")});
    QString streak = none;
    QString streakCaption = QStringLiteral("Streak");
    if (facts.streak) {
        streak = *facts.streak == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(*facts.streak);
        if (facts.bestStreak && *facts.streak < *facts.bestStreak)
            streakCaption = QStringLiteral("Streak · best %1").arg(*facts.bestStreak);
    }
    out.push_back({streak, streakCaption});
    return out;
}

QString footer(const std::optional<QDateTime>& since, const QLocale& locale)
{
    QString text = SettingsTexts::countedHere();
    if (since)
        text += QStringLiteral(" since ") + locale.toString(since->toLocalTime().date(), QStringLiteral("d MMM yyyy"));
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
    return QString::number(Analytics::allowSet().size())
           + QStringLiteral(" well-known apps. Everything else is counted as “other”.");
}

QString clearHelp()
{
    return QStringLiteral("Wipes what would be sent. Your own totals above stay as they are.");
}

} // namespace AccountPanel
