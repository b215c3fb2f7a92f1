// The desktop's accessibility switch (org.a11y.Status IsEnabled), flipped and
// read with dbus-send as the desktop's own settings would.
#pragma once

#include <QProcess>
#include <QStringList>

namespace testing_desktop {

// A method call, answered: dbus-send's default would be a signal, which the bus ignores.
inline void setAccessibilityBus(bool on)
{
    QProcess send;
    send.setStandardOutputFile(QProcess::nullDevice());
    send.start(QStringLiteral("dbus-send"),
               {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                "string:org.a11y.Status", "string:IsEnabled", on ? "variant:boolean:true" : "variant:boolean:false"});
    send.waitForFinished(30000);
}

// The bus's own answer, asked directly.
inline bool accessibilityBus()
{
    QProcess get;
    get.start(QStringLiteral("dbus-send"),
              {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Get",
               "string:org.a11y.Status", "string:IsEnabled"});
    get.waitForFinished(30000);
    return get.readAllStandardOutput().contains("boolean true");
}

} // namespace testing_desktop
