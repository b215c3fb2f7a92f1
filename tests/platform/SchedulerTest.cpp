#include "platform/FakeScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// A copy of this test program started with PELLIX_TEST_TEARDOWN plays one
// way a process ends and leaves the rest to its exit: "queue", a queue
// still busy when the application object goes; "repost", a main-thread job
// never run whose captured state posts an event as it is destroyed.
const bool g_teardown = [] {
    const QByteArray scenario = qgetenv("PELLIX_TEST_TEARDOWN");
    if (scenario.isEmpty())
        return false;
    const QString marker = qEnvironmentVariable("PELLIX_TEST_MARKER");
    static int argc = 1;
    static char name[] = "teardown";
    static char* argv[] = {name, nullptr};
    auto* app = new QCoreApplication(argc, argv);
    platform::QtScheduler real;
    if (scenario == "queue") {
        // Held for good, as a static would hold it.
        auto* queue = new platform::QueuePtr(real.makeQueue(QStringLiteral("pellix.test")));
        (*queue)->async([marker] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QFile file(marker);
            (void)file.open(QIODevice::WriteOnly);
        });
    } else if (scenario == "repost") {
        struct Reposts {
            QObject* other;
            ~Reposts() { other->deleteLater(); }
        };
        auto reposts = std::make_shared<Reposts>(Reposts{new QObject});
        real.onMain([reposts] {});
    }
    delete app;
    std::exit(0);
}();

int endProcess(const char* scenario, const QString& marker)
{
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLIX_TEST_TEARDOWN"), QString::fromLatin1(scenario));
    env.insert(QStringLiteral("PELLIX_TEST_MARKER"), marker);
    copy.setProcessEnvironment(env);
    copy.start(QCoreApplication::applicationFilePath(), {});
    // Generous: a process that has not ended by then hangs for good.
    if (!copy.waitForFinished(30000)) {
        copy.kill();
        copy.waitForFinished();
        return -1;
    }
    return copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -2;
}

} // namespace

using platform::FakeScheduler;

TEST(FakeScheduler, RunsTimersInTimeOrderAndRepeats)
{
    FakeScheduler s;
    QStringList log;
    auto every = s.every(1.0, [&] { log << QStringLiteral("tick@%1").arg(s.uptime()); });
    s.after(2.5, [&] { log << QStringLiteral("once@%1").arg(s.uptime()); });
    s.after(0.5, [&] { s.onMain([&] { log << QStringLiteral("posted@%1").arg(s.uptime()); }); });
    s.advance(3.0);
    EXPECT_EQ(log, (QStringList{"posted@0.5", "tick@1", "tick@2", "once@2.5", "tick@3"}));
    every->cancel();
    s.advance(5.0);
    EXPECT_EQ(log.size(), 5);
    EXPECT_EQ(s.pendingTimers(), 0);
}

TEST(FakeScheduler, CancelledTimerNeverRunsAndClockMoves)
{
    FakeScheduler s;
    const QDateTime start = s.now();
    bool ran = false;
    auto t = s.after(1.0, [&] { ran = true; });
    EXPECT_TRUE(t->active());
    t->cancel();
    s.advance(2.0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(t->active());
    EXPECT_EQ(start.msecsTo(s.now()), 2000);
}

TEST(FakeScheduler, QueueJobsRunInOrderOnAdvance)
{
    FakeScheduler s;
    auto q = s.makeQueue(QStringLiteral("pellix.transcribe"));
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        q->async([&, i] { order.push_back(i); s.onMain([&, i] { order.push_back(10 + i); }); });
    EXPECT_TRUE(order.empty());
    s.runPending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 10, 11, 12}));
}

TEST(QtScheduler, SerialQueueKeepsOrderAndResultsComeBackOnMain)
{
    auto& s = platform::Scheduler::shared();
    auto q = s.makeQueue(QStringLiteral("pellix.test"));
    std::vector<int> order;
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i)
        q->async([&, i] {
            s.onMain([&, i] {
                EXPECT_EQ(QThread::currentThread(), qApp->thread());
                order.push_back(i);
                ++done;
            });
        });
    q->drain();
    bool fired = false;
    s.after(0.01, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    while ((done < 50 || !fired) && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(done.load(), 50);
    EXPECT_TRUE(fired);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(QtScheduler, AJobMayHoldTheLastReferenceToItsQueue)
{
    // The job owns its queue; letting go of the job ends the queue on the
    // queue's own thread, which must neither hang nor touch freed state.
    struct Owner {
        platform::QueuePtr queue;
        std::atomic<bool>* gone;
        ~Owner()
        {
            queue.reset();
            *gone = true;
        }
    };
    std::atomic<bool> gone{false};
    auto owner = std::make_shared<Owner>();
    owner->queue = platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.test"));
    owner->gone = &gone;
    platform::SerialQueue* queue = owner->queue.get();
    queue->async([owner = std::move(owner)] {});
    QElapsedTimer clock;
    clock.start();
    while (!gone && clock.elapsed() < 30000)
        QThread::msleep(1);
    EXPECT_TRUE(gone);
}

// Every queue has finished its work and its thread has ended before the
// application object goes; nothing the scheduler keeps posts into Qt's
// teardown of its event lists.
TEST(QtScheduler, AProcessEndsCleanlyWithWorkStillQueued)
{
    QTemporaryDir folder;
    const QString marker = folder.path() + "/ran";
    EXPECT_EQ(endProcess("queue", marker), 0);
    EXPECT_TRUE(QFile::exists(marker)) << "the queued job ran before the process ended";
    EXPECT_EQ(endProcess("repost", marker), 0) << "a job left unrun did not hang the teardown";
}
