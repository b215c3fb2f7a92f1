// The main-loop watch tells when the main thread stops turning, names what
// holds it, and tells when it turns again, without changing what it watches:
// a wait of the main thread lasts as long as asked, and a debugger that
// pauses the program is not stopped again by the watch.
#include "platform/MainLoopWatch.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

// Outside any namespace and not inlined, so the watch can name them. Each
// tells whether its wait came back whole.
namespace {

qint64 ownProcessorMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

// Computes for that long on the processor, however long a busy machine
// makes that take.
__attribute__((noinline)) bool holdTheMainThreadBusy(int ms)
{
    const qint64 until = ownProcessorMs() + ms;
    volatile unsigned spin = 0;
    while (ownProcessorMs() < until)
        spin = spin + 1;
    return true;
}

__attribute__((noinline)) bool holdTheMainThreadInUsleep(int ms)
{
    QElapsedTimer timer;
    timer.start();
    const int result = usleep(useconds_t(ms) * 1000);
    return result == 0 && timer.elapsed() >= ms;
}

__attribute__((noinline)) bool holdTheMainThreadInPoll(int ms)
{
    QElapsedTimer timer;
    timer.start();
    const int result = poll(nullptr, 0, ms);
    return result == 0 && timer.elapsed() >= ms;
}

__attribute__((noinline)) bool holdTheMainThreadInSemTimedwait(int ms)
{
    sem_t never;
    sem_init(&never, 0, 0);
    timespec until{};
    // Against the monotonic clock: a wall clock set forward meanwhile would
    // end the wait early, and this checks only that the watch does not.
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += long(ms % 1000) * 1000000;
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    QElapsedTimer timer;
    timer.start();
    const int result = sem_clockwait(&never, CLOCK_MONOTONIC, &until);
    const bool whole = result == -1 && errno == ETIMEDOUT && timer.elapsed() >= ms - 5;
    sem_destroy(&never);
    return whole;
}

namespace {

// Lets the event loop turn for a while.
void turnFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The watch reports from its own thread for the rest of the process.
struct Lines {
    std::mutex mutex;
    QStringList lines;
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        const QStringList out = lines;
        lines.clear();
        return out;
    }
};

Lines& watched()
{
    static Lines* seen = [] {
        auto* lines = new Lines;
        platform::MainLoopWatch::start(
            [lines](const QString& line) {
                std::lock_guard lock(lines->mutex);
                lines->lines << line;
            },
            1.0);
        return lines;
    }();
    return *seen;
}

// Turns the event loop until the watch has told, from its own thread, that
// the main thread turns again (a busy machine may take its time to run
// that thread); every line told meanwhile.
QStringList untilTurningAgain(Lines& seen)
{
    QStringList lines;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        turnFor(50);
        lines += seen.taken();
        if (!lines.filter(QStringLiteral("the main thread turns again after ")).isEmpty())
            break;
    }
    return lines;
}

} // namespace

TEST(MainLoopWatch, NamesWhatHoldsTheMainThreadAndLeavesItsWaitsWhole)
{
    Lines& seen = watched();
    turnFor(900);
    EXPECT_TRUE(seen.taken().isEmpty()) << "a turning loop is not reported";

    struct Hold {
        const char* name;
        bool (*hold)(int ms);
    } holds[] = {
        {"holdTheMainThreadBusy", holdTheMainThreadBusy},
        {"holdTheMainThreadInUsleep", holdTheMainThreadInUsleep},
        {"holdTheMainThreadInPoll", holdTheMainThreadInPoll},
        {"holdTheMainThreadInSemTimedwait", holdTheMainThreadInSemTimedwait},
    };
    for (const Hold& h : holds) {
        EXPECT_TRUE(h.hold(2500)) << h.name << " was cut short";
        const QStringList lines = untilTurningAgain(seen);
        ASSERT_EQ(lines.size(), 2) << h.name << '\n' << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith("the main thread has not turned for ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(h.name)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith("the main thread turns again after ")) << lines[1].toStdString();
    }
}

// Other work holding the processor slows the main thread without stalling
// it: computing a short while, it waits for a processor shared with four
// busy threads (a machine busy with other programs), far past the limit on
// the clock, and no stall is told.
TEST(MainLoopWatch, AMainThreadWaitingForABusyProcessorIsNoStall)
{
    Lines& seen = watched();
    turnFor(300);
    seen.taken();
    const int cpu = sched_getcpu();
    ASSERT_GE(cpu, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    std::atomic<bool> done{false};
    std::atomic<int> ended{0};
    std::vector<std::thread> busy;
    for (int i = 0; i < 4; ++i)
        busy.emplace_back([&] {
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            volatile unsigned spin = 0;
            while (!done)
                spin = spin + 1;
            ++ended;
        });
    QElapsedTimer wall;
    wall.start();
    holdTheMainThreadBusy(400);
    const qint64 took = wall.elapsed();
    pthread_setaffinity_np(pthread_self(), sizeof before, &before);
    // The loop turns while the busy threads end: waiting for them is a stall.
    done = true;
    turnFor(1000);
    while (ended < 4)
        turnFor(50);
    for (auto& thread : busy)
        thread.join();
    ASSERT_GE(took, 1500) << "the processor was not shared";
    const QStringList lines = seen.taken();
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
}

// A debugger's pause is a stall too; the watch reports it but sends the
// program nothing, so the debugger is not stopped by a signal of ours.
TEST(MainLoopWatch, SendsNothingWhileADebuggerHoldsTheProgram)
{
    Lines& seen = watched();
    turnFor(300);
    seen.taken();
    const pid_t self = getpid();
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t debugger = fork();
    ASSERT_GE(debugger, 0);
    if (debugger == 0) {
        // Seized, the main thread runs on; any signal sent to it stops it
        // first and shows here. Exit status: 0 none seen, 1 a signal seen,
        // 2 no tracing allowed here.
        const bool seized = ptrace(PTRACE_SEIZE, self, nullptr, nullptr) == 0;
        const char byte = seized ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1 || !seized)
            _exit(2);
        int stops = 0;
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(self, &status, WNOHANG | __WALL) == self && WIFSTOPPED(status)) {
                ++stops;
                ptrace(PTRACE_CONT, self, nullptr, reinterpret_cast<void*>(long(WSTOPSIG(status))));
            }
            usleep(10000);
        }
        _exit(stops ? 1 : 0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    if (byte != 'y') {
        waitpid(debugger, nullptr, 0);
        GTEST_SKIP() << "tracing is not allowed here";
    }
    // The debugger holds the main thread at a breakpoint that computes.
    holdTheMainThreadBusy(2500);
    const QStringList lines = untilTurningAgain(seen);
    int status = 0;
    ASSERT_EQ(waitpid(debugger, &status, 0), debugger);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the watch signalled a program under a debugger";
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("the main thread has not turned for ")) << lines[0].toStdString();
    // Waiting for the debugger to end may have been a stall of its own.
    turnFor(700);
    seen.taken();
}
