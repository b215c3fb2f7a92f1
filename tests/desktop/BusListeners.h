// The event listeners registered with the accessibility bus's registry, read
// with dbus-send. While there is any, every Qt program on the bus sends each
// key press to the registry and waits for its answer before acting on it.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace testing_desktop {

// The events listened to, one entry per registration, as the registry writes
// them ("Object:StateChanged:Focused").
inline QStringList busListeners()
{
    QProcess address;
    address.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"), QStringLiteral("--dest=org.a11y.Bus"),
                   QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
    if (!address.waitForFinished(30000))
        return {QStringLiteral("(no accessibility bus)")};
    QProcess registry;
    registry.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--bus=") + QString::fromUtf8(address.readAllStandardOutput()).trimmed(),
                    QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.atspi.Registry"),
                    QStringLiteral("/org/a11y/atspi/registry"), QStringLiteral("org.a11y.atspi.Registry.GetRegisteredEvents")});
    if (!registry.waitForFinished(30000) || registry.exitCode() != 0)
        return {QStringLiteral("(no answer from the registry)")};
    // Each registration is a bus name (":1.7") and an event name.
    QStringList events;
    static const QRegularExpression string(QStringLiteral("string \"([^\"]*)\""));
    for (const auto& match : string.globalMatch(QString::fromUtf8(registry.readAllStandardOutput())))
        if (!match.captured(1).startsWith(QLatin1Char(':')))
            events << match.captured(1);
    return events;
}

} // namespace testing_desktop
