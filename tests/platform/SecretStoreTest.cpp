// The real secret store against a private Secret Service (gnome-keyring on
// a D-Bus session of the test's own). The store runs in a child process so
// that its session bus is that private one.
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

const char* resultName(platform::SecretStore::Result r)
{
    switch (r) {
    case platform::SecretStore::Result::found:
        return "found";
    case platform::SecretStore::Result::notFound:
        return "notFound";
    case platform::SecretStore::Result::unavailable:
        return "unavailable";
    }
    return "?";
}

// Child mode: a few store operations, one line of output each.
const bool g_secretsChild = [] {
    if (!qEnvironmentVariableIsSet("PELLIX_TEST_SECRETS_CHILD"))
        return false;
    int argc = 1;
    char name[] = "secrets-child";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto& store = platform::SecretStore::shared();
    const QString service = QStringLiteral("com.dravel.pellix.test");
    const auto say = [](const char* what, const platform::SecretStore::Read& r) {
        std::printf("%s %s %s\n", what, resultName(r.result), r.data.toHex().constData());
        std::fflush(stdout);
    };
    say("missing", store.read(service, QStringLiteral("totals")));
    store.write(service, QStringLiteral("totals"), QByteArray("{\"words\": 1}\n"));
    store.write(service, QStringLiteral("totals"), QByteArray("{\"words\": 2}\n"));
    say("written", store.read(service, QStringLiteral("totals")));
    // Lock the default collection: a read must not prompt, only give up.
    QDBusMessage lock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/aliases/default"))});
    QDBusConnection::sessionBus().call(lock);
    say("locked", store.read(service, QStringLiteral("totals")));
    ::_exit(0);
}();

} // namespace

TEST(SecretStore, RoundTripsAndSkipsALockedService)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon or dbus-daemon is not installed";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());

    QProcess bus;
    bus.setProcessEnvironment(env);
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    ASSERT_TRUE(bus.waitForReadyRead(30000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

    QProcess keyring;
    keyring.setProcessEnvironment(env);
    keyring.setProcessChannelMode(QProcess::MergedChannels);
    keyring.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    ASSERT_TRUE(keyring.waitForStarted(30000));
    keyring.write("test-password");
    keyring.closeWriteChannel();
    {
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("secrets-test"));
        bool serving = false;
        for (int i = 0; i < 100 && !serving; ++i) {
            serving = connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
            if (!serving)
                keyring.waitForFinished(50);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("secrets-test"));
        ASSERT_TRUE(serving) << keyring.readAll().toStdString();
    }

    QProcess child;
    env.insert(QStringLiteral("PELLIX_TEST_SECRETS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("missing notFound "),
                                  QStringLiteral("written found ") + QString::fromLatin1(QByteArray("{\"words\": 2}\n").toHex()),
                                  QStringLiteral("locked unavailable ")}))
        << child.readAllStandardError().toStdString();

    keyring.terminate();
    bus.terminate();
    keyring.waitForFinished(3000);
    bus.waitForFinished(3000);
}
