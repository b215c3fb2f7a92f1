// Scheduler: the one clock and main-thread scheduler of the program.
//
// Everything that waits (timers, idle times, freshness windows) asks a
// Scheduler instead of the system, so tests drive time by hand with
// FakeScheduler and never sleep. QtScheduler is the real one, on Qt's event
// loop. Background work runs on named serial queues made by the scheduler.
//
// Threading: onMain() and makeQueue() may be called from any thread; after()
// and every() too, and their callbacks always run on the main thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// A pending timer; cancel() is idempotent and safe from any thread. Dropping
// the handle does not cancel the timer.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool active() const = 0;
};
using TimerPtr = std::shared_ptr<Timer>;

// Jobs run one after another, in the order given, on one background thread.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual QString name() const = 0;
    virtual void async(std::function<void()> job) = 0;
    // Blocks until every job given so far has run. Never call it from the queue itself.
    virtual void drain() = 0;
};
using QueuePtr = std::shared_ptr<SerialQueue>;

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Wall-clock time (UTC).
    virtual QDateTime now() const = 0;
    // Monotonic seconds from an arbitrary origin, for measuring intervals.
    virtual double uptime() const = 0;

    virtual void onMain(std::function<void()> job) = 0;
    virtual TimerPtr after(double seconds, std::function<void()> job) = 0;
    virtual TimerPtr every(double seconds, std::function<void()> job) = 0;
    virtual QueuePtr makeQueue(const QString& name) = 0;

    // The process-wide scheduler; QtScheduler unless one was installed.
    static Scheduler& shared();
    // Installs a scheduler for the process (tests); nullptr restores the default.
    // Returns the one it replaces, for the caller to put back.
    static Scheduler* install(Scheduler* scheduler);
};

// The real scheduler: Qt's event loop (a QCoreApplication must exist before
// timers or onMain are used) and one std::thread per serial queue.
//
// As the QCoreApplication is destroyed, every queue is stopped (the jobs it
// was given still run, for up to two seconds) and its thread has ended, and
// main-thread jobs not yet run are dropped: no queue thread runs on into
// Qt's or the libraries' static teardown. A stopped queue drops new jobs.
class QtScheduler final : public Scheduler {
public:
    // Stops every queue after the jobs it was given; true when all threads
    // ended within the seconds. Called at teardown; any thread but a queue's.
    static bool stopQueues(double seconds);

    QDateTime now() const override;
    double uptime() const override;
    void onMain(std::function<void()> job) override;
    TimerPtr after(double seconds, std::function<void()> job) override;
    TimerPtr every(double seconds, std::function<void()> job) override;
    QueuePtr makeQueue(const QString& name) override;
};

} // namespace platform
