// Questions to the accessibility bus are asked on a thread of their own; the
// caller waits a bounded time, and never for work nobody waits for any more.
// An action is never given up once it runs: its caller learns how it ended.
#include "linux/AtspiBus.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using platform::atspi::Bus;
using platform::atspi::Link;

namespace {

// Waits until the bus thread answers again (after a job that held it).
bool answersAgain()
{
    const QDeadlineTimer deadline(10000);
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
    // While the thread still works on it, a question is not queued at all.
    std::atomic<bool> ran{false};
    const QDeadlineTimer patient(60000);
    EXPECT_EQ(bus.ask<int>(60000, -2,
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

TEST(AtspiBus, AQuestionGivenUpBeforeItStartedNeverRuns)
{
    Bus& bus = Bus::shared();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Work nobody waits for holds the thread.
    bus.post([released](Link&) { released.wait(); });
    std::atomic<bool> ran{false};
    EXPECT_EQ(bus.ask<int>(20, -1,
                           [&ran](Link&) {
                               ran = true;
                               return 1;
                           }),
              -1);
    release.set_value();
    ASSERT_TRUE(answersAgain());
    EXPECT_FALSE(ran) << "an edit its caller gave up on must not happen later";
}

TEST(AtspiBus, AnActionEitherNeverStartsOrItsCallerLearnsHowItEnded)
{
    Bus& bus = Bus::shared();
    // Running: the program answers long after the caller's wait for it to start.
    std::atomic<bool> started{false};
    EXPECT_EQ(bus.act<int>(20, -1,
                           [&started](Link&) {
                               started = true;
                               QThread::msleep(300);
                               return 1;
                           }),
              1)
        << "its real outcome, not the fallback";
    EXPECT_TRUE(started);
    EXPECT_EQ(bus.ask<int>(20, -1, [](Link&) { return 2; }), 2) << "nothing left running unwatched";

    // Not started in time: dropped, and it never runs later.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bus.post([released](Link&) { released.wait(); });
    std::atomic<bool> ran{false};
    EXPECT_EQ(bus.act<int>(20, -1,
                           [&ran](Link&) {
                               ran = true;
                               return 1;
                           }),
              -1);
    release.set_value();
    ASSERT_TRUE(answersAgain());
    EXPECT_FALSE(ran);
}

TEST(AtspiBus, AQuestionAskedOnTheBusThreadRunsThere)
{
    Bus& bus = Bus::shared();
    EXPECT_EQ(bus.ask<int>(1000, -1,
                           [&bus](Link&) { return bus.ask<int>(1000, -1, [](Link&) { return 5; }) + 1; }),
              6);
}
