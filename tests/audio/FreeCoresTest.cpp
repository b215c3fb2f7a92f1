// Free cores: the reading of the system's CPU counters and the thread count
// the engines take from it.
#include "audio/FreeCores.h"
#include "audio/Transcriber.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <optional>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

FreeCores::Reading reading(const char* text, double ownTicks = 0)
{
    FreeCores::Reading r;
    r.cpus = FreeCores::parse(QByteArray(text));
    r.ownTicks = ownTicks;
    return r;
}

} // namespace

TEST(FreeCores, ReadsEachCpusIdleAndTotalTicks)
{
    const auto cpus = FreeCores::parse("cpu  90 0 30 70 10 0 0 0 0 0\n"
                                       "cpu0 40 5 10 30 5 1 2 3 7 0\n"
                                       "cpu2 50 0 20 40 5\n"
                                       "cpu3 garbage\n"
                                       "intr 1 2 3\n"
                                       "procs_running 4\n");
    ASSERT_EQ(cpus.size(), 3u);
    ASSERT_TRUE(cpus[0]);
    EXPECT_EQ(cpus[0]->idle, 35u);   // idle and I/O wait
    EXPECT_EQ(cpus[0]->total, 96u);  // every field but the guest times, already in user
    EXPECT_FALSE(cpus[1]);
    ASSERT_TRUE(cpus[2]);
    EXPECT_EQ(cpus[2]->idle, 45u);
    EXPECT_EQ(cpus[2]->total, 115u);
    EXPECT_TRUE(FreeCores::parse("").empty());
}

// Idle time and the process's own time are free; other programs' time is
// not; only the usable CPUs count.
TEST(FreeCores, CountIdleAndOwnTimeOnTheUsableCpus)
{
    const char* before = "cpu0 0 0 0 0 0\ncpu1 0 0 0 0 0\ncpu2 0 0 0 0 0\ncpu3 0 0 0 0 0\n";
    // Over 100 ticks a CPU: cpu0 idle, cpu1 busy, cpu2 half idle, cpu3 busy.
    const char* after = "cpu0 0 0 0 100 0\ncpu1 100 0 0 0 0\ncpu2 30 0 20 40 10\ncpu3 90 0 10 0 0\n";
    struct Case {
        std::vector<int> usable;
        double own;
        std::optional<double> free;
    } cases[] = {
        {{0, 1, 2, 3}, 0, 1.5},
        {{0, 1, 2, 3}, 100, 2.5},  // one CPU's worth of the busy time was ours
        {{0, 1, 2, 3}, 1000, 4.0}, // never more than the usable CPUs
        {{1, 3}, 0, 0.0},
        {{0, 2}, 0, 1.5},
        {{7}, 0, std::nullopt},    // no such CPU
    };
    for (const auto& c : cases) {
        const auto free = FreeCores::between(reading(before), reading(after, c.own), c.usable);
        ASSERT_EQ(free.has_value(), c.free.has_value()) << c.usable.size() << " usable, own " << c.own;
        if (free) {
            EXPECT_DOUBLE_EQ(*free, *c.free) << c.usable.size() << " usable, own " << c.own;
        }
    }
    // No time passed, or counters that went backwards (a CPU back online): nothing to say.
    EXPECT_FALSE(FreeCores::between(reading(before), reading(before), {0, 1}));
    EXPECT_FALSE(FreeCores::between(reading(after), reading(before), {0, 1}));
}

TEST(TranscriberThreads, FollowTheFreeCores)
{
    struct Case {
        int usable;
        double free;
        int threads;
    } cases[] = {
        {8, 8.0, 7}, {8, 7.6, 7}, {8, 5.9, 5}, {8, 4.0, 4}, {8, 2.5, 3}, {8, 0.2, 1}, {8, 0.0, 1},
        {4, 3.7, 4}, {2, 2.0, 2}, {1, 1.0, 1}, {16, 16.0, 8},  // past 8 is unmeasured
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transcriber::threadsFor(c.usable, c.free), c.threads) << c.usable << " usable, " << c.free << " free";
}

// Through the real counters: a program spinning on one of two usable CPUs
// leaves at most the other one free.
TEST(FreeCores, SeeAnotherProgramSpinning)
{
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mine))
            cpus.push_back(cpu);
    }
    if (cpus.size() < 2)
        GTEST_SKIP() << "needs two CPUs";
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(cpus[0], &two);
    CPU_SET(cpus[1], &two);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);

    const pid_t spinner = fork();
    ASSERT_GE(spinner, 0);
    if (spinner == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpus[0], &one);
        sched_setaffinity(0, sizeof one, &one);
        for (;;)
            __asm__ volatile("");  // spins, and is never optimised away
    }
    usleep(100'000);
    const double free = FreeCores::now();
    kill(spinner, SIGKILL);
    waitpid(spinner, nullptr, 0);
    sched_setaffinity(0, sizeof mine, &mine);

    EXPECT_EQ(FreeCores::usableCpus().size(), cpus.size());
    EXPECT_GE(free, 0.0);
    EXPECT_LE(free, 1.35);
}

// What this process's engines hold while they compute is not free to another.
TEST(FreeCores, ClaimedCoresAreNotFree)
{
    const double usable = double(FreeCores::usableCpus().size());
    {
        const FreeCores::Claim engine(CPU_SETSIZE);
        EXPECT_EQ(FreeCores::claimed(), CPU_SETSIZE);
        EXPECT_EQ(FreeCores::now(), 0.0);
        EXPECT_EQ(Transcriber::threadCount(), 1);
    }
    EXPECT_EQ(FreeCores::claimed(), 0);
    EXPECT_LE(FreeCores::now(), usable);
}

// A reading kept just before now() is too recent to measure from; the one
// before it serves, and a machine read in the background is never waited for.
TEST(FreeCores, AWatchedMachineIsNeverWaitedFor)
{
    FreeCores::forgetForTesting();
    const int waited = FreeCores::samplesWaitedFor();
    FreeCores::now();
    EXPECT_EQ(FreeCores::samplesWaitedFor(), waited + 1);

    FreeCores::forgetForTesting();
    {
        const int kept = FreeCores::readingsKept();
        const FreeCores::Watch watch;
        for (int i = 0; i < 2000 && FreeCores::readingsKept() == kept; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_NE(FreeCores::readingsKept(), kept) << "nothing read the cores";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FreeCores::now();
        FreeCores::now();  // right after the last: measures from the one before
    }
    EXPECT_EQ(FreeCores::samplesWaitedFor(), waited + 1);
}
