// Questions to the accessibility bus are asked on a thread of their own; the
// caller waits a bounded time, and never for work nobody waits for any more.
// An action is never given up once it runs: its caller learns how it ended.
#include "linux/AtspiBus.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using platform::atspi::Bus;
using platform::atspi::Link;

namespace {

// Waits until the bus thread answers again (after a job that held it).
bool answersAgain()
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (Bus::shared().ask<int>(1000, -1, [](Link&) { return 1; }) == 1)
            return true;
        QThread::msleep(10);
    }
    return false;
}

} // namespace

TEST(AtspiBus, AnswersInTimeAndGivesUpOnAHungJobWithoutQueueingBehindIt)
{
    Bus& bus = Bus::shared();
    EXPECT_EQ(bus.ask<int>(1000, -1, [](Link&) { return 7; }), 7);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> hungFinished{false};
    // The application does not answer: the caller gets the fallback.
    EXPECT_EQ(bus.ask<int>(20, -1,
                           [released, &hungFinished](Link&) {
                               released.wait();
                               hungFinished = true;
                               return 1;
                           }),
              -1);
    // While the thread still works on it, a main-thread question is not
    // queued at all (a worker's patient one would be).
    std::atomic<bool> ran{false};
    const QDeadlineTimer patient(60000);
    EXPECT_EQ(bus.ask<int>(platform::atspi::kAnswerMs, -2,
                           [&ran](Link&) {
                               ran = true;
                               return 2;
                           }),
              -2);
    EXPECT_FALSE(patient.hasExpired());
    release.set_value();
    ASSERT_TRUE(answersAgain());
    EXPECT_TRUE(hungFinished);
    EXPECT_FALSE(ran);
}

TEST(AtspiBus, AQuestionOrAnActionGivenUpBeforeItStartedNeverRuns)
{
    Bus& bus = Bus::shared();
    for (const bool action : {false, true}) {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Work nobody waits for holds the thread.
        bus.post([released](Link&) { released.wait(); });
        std::atomic<bool> ran{false};
        const std::function<int(Link&)> job = [&ran](Link&) {
            ran = true;
            return 1;
        };
        EXPECT_EQ(action ? bus.act<int>(20, -1, job) : bus.ask<int>(20, -1, job), -1);
        release.set_value();
        ASSERT_TRUE(answersAgain());
        EXPECT_FALSE(ran) << "an edit its caller gave up on must not happen later";
    }
}

TEST(AtspiBus, AnActionThatStartedIsWaitedForToItsEnd)
{
    Bus& bus = Bus::shared();
    // The program answers a second after the caller stopped waiting for the
    // action to start.
    std::atomic<bool> started{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread program([&] {
        const QDeadlineTimer deadline(30000);
        while (!started && !deadline.hasExpired())
            QThread::msleep(1);
        QThread::msleep(1000);
        release.set_value();
    });
    EXPECT_EQ(bus.act<int>(500, -1,
                           [&started, released](Link&) {
                               started = true;
                               released.wait();
                               return 1;
                           }),
              1)
        << "its real outcome, not the fallback";
    program.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(bus.ask<int>(1000, -1, [](Link&) { return 2; }), 2) << "nothing left running unwatched";
}

TEST(AtspiBus, AQuestionAskedOnTheBusThreadRunsThere)
{
    Bus& bus = Bus::shared();
    EXPECT_EQ(bus.ask<int>(1000, -1,
                           [&bus](Link&) { return bus.ask<int>(1000, -1, [](Link&) { return 5; }) + 1; }),
              6);
}
