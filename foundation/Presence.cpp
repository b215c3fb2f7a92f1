#include "foundation/Presence.h"

#include "foundation/Paths.h"
#include "foundation/Permissions.h"
#include "platform/InstanceLock.h"
#include "platform/LoginAgent.h"
#include "platform/Processes.h"
#include "platform/ReopenChannel.h"
#include "platform/Scheduler.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace Presence {

namespace {

using platform::LoginAgent;
namespace processes = platform::processes;

std::unique_ptr<platform::InstanceLock> g_lock;
std::optional<bool> g_supervised;
std::function<void(int)> g_exit;
platform::TimerPtr g_takeover;
std::mutex g_queueLock;
platform::QueuePtr g_queue; // guarded by g_queueLock

// A relaunched copy is told which copy started it, and waits for that one
// to let the lock go instead of leaving.
constexpr const char* kRelaunchedFrom = "PELLIX_RELAUNCHED_FROM";
constexpr int kRelaunchWaitMs = 5000;

constexpr double kForceAfter = 3.0;
constexpr double kPollEvery = 0.25;
constexpr double kGiveUpAfter = 10.0;

platform::InstanceLock& instanceLock()
{
    if (!g_lock)
        g_lock = std::make_unique<platform::InstanceLock>(lockPath());
    return *g_lock;
}

// One queue for every question to the agent, so that a switch flipped on
// and off again reaches it in that order.
platform::QueuePtr queue()
{
    std::lock_guard guard(g_queueLock);
    if (!g_queue)
        g_queue = platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.presence"));
    return g_queue;
}

void leave(int status)
{
    if (g_exit)
        g_exit(status);
    else
        std::exit(status);
}

// The process is a copy of this program: it runs our very executable file
// (not merely one of the same name). Only then is it ever signalled.
bool isCopy(qint64 pid)
{
    const QString theirs = processes::executablePath(pid);
    return !theirs.isEmpty() && theirs == processes::ownExecutable();
}

QString statusText(LoginAgent::Status status)
{
    return QString::number(static_cast<int>(status));
}

// Waits for the other copy to let the lock go, forcing it after 3 seconds.
void takeOver(qint64 other)
{
    auto& scheduler = platform::Scheduler::shared();
    const double started = scheduler.uptime();
    auto forced = std::make_shared<bool>(false);
    g_takeover = scheduler.every(kPollEvery, [other, started, forced] {
        if (instanceLock().tryAcquire()) {
            g_takeover->cancel();
            return;
        }
        const double waited = platform::Scheduler::shared().uptime() - started;
        if (!*forced && waited >= kForceAfter - 1e-9) {
            *forced = true;
            if (processes::alive(other) && isCopy(other))
                processes::forceQuit(other);
        }
        if (waited >= kGiveUpAfter) {
            g_takeover->cancel();
            Permissions::log(QStringLiteral("presence: pid %1 did not let go of the lock").arg(other));
        }
    });
}

} // namespace

std::function<void(const QString&)> onRefused;

QString lockPath()
{
    return Paths::support() + QStringLiteral("/pellix.lock");
}

QString socketPath()
{
    return Paths::support() + QStringLiteral("/pellix.socket");
}

bool isSupervised()
{
    // Asked at start-up, and later on the presence queue.
    static std::mutex once;
    std::lock_guard guard(once);
    if (!g_supervised) {
        LoginAgent& agent = LoginAgent::shared();
        g_supervised = agent.supervises() && agent.runs(processes::currentPid());
    }
    return *g_supervised;
}

void yieldIfDuplicate(bool launchedByUser)
{
    platform::InstanceLock& lock = instanceLock();
    const qint64 startedBy = qEnvironmentVariableIntValue(kRelaunchedFrom);
    qunsetenv(kRelaunchedFrom);
    if (startedBy > 0) {
        for (int waited = 0; waited < kRelaunchWaitMs && lock.holder() == startedBy; waited += 50)
            ::usleep(50 * 1000);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (lock.tryAcquire())
            return;
        if (!lock.problem().isEmpty()) {
            // Whoever can change that folder could stand in for this copy
            // or keep it from ever starting: nothing starts there, and
            // nothing is written there either (not even the log). A lock
            // file that cannot be opened (a folder in its place) is said too.
            const QString sentence = lock.problem();
            platform::systemLog(QStringLiteral("Pellix: ") + sentence);
            std::fprintf(stderr, "pellix: %s\n", sentence.toLocal8Bit().constData());
            if (onRefused)
                onRefused(sentence);
            leave(1);
            return;
        }
        const qint64 other = lock.holder();
        if (other < 0)
            break;
        if (other == 0) {
            ::usleep(20 * 1000);
            continue; // it just let go
        }
        if (!isSupervised()) {
            Permissions::log(QStringLiteral("presence: pid %1 already has the chair; this one is leaving").arg(other));
            // Launching it again is how people reach a running copy whose
            // tray icon they cannot see.
            if (launchedByUser && !platform::ReopenChannel::askToReopen(socketPath()))
                Permissions::log(QStringLiteral("presence: pid %1 could not be asked to come forward").arg(other));
            leave(0);
            return;
        }
        if (!isCopy(other)) {
            Permissions::log(QStringLiteral("presence: pid %1 holds the lock but is not Pellix; this one is leaving").arg(other));
            leave(0);
            return;
        }
        Permissions::log(QStringLiteral("presence: taking over from unsupervised pid %1").arg(other));
        processes::requestQuit(other);
        takeOver(other);
        return;
    }
    // Running without the lock would let a second copy run beside this one.
    Permissions::log(QStringLiteral("presence: the instance lock %1 could not be taken; this one is leaving").arg(lock.path()));
    leave(1);
}

void adopt(bool wanted)
{
    LoginAgent& agent = LoginAgent::shared();
    if (agent.plainLoginItemEnabled()) {
        agent.retirePlainLoginItem();
        Permissions::log(QStringLiteral("presence: retired the plain login item"));
    }
    if (!wanted)
        return;
    QString error;
    switch (agent.status()) {
    case LoginAgent::Status::requiresApproval:
        Permissions::log(QStringLiteral("presence: agent waiting for the session to run autostart entries"));
        return;
    case LoginAgent::Status::enabled: {
        if (agent.supervises()) {
            if (isSupervised())
                return;
            const LoginAgent::Kick kick = agent.kickstart();
            Permissions::log(QStringLiteral("presence: kickstart exit=%1").arg(kick.exitStatus));
            if (!kick.unknownJob && !agent.registrationIsStale())
                return;
        } else if (!agent.registrationIsStale()) {
            return; // an entry that only starts the program at login, and starts this build
        }
        agent.disable(nullptr);
        if (agent.enable(&error))
            Permissions::log(QStringLiteral("presence: job was unloaded or stale; re-registered, status=") + statusText(agent.status()));
        else
            Permissions::log(QStringLiteral("presence: re-register failed — ") + error);
        return;
    }
    case LoginAgent::Status::notRegistered:
    case LoginAgent::Status::notFound:
        if (agent.enable(&error))
            Permissions::log(QStringLiteral("presence: agent registered, status=") + statusText(agent.status()));
        else
            Permissions::log(QStringLiteral("presence: register failed — ") + error);
        return;
    }
}

std::optional<QString> set(bool on)
{
    LoginAgent& agent = LoginAgent::shared();
    QString error;
    if (!(on ? agent.enable(&error) : agent.disable(&error)))
        return error;
    Permissions::log(QStringLiteral("presence: %1, status=%2").arg(on ? QStringLiteral("on") : QStringLiteral("off"), statusText(agent.status())));
    return std::nullopt;
}

void adoptInBackground(bool wanted)
{
    queue()->async([wanted] { adopt(wanted); });
}

void setInBackground(bool on, std::function<void(const std::optional<QString>&)> done)
{
    queue()->async([on, done = std::move(done)] {
        const std::optional<QString> error = set(on);
        if (done)
            platform::Scheduler::shared().onMain([done, error] { done(error); });
    });
}

void relaunch()
{
    queue()->async([] {
        LoginAgent& agent = LoginAgent::shared();
        bool started = false;
        if (agent.supervises() && agent.status() == LoginAgent::Status::enabled)
            started = agent.restart();
        if (!started) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kRelaunchedFrom), QString::number(processes::currentPid()));
            processes::startDetached(processes::ownExecutable(), {}, env);
        }
        platform::Scheduler::shared().onMain([] { QCoreApplication::quit(); });
    });
}

void setExitForTesting(std::function<void(int)> exit)
{
    g_exit = std::move(exit);
}

void resetForTesting()
{
    if (g_takeover)
        g_takeover->cancel();
    g_takeover.reset();
    g_lock.reset();
    g_supervised.reset();
    platform::QueuePtr old;
    {
        std::lock_guard guard(g_queueLock);
        old = std::move(g_queue);
    }
    if (old)
        old->drain();
}

} // namespace Presence
