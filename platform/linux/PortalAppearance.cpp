// Appearance from the XDG settings portal.
#include "platform/Appearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

std::optional<uint> readSetting(QDBusConnection& bus, const QString& ns, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << ns << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The portal wraps the value in one or two variants, depending on its version.
    QVariant value = reply.arguments().first();
    for (int i = 0; i < 2 && value.canConvert<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional<uint>(number) : std::nullopt;
}

class PortalWatcher : public QObject {
    Q_OBJECT
public:
    explicit PortalWatcher(std::function<void()> changed) : changed_(std::move(changed)) {}

public slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant&)
    {
        if (ns == QLatin1String("org.freedesktop.appearance")
            && (key == QLatin1String("color-scheme") || key == QLatin1String("contrast")))
            changed_();
    }

private:
    std::function<void()> changed_;
};

} // namespace

void watchDesktopLook(std::function<void()> changed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !QCoreApplication::instance())
        return;
    auto* watcher = new PortalWatcher(std::move(changed));
    watcher->setParent(QCoreApplication::instance());
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), watcher,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

DesktopLook readDesktopLook()
{
    DesktopLook look;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return look;
    const QString ns = QStringLiteral("org.freedesktop.appearance");
    if (auto scheme = readSetting(bus, ns, QStringLiteral("color-scheme"))) {
        if (*scheme == 1)
            look.dark = true;
        else if (*scheme == 2)
            look.dark = false;
    }
    if (auto contrast = readSetting(bus, ns, QStringLiteral("contrast")))
        look.highContrast = *contrast == 1;
    return look;
}

std::optional<bool> readReduceMotion()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    const auto animations = readSetting(bus, QStringLiteral("org.gnome.desktop.interface"),
                                        QStringLiteral("enable-animations"));
    if (!animations)
        return std::nullopt;
    return *animations == 0;
}

} // namespace platform

#include "PortalAppearance.moc"
