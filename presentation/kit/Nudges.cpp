#include "presentation/kit/Nudges.h"

#include "foundation/UserDefaults.h"
#include "platform/Scheduler.h"

namespace Nudges {

namespace {

const QString kCount = QStringLiteral("pellix.nudge.count");
const QString kLast = QStringLiteral("pellix.nudge.last");

QString flagKey(const QString& tip)
{
    return QStringLiteral("pellix.nudge.") + tip;
}

bool flag(const QString& tip)
{
    return UserDefaults::string(flagKey(tip)).value_or(QString()) == QLatin1String("true");
}

void offer(const Tip& tip)
{
    auto& clock = platform::Scheduler::shared();
    if (shownToday(clock.now()))
        return;
    clock.after(kDelay, [tip] {
        auto& clock = platform::Scheduler::shared();
        if (flag(tip.key))
            return;
        if (hooks && hooks->isBusy && hooks->isBusy())
            return;
        if (shownToday(clock.now()))
            return;
        // A tip never pushes another card away: a card that waits to be
        // closed names words handed back to the user.
        if (NoticeCard::current())
            return;
        UserDefaults::set(flagKey(tip.key), QStringLiteral("true"));
        UserDefaults::set(kLast, clock.now().toUTC().toString(Qt::ISODate));
        NoticeCard::show(tip.content, kStay);
    });
}

} // namespace

Tip commandsTip()
{
    return {QStringLiteral("commands"),
            {QStringLiteral("Fix it with your voice"),
             QStringLiteral("Made a mistake? Say \u201CPellix, scratch that\u201D and it\u2019s gone."),
             QStringLiteral("See all commands"),
             [] {
                 if (hooks && hooks->showCommands)
                     hooks->showCommands();
             }}};
}

Tip personalTip()
{
    return {QStringLiteral("personal"),
            {QStringLiteral("Type your email by saying it"),
             QStringLiteral("Add your email, address or sign-off once, then say \u201CPellix, my email\u201D."),
             QStringLiteral("Add yours"),
             [] {
                 if (hooks && hooks->showPersonal)
                     hooks->showPersonal();
             }}};
}

bool shownToday(const QDateTime& now)
{
    const auto stored = UserDefaults::string(kLast);
    if (!stored)
        return false;
    const QDateTime last = QDateTime::fromString(*stored, Qt::ISODate);
    if (!last.isValid())
        return false;
    return last.toLocalTime().date() == now.toLocalTime().date();
}

void afterDictation(bool hasPersonalCommands)
{
    bool ok = false;
    const qint64 stored = UserDefaults::string(kCount).value_or(QString()).toLongLong(&ok);
    const qint64 count = (ok && stored > 0 ? stored : 0) + 1;
    UserDefaults::set(kCount, QString::number(count));
    if (count < 3)
        return;
    if (!flag(QStringLiteral("commands")))
        offer(commandsTip());
    else if (count >= 12 && !hasPersonalCommands && !flag(QStringLiteral("personal")))
        offer(personalTip());
}

} // namespace Nudges
