// The desktop's light or dark look and contrast, read from a settings portal
// of ours on a private session bus by a probe process.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::optional<uint> scheme;
    std::optional<uint> contrast;

public slots:
    QDBusVariant Read(const QString& ns, const QString& key)
    {
        const std::optional<uint> value = ns != "org.freedesktop.appearance" ? std::nullopt
            : key == "color-scheme"                                     ? scheme
            : key == "contrast"                                         ? contrast
                                                                        : std::nullopt;
        if (!value) {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting");
            return {};
        }
        // The portal wraps the value twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*value)));
    }
};

// Runs the probe on the bus while this process keeps answering for the portal.
QString probe(const QString& busAddress)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    env.insert("PULSE_SERVER", "unix:/nonexistent/pellix-native");
    p.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    p.start(PELLIX_DESKTOP_PROBE);
    loop.exec();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().section(' ', 2);
}

} // namespace

TEST(DesktopLook, ReadsTheSettingsPortal)
{
    QTemporaryDir dir;
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                 "--address=unix:path=" + dir.filePath("bus")});
    ASSERT_TRUE(daemon.waitForReadyRead(30000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, "pellix-fake-portal");
        ASSERT_TRUE(bus.isConnected());
        EXPECT_EQ(probe(address), "dark=- contrast=-") << "no portal: the desktop says nothing";

        FakePortal portal;
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
        struct Case {
            std::optional<uint> scheme, contrast;
            const char* want;
        };
        const Case cases[] = {
            {1, 1, "dark=1 contrast=1"},
            {2, 0, "dark=0 contrast=0"},
            {0, std::nullopt, "dark=- contrast=-"}, // no preference, an older portal without contrast
        };
        for (const Case& c : cases) {
            portal.scheme = c.scheme;
            portal.contrast = c.contrast;
            EXPECT_EQ(probe(address), c.want);
        }
        bus.unregisterService("org.freedesktop.portal.Desktop");
    }
    QDBusConnection::disconnectFromBus("pellix-fake-portal");
    daemon.terminate();
    daemon.waitForFinished(3000);
}

#include "DesktopLookTest.moc"
