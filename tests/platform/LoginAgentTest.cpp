// The Linux login agents against a scripted systemctl on PATH (no user
// service manager runs on the build machines) and a private config folder.
#include "platform/LoginAgent.h"
#include "platform/Processes.h"

#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::LoginAgent;
namespace login = platform::login;

namespace {

// Keeps its state in files: "enabled" and one file per unit property.
const char* kFakeSystemctl = R"(#!/bin/bash
state="$FAKE_SYSTEMCTL_DIR"
echo "$*" >> "$state/calls"
[ "$1" = "--user" ] || exit 2
shift
if [ -f "$state/fail-$1" ]; then cat "$state/fail-$1" >&2; exit 1; fi
case "$1" in
  daemon-reload|import-environment|restart) exit 0 ;;
  enable) touch "$state/enabled" ;;
  disable) rm -f "$state/enabled" ;;
  is-enabled) if [ -f "$state/enabled" ]; then echo enabled; else echo disabled; exit 1; fi ;;
  show) cat "$state/${2#--property=}" 2>/dev/null ;;
  is-active) shift; for u in "$@"; do if [ -f "$state/active-$u" ]; then echo active; else echo inactive; fi; done ;;
  start) [ -f "$state/enabled" ] || { echo "Unit com.dravel.pellix.service not found." >&2; exit 5; } ;;
  *) exit 1 ;;
esac
)";

class LoginAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = {qgetenv("PATH"), qgetenv("XDG_CONFIG_HOME")};
        savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        testing_support::writeFile(dir.filePath(QStringLiteral("bin/systemctl")), kFakeSystemctl);
        QFile::setPermissions(dir.filePath(QStringLiteral("bin/systemctl")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", dir.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + saved.first);
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("FAKE_SYSTEMCTL_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("PATH", saved.first);
        qputenv("XDG_CONFIG_HOME", saved.second);
        qunsetenv("FAKE_SYSTEMCTL_DIR");
        qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
    }
    void setState(const char* name, const QByteArray& value) { testing_support::writeFile(dir.filePath(QString::fromLatin1(name)), value); }
    QString calls() const { return QString::fromUtf8(testing_support::readFile(dir.filePath(QStringLiteral("calls")))); }

    QTemporaryDir dir;
    std::pair<QByteArray, QByteArray> saved;
    QByteArray savedDesktop;
};

} // namespace

TEST_F(LoginAgentTest, SystemdUnitIsWrittenEnabledAndKickstarted)
{
    auto agent = login::systemdAgent();
    EXPECT_TRUE(agent->supervises());
    EXPECT_EQ(agent->status(), LoginAgent::Status::notRegistered);

    QString error;
    ASSERT_TRUE(agent->enable(&error)) << error.toStdString();
    EXPECT_EQ(QString::fromUtf8(testing_support::readFile(login::unitPath())),
              login::unitText(platform::processes::ownExecutable()));
    EXPECT_EQ(QString::fromUtf8(testing_support::readFile(login::autostartPath())),
              login::autostartText(platform::processes::ownExecutable()))
        << "the entry starts the program where graphical-session.target is never reached";
    EXPECT_TRUE(login::unitPath().startsWith(dir.path()));
    EXPECT_TRUE(calls().contains(QStringLiteral("--user daemon-reload\n--user enable com.dravel.pellix.service\n")));
    EXPECT_EQ(agent->status(), LoginAgent::Status::enabled);

    const LoginAgent::Kick running = agent->kickstart();
    EXPECT_EQ(running.exitStatus, 0);
    EXPECT_FALSE(running.unknownJob);
    EXPECT_FALSE(agent->registrationIsStale());

    setState("MainPID", QByteArray::number(platform::processes::currentPid()) + '\n');
    EXPECT_TRUE(agent->runs(platform::processes::currentPid()));
    setState("MainPID", "0\n");
    EXPECT_FALSE(agent->runs(platform::processes::currentPid()));

    ASSERT_TRUE(agent->disable(&error));
    EXPECT_FALSE(QFile::exists(login::unitPath()));
    EXPECT_FALSE(QFile::exists(login::autostartPath()));
    EXPECT_EQ(agent->status(), LoginAgent::Status::notRegistered);
    const LoginAgent::Kick unknown = agent->kickstart();
    EXPECT_EQ(unknown.exitStatus, 5);
    EXPECT_TRUE(unknown.unknownJob);
}

TEST_F(LoginAgentTest, SystemdRegistrationGoesStale)
{
    auto agent = login::systemdAgent();
    QString error;
    ASSERT_TRUE(agent->enable(&error));
    EXPECT_FALSE(agent->registrationIsStale());

    setState("ExecMainStatus", "203\n");
    EXPECT_TRUE(agent->registrationIsStale()) << "the job failed to spawn";
    setState("ExecMainStatus", "0\n");

    testing_support::writeFile(login::unitPath(), login::unitText(QStringLiteral("/opt/older/pellix")).toUtf8());
    EXPECT_TRUE(agent->registrationIsStale()) << "the unit runs another build";

    ASSERT_TRUE(agent->enable(&error));
    testing_support::writeFile(login::autostartPath(), login::autostartText(QStringLiteral("/opt/older/pellix")).toUtf8());
    EXPECT_TRUE(agent->registrationIsStale()) << "the entry starts another build";
}

// "enabled" only where the next login really starts the program.
TEST_F(LoginAgentTest, EnabledOnlyWhereTheSessionStartsIt)
{
    struct Case {
        const char* desktop;
        const char* activeTarget; // nullptr: none
        LoginAgent::Status systemd;
        LoginAgent::Status autostartOnly;
    } cases[] = {
        {"GNOME", "graphical-session.target", LoginAgent::Status::enabled, LoginAgent::Status::enabled},
        {"KDE", "graphical-session.target", LoginAgent::Status::enabled, LoginAgent::Status::enabled},
        {"XFCE", nullptr, LoginAgent::Status::enabled, LoginAgent::Status::enabled},
        {"LXQt", nullptr, LoginAgent::Status::enabled, LoginAgent::Status::enabled},
        {"ubuntu:GNOME", nullptr, LoginAgent::Status::enabled, LoginAgent::Status::enabled},
        // A bare window manager runs neither, unless its start-up script
        // starts systemd's autostart target.
        {"", nullptr, LoginAgent::Status::requiresApproval, LoginAgent::Status::requiresApproval},
        {"i3", nullptr, LoginAgent::Status::requiresApproval, LoginAgent::Status::requiresApproval},
        {"i3", "xdg-desktop-autostart.target", LoginAgent::Status::enabled, LoginAgent::Status::requiresApproval},
        {"", "graphical-session.target", LoginAgent::Status::enabled, LoginAgent::Status::requiresApproval},
    };
    auto systemd = login::systemdAgent();
    auto autostart = login::autostartAgent();
    QString error;
    ASSERT_TRUE(systemd->enable(&error)) << error.toStdString();
    for (const Case& c : cases) {
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        QFile::remove(dir.filePath(QStringLiteral("active-graphical-session.target")));
        QFile::remove(dir.filePath(QStringLiteral("active-xdg-desktop-autostart.target")));
        if (c.activeTarget)
            setState((std::string("active-") + c.activeTarget).c_str(), "");
        EXPECT_EQ(systemd->status(), c.systemd) << c.desktop << " " << (c.activeTarget ? c.activeTarget : "");
        EXPECT_EQ(autostart->status(), c.autostartOnly) << c.desktop << " " << (c.activeTarget ? c.activeTarget : "");
    }

    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    QFile::remove(login::autostartPath());
    EXPECT_EQ(systemd->status(), LoginAgent::Status::notRegistered) << "the unit alone never starts under Xfce";
}

TEST_F(LoginAgentTest, SystemdFailuresCarryTheReason)
{
    setState("fail-enable", "Failed to enable unit: Access denied\n");
    auto agent = login::systemdAgent();
    QString error;
    EXPECT_FALSE(agent->enable(&error));
    EXPECT_EQ(error, QStringLiteral("Failed to enable unit: Access denied"));
}

TEST_F(LoginAgentTest, AutostartEntryWithoutTheUnitIsThePlainLoginItemUnderSystemd)
{
    testing_support::writeFile(login::autostartPath(), "[Desktop Entry]\n");
    auto systemd = login::systemdAgent();
    EXPECT_TRUE(systemd->plainLoginItemEnabled());
    systemd->retirePlainLoginItem();
    EXPECT_FALSE(QFile::exists(login::autostartPath()));
    QString registered;
    ASSERT_TRUE(systemd->enable(&registered));
    EXPECT_FALSE(systemd->plainLoginItemEnabled()) << "the agent's own entry";
    ASSERT_TRUE(systemd->disable(&registered));
    QFile::remove(dir.filePath(QStringLiteral("calls")));

    auto autostart = login::autostartAgent();
    EXPECT_FALSE(autostart->supervises());
    EXPECT_FALSE(autostart->plainLoginItemEnabled());
    QString error;
    ASSERT_TRUE(autostart->enable(&error));
    EXPECT_EQ(autostart->status(), LoginAgent::Status::enabled);
    EXPECT_EQ(QString::fromUtf8(testing_support::readFile(login::autostartPath())),
              login::autostartText(platform::processes::ownExecutable()));
    ASSERT_TRUE(autostart->disable(&error));
    EXPECT_EQ(autostart->status(), LoginAgent::Status::notRegistered);
    EXPECT_TRUE(calls().isEmpty()) << "the autostart agent never runs systemctl";
}

TEST_F(LoginAgentTest, AFullDiskKeepsTheEntryThatWasThereAndSaysSo)
{
    const QString folder = QFileInfo(login::autostartPath()).absolutePath();
    testing_support::FullDisk disk(folder);
    const QByteArray older = login::autostartText(QStringLiteral("/opt/older/pellix")).toUtf8();
    testing_support::writeFile(login::autostartPath(), older);
    disk.fill();
    for (const bool systemd : {false, true}) {
        const auto agent = systemd ? login::systemdAgent() : login::autostartAgent();
        QString error;
        EXPECT_FALSE(agent->enable(&error)) << "a start at login that was not written is not registered";
        EXPECT_TRUE(error.contains(login::autostartPath())) << error.toStdString();
        EXPECT_EQ(testing_support::readFile(login::autostartPath()), older) << "the entry there is left whole";
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("pellix-tmp")), QStringList())
            << "no temporary file is left";
    }
    disk.free();
    QString error;
    ASSERT_TRUE(login::autostartAgent()->enable(&error));
    EXPECT_EQ(QString::fromUtf8(testing_support::readFile(login::autostartPath())),
              login::autostartText(platform::processes::ownExecutable()));
}
