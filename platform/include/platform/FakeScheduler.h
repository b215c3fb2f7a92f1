// FakeScheduler: virtual time for tests.
//
// Nothing runs until the test says so: advance() moves the clock and runs,
// in time order, every timer that falls due and every main-thread job posted
// on the way; serial queues made here run their jobs on the calling thread
// during advance()/runPending(), so a whole pipeline is deterministic.
// Thread-safe: jobs may be posted from real threads while a test waits, and
// two threads may run pending work at once; a serial queue still runs one
// job at a time, so a job that blocks holds up its own queue only.
#pragma once

#include "platform/Scheduler.h"

#include <mutex>
#include <vector>

namespace platform {

class FakeScheduler final : public Scheduler {
public:
    explicit FakeScheduler(QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    ~FakeScheduler() override;

    QDateTime now() const override;
    double uptime() const override;
    void onMain(std::function<void()> job) override;
    TimerPtr after(double seconds, std::function<void()> job) override;
    TimerPtr every(double seconds, std::function<void()> job) override;
    QueuePtr makeQueue(const QString& name) override;

    // Runs posted jobs and queue jobs until none is left; time stands still.
    void runPending();
    // Moves time forward by seconds, running due timers in order.
    void advance(double seconds);
    // Sets the wall clock without running anything (a clock change).
    void setNow(const QDateTime& now);
    // Number of timers still pending.
    int pendingTimers() const;

    struct State;
private:
    std::shared_ptr<State> state_;
};

} // namespace platform
