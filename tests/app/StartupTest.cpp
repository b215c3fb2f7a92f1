// The program itself: it settles its settings file at start and ends cleanly
// on SIGINT and SIGTERM.
#include "foundation/Settings.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using testing_support::readFile;
using testing_support::writeFile;

TEST(Startup, SavesTheLoadedSettingsAndEndsCleanlyOnSignals)
{
    struct Case { QByteArray stored; int signal; QString model; };
    const Case cases[] = {
        {{}, SIGTERM, "clear"},                             // first run: defaults written
        {R"({"voice": {"model": "tiny"}})", SIGINT, "quick"},  // old identifier stored migrated
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        const QString file = home.path() + "/data/Pellix/settings.json";
        if (!c.stored.isEmpty())
            writeFile(file, c.stored);

        QProcess pellix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Everything the program keeps or registers stays inside this test's
        // folder: its data, its single-instance lock and its login entry.
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        QDir().mkpath(home.path() + "/run");
        QFile::setPermissions(home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        pellix.setProcessEnvironment(env);
        pellix.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pellix.start(QStringLiteral(PELLIX_BUILD_DIR "/bin/pellix"), {});
        ASSERT_TRUE(pellix.waitForStarted(30000));

        // A real process: wait (bounded) until its start-up save has happened.
        std::optional<Settings> saved;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && pellix.state() == QProcess::Running) {
            const QByteArray bytes = readFile(file);
            saved = Settings::fromJson(bytes);
            if (saved && QJsonDocument::fromJson(bytes).object().size() == 17)
                break;
            pellix.waitForFinished(50);
        }
        ASSERT_TRUE(saved.has_value()) << readFile(file).constData();
        EXPECT_EQ(saved->voice.model, c.model);
        EXPECT_EQ(QJsonDocument::fromJson(readFile(file)).object().size(), 17);
        EXPECT_EQ(pellix.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(pellix.processId()), c.signal);
        ASSERT_TRUE(pellix.waitForFinished(30000));
        EXPECT_EQ(pellix.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pellix.exitCode(), 0);
    }
}
