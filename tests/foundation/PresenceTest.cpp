#include "foundation/Presence.h"
#include "platform/FakeLoginAgent.h"
#include "platform/FakeScheduler.h"
#include "platform/InstanceLock.h"
#include "platform/Processes.h"
#include "platform/ReopenChannel.h"
#include "platform/SystemLog.h"

#include "support/HungPeer.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include "LocalHttpServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Started by the tests below with PELLIX_TEST_HOLD_LOCK set, this executable
// is "another copy": it holds the instance lock until it is killed and never
// runs the tests.
const bool g_lockHolder = [] {
    const QByteArray path = qgetenv("PELLIX_TEST_HOLD_LOCK");
    if (path.isEmpty())
        return false;
    if (qEnvironmentVariableIsSet("PELLIX_TEST_IGNORE_TERM"))
        std::signal(SIGTERM, SIG_IGN);
    platform::InstanceLock lock(QString::fromLocal8Bit(path));
    if (!lock.tryAcquire())
        ::_exit(3);
    std::printf("ready\n");
    std::fflush(stdout);
    if (const int ms = qEnvironmentVariableIntValue("PELLIX_TEST_HOLD_FOR_MS")) {
        ::usleep(ms * 1000);
        ::_exit(0);
    }
    for (;;)
        ::pause();
}();

class PresenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(support.path());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        Presence::resetForTesting();
        Presence::setExitForTesting([this](int status) { exits << status; });
    }
    void TearDown() override
    {
        for (QProcess* p : children) {
            p->kill();
            p->waitForFinished(2000);
            delete p;
        }
        Presence::resetForTesting();
        Presence::setExitForTesting({});
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    // Another copy holding the lock; nullptr when it could not start.
    QProcess* startHolder(bool ignoreTerm, int holdForMs = 0, QString program = {})
    {
        auto* p = new QProcess;
        children << p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELLIX_TEST_HOLD_LOCK"), Presence::lockPath());
        if (ignoreTerm)
            env.insert(QStringLiteral("PELLIX_TEST_IGNORE_TERM"), QStringLiteral("1"));
        if (holdForMs)
            env.insert(QStringLiteral("PELLIX_TEST_HOLD_FOR_MS"), QString::number(holdForMs));
        p->setProcessEnvironment(env);
        p->start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, {});
        if (!p->waitForReadyRead(30000) || !p->readAll().contains("ready"))
            return nullptr;
        return p;
    }
    QString log() const { return QString::fromUtf8(testing_support::readFile(support.file(QStringLiteral("hotkeys.log")))); }

    QByteArray savedRuntime;
    QTemporaryDir runtime;
    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeLoginAgent agent;
    QList<int> exits;
    QList<QProcess*> children;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::LoginAgent> withAgent{agent};
};

} // namespace

TEST_F(PresenceTest, FirstCopyKeepsTheChair)
{
    Presence::yieldIfDuplicate();
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(PresenceTest, UnsupervisedCopyLeavesWhenAnotherRuns)
{
    QProcess* other = startHolder(false);
    ASSERT_TRUE(other);
    agent.supervising = false;
    Presence::yieldIfDuplicate();
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(log().contains(QStringLiteral("presence: pid %1 already has the chair; this one is leaving").arg(other->processId())))
        << log().toStdString();
    EXPECT_EQ(other->state(), QProcess::Running);
}

TEST_F(PresenceTest, ALaunchByHandBringsTheRunningCopyForwardALoginStartDoesNot)
{
    QProcess* other = startHolder(false);
    ASSERT_TRUE(other);
    agent.supervising = false;
    // The running copy's side of the socket.
    int asked = 0;
    auto running = platform::ReopenChannel::listen(Presence::socketPath(), [&] { ++asked; });
    ASSERT_TRUE(running);

    Presence::yieldIfDuplicate(false);
    QCoreApplication::processEvents();
    QTest::qWait(200);
    EXPECT_EQ(asked, 0) << "started at login: it leaves quietly";

    Presence::resetForTesting();
    Presence::yieldIfDuplicate();
    EXPECT_EQ(exits, (QList<int>{0, 0}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, testing_support::kHangMs));
    EXPECT_EQ(other->state(), QProcess::Running);
}

TEST_F(PresenceTest, RelaunchedCopyWaitsForTheCopyThatStartedIt)
{
    agent.supervising = false;
    QProcess* old = startHolder(false, 300);
    ASSERT_TRUE(old);
    qputenv("PELLIX_RELAUNCHED_FROM", QByteArray::number(old->processId()));
    Presence::yieldIfDuplicate();
    EXPECT_TRUE(exits.isEmpty()) << log().toStdString();
    EXPECT_FALSE(qEnvironmentVariableIsSet("PELLIX_RELAUNCHED_FROM")) << "not handed on to later children";
    EXPECT_FALSE(startHolder(false)) << "the new copy holds the lock";
}

TEST_F(PresenceTest, RelaunchGoesThroughTheAgentThatKeepsTheProgramAlive)
{
    agent.state = platform::LoginAgent::Status::enabled;
    Presence::relaunch();
    clock.runPending();
    EXPECT_EQ(agent.calls, QStringList{"restart"});
}

TEST_F(PresenceTest, SupervisedCopyTakesOverAndForcesAfterThreeSeconds)
{
    for (bool ignoresQuit : {false, true}) {
        Presence::resetForTesting();
        QProcess* other = startHolder(ignoresQuit);
        ASSERT_TRUE(other);
        agent.jobPid = platform::processes::currentPid();

        Presence::yieldIfDuplicate();
        EXPECT_TRUE(exits.isEmpty());
        EXPECT_TRUE(log().contains(QStringLiteral("presence: taking over from unsupervised pid %1").arg(other->processId())));

        clock.advance(2.5);
        EXPECT_EQ(other->waitForFinished(ignoresQuit ? 300 : 3000), !ignoresQuit) << ignoresQuit;
        clock.advance(0.5);
        ASSERT_TRUE(other->state() == QProcess::NotRunning || other->waitForFinished(3000)) << "forced after 3 seconds";
        EXPECT_EQ(other->exitStatus(), QProcess::CrashExit) << "ended by a signal";
        clock.advance(0.5);

        // Exactly one copy: a newcomer cannot take the lock from this one.
        QProcess* newcomer = startHolder(false);
        EXPECT_FALSE(newcomer);
        EXPECT_EQ(children.last()->exitCode(), 3);
    }
}

TEST_F(PresenceTest, ProcessOfTheSameNameIsNeverSignalled)
{
    // Another executable file with our name: a hard link beside the build
    // (a copy where links are refused).
    QTemporaryDir elsewhere(QCoreApplication::applicationDirPath() + QStringLiteral("/presence-XXXXXX"));
    const QString twin = elsewhere.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(), QFile::encodeName(twin).constData()) != 0)
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), twin));
    QProcess* other = startHolder(false, 0, twin);
    ASSERT_TRUE(other);
    agent.jobPid = platform::processes::currentPid(); // supervised: would take over from a real copy

    Presence::yieldIfDuplicate();
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(log().contains(QStringLiteral("presence: pid %1 holds the lock but is not Pellix; this one is leaving").arg(other->processId())))
        << log().toStdString();
    clock.advance(4);
    EXPECT_FALSE(other->waitForFinished(300)) << "never signalled";
}

TEST_F(PresenceTest, LockThatCannotBeTakenOrReadIsNotSkipped)
{
    // The lock path is a folder: no copy can open it.
    ASSERT_TRUE(QDir().mkpath(Presence::lockPath()));
    QStringList systemLog;
    platform::setSystemLogSink([&systemLog](const QString& line) { systemLog << line; });
    const auto unsink = qScopeGuard([] { platform::setSystemLogSink({}); });
    for (bool supervised : {false, true}) {
        Presence::resetForTesting();
        exits.clear();
        agent.jobPid = supervised ? platform::processes::currentPid() : 0;
        Presence::yieldIfDuplicate();
        EXPECT_EQ(exits, QList<int>{1}) << "never goes on without the lock; supervised " << supervised;
    }
    // Said where the user can see it, never written into that folder.
    EXPECT_EQ(systemLog.size(), 2);
    for (const QString& line : systemLog)
        EXPECT_EQ(line, QStringLiteral("Pellix: %1 is a folder, where Pellix keeps its lock file. Pellix will not start until it is moved away.")
                            .arg(Presence::lockPath()));
}

TEST_F(PresenceTest, AdoptBringsTheAgentInLine)
{
    using Status = platform::LoginAgent::Status;
    struct Case {
        const char* what;
        bool wanted;
        Status state;
        bool supervising;
        bool supervised;
        platform::LoginAgent::Kick kick;
        bool stale;
        const char* failure;
        const char* calls;
        const char* logged; // nullptr: nothing
    } cases[] = {
        {"not wanted", false, Status::enabled, true, false, {}, false, "", "", nullptr},
        {"needs approval", true, Status::requiresApproval, true, false, {}, false, "", "",
         "presence: agent waiting for the session to run autostart entries"},
        {"already the job", true, Status::enabled, true, true, {}, false, "", "runs", nullptr},
        {"agent that only starts at login", true, Status::enabled, false, false, {}, false, "", "stale", nullptr},
        {"login entry of another build", true, Status::enabled, false, false, {}, true, "", "stale disable enable",
         "presence: job was unloaded or stale; re-registered, status=1"},
        {"job loaded and current", true, Status::enabled, true, false, {0, false}, false, "", "runs kickstart stale",
         "presence: kickstart exit=0"},
        {"job unknown", true, Status::enabled, true, false, {5, true}, false, "", "runs kickstart disable enable",
         "presence: job was unloaded or stale; re-registered, status=1"},
        {"another build's job", true, Status::enabled, true, false, {0, false}, true, "",
         "runs kickstart stale disable enable", "presence: job was unloaded or stale; re-registered, status=1"},
        {"re-register fails", true, Status::enabled, true, false, {5, true}, false, "no manager",
         "runs kickstart disable enable", "presence: re-register failed — no manager"},
        {"not registered", true, Status::notRegistered, true, false, {}, false, "", "enable",
         "presence: agent registered, status=1"},
        {"not found, register fails", true, Status::notFound, true, false, {}, false, "no manager", "enable",
         "presence: register failed — no manager"},
    };
    for (const Case& c : cases) {
        Presence::resetForTesting();
        QFile::remove(support.file(QStringLiteral("hotkeys.log")));
        agent.calls.clear();
        agent.state = c.state;
        agent.supervising = c.supervising;
        agent.jobPid = c.supervised ? platform::processes::currentPid() : 0;
        agent.kick = c.kick;
        agent.stale = c.stale;
        agent.failure = QString::fromUtf8(c.failure);
        Presence::adopt(c.wanted);
        EXPECT_EQ(agent.calls.join(QLatin1Char(' ')), QString::fromUtf8(c.calls)) << c.what;
        const QString logged = log();
        if (c.logged)
            EXPECT_TRUE(logged.contains(QString::fromUtf8(c.logged))) << c.what << ": " << logged.toStdString();
        if (c.logged == nullptr || QString::fromUtf8(c.logged).contains(QLatin1String("approval")))
            EXPECT_EQ(logged.count(QLatin1Char('\n')), c.logged ? 1 : 0) << c.what << ": " << logged.toStdString();
    }
}

TEST_F(PresenceTest, PlainLoginItemIsRetiredEvenWhenTheAgentIsNotWanted)
{
    agent.plainItem = true;
    agent.state = platform::LoginAgent::Status::enabled;
    Presence::adopt(false);
    EXPECT_EQ(agent.calls, QStringList{"retire"});
    EXPECT_EQ(agent.state, platform::LoginAgent::Status::enabled);
    EXPECT_TRUE(log().contains(QStringLiteral("presence: retired the plain login item")));
}

TEST_F(PresenceTest, StartAtLoginSwitch)
{
    EXPECT_EQ(Presence::set(true), std::nullopt);
    EXPECT_TRUE(log().contains(QStringLiteral("presence: on, status=1")));
    EXPECT_EQ(Presence::set(false), std::nullopt);
    EXPECT_TRUE(log().contains(QStringLiteral("presence: off, status=0")));
    agent.failure = QStringLiteral("Access denied");
    const QString before = log();
    EXPECT_EQ(Presence::set(true), QStringLiteral("Access denied"));
    EXPECT_EQ(log(), before) << "failures go to the caller, not the log";
}

// The service manager may take seconds to answer: the start-up, the switch
// and a restart ask it from a queue of their own and return while it hangs,
// and it hears the requests in the order they were made.
TEST_F(PresenceTest, NeverWaitsForAHungAgent)
{
    const testing_support::Installed<platform::Scheduler> realThreads(nullptr);
    Presence::resetForTesting();
    testing_support::HungPeer peer;
    agent.onCall = [&] { peer.enter(); };
    peer.hang();
    std::optional<std::optional<QString>> answer;
    Presence::adoptInBackground(true);
    Presence::setInBackground(true, [&](const std::optional<QString>& error) { answer = error; });
    Presence::relaunch();
    EXPECT_EQ(peer.answered(), 0) << "the calls returned while the agent hung";
    EXPECT_FALSE(answer) << "the switch hears back only once the agent answered";
    peer.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    Presence::resetForTesting();
    EXPECT_EQ(peer.onMain(), 0);
    EXPECT_EQ(agent.calls, (QStringList{"enable", "enable", "restart"}));
    agent.onCall = nullptr;
}

TEST(LoginAgentFiles, UnitRestartsTheProgramOnFailure)
{
    EXPECT_EQ(platform::login::unitText(QStringLiteral("/opt/My Apps/pel\"li%x$")),
              QStringLiteral("[Unit]\n"
                             "Description=Pellix dictation\n"
                             "PartOf=graphical-session.target\n"
                             "After=graphical-session.target\n"
                             "\n"
                             "[Service]\n"
                             "Type=simple\n"
                             "ExecStart=\"/opt/My Apps/pel\\\"li%%x$$\"\n"
                             "Restart=on-failure\n"
                             "RestartSec=2\n"
                             "\n"
                             "[Install]\n"
                             "WantedBy=graphical-session.target\n"));
    EXPECT_TRUE(platform::login::autostartText(QStringLiteral("/opt/My Apps/pel\"li%x"))
                    .contains(QStringLiteral("\nExec=\"/opt/My Apps/pel\\\\\"li%%x\" --at-login\n")));
    EXPECT_TRUE(platform::login::unitPath().endsWith(QStringLiteral("/systemd/user/com.dravel.pellix.service")));
}

TEST(PresenceProgram, TwoCopiesStartedTogetherLeaveOne)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        QDir(home.path()).mkdir(QString::fromLatin1(name));
        env.insert(QString::fromLatin1(name), home.path() + QLatin1Char('/') + QString::fromLatin1(name));
    }
    QFile::setPermissions(home.path() + QStringLiteral("/XDG_RUNTIME_DIR"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess copies[2];
    for (QProcess& p : copies) {
        p.setProcessEnvironment(env);
        p.setProgram(QStringLiteral(PELLIX_BUILD_DIR "/bin/pellix"));
    }
    for (QProcess& p : copies)
        p.start();
    for (QProcess& p : copies)
        ASSERT_TRUE(p.waitForStarted(30000));
    // One of them leaves with status 0; the other keeps running.
    int left = -1;
    for (int waited = 0; waited < 600 && left < 0; ++waited) {
        for (int i = 0; i < 2; ++i) {
            if (copies[i].waitForFinished(50))
                left = i;
        }
    }
    ASSERT_GE(left, 0);
    EXPECT_EQ(copies[left].exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copies[left].exitCode(), 0);
    QProcess& stayed = copies[1 - left];
    EXPECT_FALSE(stayed.waitForFinished(500));
    EXPECT_EQ(stayed.state(), QProcess::Running);
    const QString log = QString::fromUtf8(
        testing_support::readFile(home.path() + QStringLiteral("/XDG_DATA_HOME/Pellix/hotkeys.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("presence: pid %1 already has the chair").arg(stayed.processId())))
        << log.toStdString();
    stayed.terminate();
    EXPECT_TRUE(stayed.waitForFinished(30000));
    EXPECT_EQ(stayed.exitCode(), 0) << "a quit request ends the program cleanly";
}

namespace {

// The real program in its own home, with a runtime folder of its own or
// none (as su, ssh, cron and services start it).
struct ProgramCopy {
    ProgramCopy(const QString& home, bool withRuntimeFolder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (withRuntimeFolder) {
            const QString runtime = home + QStringLiteral("/run");
            QDir().mkpath(runtime);
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            env.remove(QStringLiteral("XDG_CACHE_HOME"));
        } else {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/other-cache"));
        }
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PELLIX_BUILD_DIR "/bin/pellix"), {QStringLiteral("--at-login")});
    }
    // What the copy says on its way out when it refuses to start (it
    // then waits on its message box).
    QByteArray refusal()
    {
        QByteArray said;
        if (!process.waitForStarted(30000))
            return said;
        testing_support::waitUntil(
            [&] {
                said += process.readAllStandardError();
                return said.contains("will not start") || process.state() == QProcess::NotRunning;
            },
            20000);
        return said;
    }
    ~ProgramCopy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

} // namespace

// A copy started without the session's runtime folder finds the session's
// copy (and the other way round) and leaves; only one holds the shortcut
// and writes the history.
TEST(PresenceProgram, OneCopyWhateverTheEnvironment)
{
    for (const bool sessionFirst : {true, false}) {
        SCOPED_TRACE(sessionFirst ? "the session's copy first" : "the bare copy first");
        QTemporaryDir home;
        ProgramCopy first(home.path(), sessionFirst);
        ASSERT_TRUE(first.process.waitForStarted(30000));
        platform::InstanceLock lock(home.path() + QStringLiteral("/.local/share/Pellix/pellix.lock"));
        ASSERT_TRUE(testing_support::waitUntil([&] { return lock.holder() == first.process.processId(); }));

        ProgramCopy second(home.path(), !sessionFirst);
        ASSERT_TRUE(second.process.waitForFinished(20000)) << "the second copy stayed";
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_EQ(first.process.state(), QProcess::Running);
    }
}

// A data folder another user may write to could let them replace the lock
// and the socket: the program refuses to start there and says why.
TEST(PresenceProgram, RefusesADataFolderOthersCanChange)
{
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/.local/share/Pellix");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ProgramCopy copy(home.path(), true);
    const QByteArray said = copy.refusal();
    EXPECT_TRUE(said.contains("Other users may change the folder " + QFile::encodeName(folder))) << said.constData();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pellix.lock")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pellix.socket")));
}

// A folder where the lock file goes keeps every copy from starting: the
// program says so instead of leaving without a word.
TEST(PresenceProgram, SaysWhyWhenTheLockIsAFolder)
{
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/.local/share/Pellix");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/pellix.lock")));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    ProgramCopy copy(home.path(), true);
    const QByteArray said = copy.refusal();
    EXPECT_TRUE(said.contains(QFile::encodeName(folder) + "/pellix.lock is a folder, where Pellix keeps its lock file."))
        << said.constData();
}
