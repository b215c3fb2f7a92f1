#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

std::atomic<Scheduler*> g_installed{nullptr};

class QtTimer final : public Timer {
public:
    void cancel() override { cancelled = true; }
    bool active() const override { return !cancelled && !finished; }
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
};

bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int toMilliseconds(double seconds)
{
    if (seconds <= 0)
        return 0;
    const double ms = seconds * 1000.0;
    return ms > 2e9 ? 2000000000 : static_cast<int>(ms + 0.5);
}

// Jobs for the main thread wait here rather than inside Qt's posted events:
// each posted event only says "run the next one". A job still waiting when
// the application object goes is dropped here, outside Qt's locks, so
// whatever it holds may post again while it is destroyed (a posted event
// destroyed by Qt's teardown that posts again deadlocks on Qt's own lock).
struct MainJobs {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
};

MainJobs& mainJobs()
{
    static MainJobs* jobs = new MainJobs; // outlives every static that posts
    return *jobs;
}

void runNextMainJob()
{
    std::function<void()> job;
    {
        std::lock_guard lock(mainJobs().mutex);
        if (mainJobs().jobs.empty())
            return;
        job = std::move(mainJobs().jobs.front());
        mainJobs().jobs.pop_front();
    }
    job();
}

void dropMainJobs()
{
    for (;;) {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mainJobs().mutex);
            dropped.swap(mainJobs().jobs);
        }
        if (dropped.empty())
            return;
        dropped.clear(); // may post more: taken on the next round
    }
}

struct QueueState {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    bool running = false;
    bool stopping = false;
    bool finished = false; // the thread left its loop: nothing runs any more
};

// Every live queue, so that all of them can be stopped before the
// application object goes.
struct Queues {
    std::mutex mutex;
    std::vector<std::weak_ptr<QueueState>> states;
    const QCoreApplication* watched = nullptr; // the application the stop is tied to
};

Queues& queues()
{
    static Queues* all = new Queues;
    return *all;
}

constexpr double kStopSeconds = 2.0;

void stopAtTeardown()
{
    QtScheduler::stopQueues(kStopSeconds);
    dropMainJobs();
}

void remember(const std::shared_ptr<QueueState>& state)
{
    Queues& all = queues();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.states, [](const auto& weak) { return weak.expired(); });
    all.states.push_back(state);
    // Post routines run as the application object is destroyed, before Qt
    // takes its own threads and statics down; each application needs its own.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && all.watched != app) {
        all.watched = app;
        qAddPostRoutine(stopAtTeardown);
    }
}

class ThreadQueue final : public SerialQueue {
public:
    explicit ThreadQueue(QString name) : name_(std::move(name)), state_(std::make_shared<QueueState>())
    {
        remember(state_);
        thread_ = std::thread([state = state_] { loop(*state); });
    }
    ~ThreadQueue() override
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->wake.notify_all();
        // A job may hold the last reference to its own queue: the thread then
        // finishes on its own, with the state it shares.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    QString name() const override { return name_; }
    void async(std::function<void()> job) override
    {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->finished)
                state_->jobs.push_back(std::move(job));
        }
        // A queue stopped at exit takes nothing more; the job goes unrun.
        job = nullptr;
        state_->wake.notify_all();
    }
    void drain() override
    {
        std::unique_lock lock(state_->mutex);
        state_->idle.wait(lock, [this] { return state_->finished || (state_->jobs.empty() && !state_->running); });
    }

private:
    static void loop(QueueState& state)
    {
        std::unique_lock lock(state.mutex);
        for (;;) {
            state.wake.wait(lock, [&] { return state.stopping || !state.jobs.empty(); });
            if (state.jobs.empty()) {
                if (state.stopping) {
                    state.finished = true;
                    state.idle.notify_all();
                    return;
                }
                continue;
            }
            auto job = std::move(state.jobs.front());
            state.jobs.pop_front();
            state.running = true;
            lock.unlock();
            job();
            // What the job holds goes before the lock is taken again.
            job = nullptr;
            lock.lock();
            state.running = false;
            if (state.jobs.empty())
                state.idle.notify_all();
        }
    }

    QString name_;
    std::shared_ptr<QueueState> state_;
    std::thread thread_;
};

} // namespace

Scheduler& Scheduler::shared()
{
    if (auto* s = g_installed.load())
        return *s;
    static QtScheduler real;
    return real;
}

Scheduler* Scheduler::install(Scheduler* scheduler)
{
    return g_installed.exchange(scheduler);
}

QDateTime QtScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

double QtScheduler::uptime() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void QtScheduler::onMain(std::function<void()> job)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    {
        std::lock_guard lock(mainJobs().mutex);
        mainJobs().jobs.push_back(std::move(job));
    }
    QMetaObject::invokeMethod(app, &runNextMainJob, Qt::QueuedConnection);
}

bool QtScheduler::stopQueues(double seconds)
{
    std::vector<std::shared_ptr<QueueState>> live;
    {
        std::lock_guard lock(queues().mutex);
        for (const auto& weak : queues().states) {
            if (auto state = weak.lock())
                live.push_back(std::move(state));
        }
    }
    for (const auto& state : live) {
        {
            std::lock_guard lock(state->mutex);
            state->stopping = true;
        }
        state->wake.notify_all();
    }
    // Jobs already given still run: what they save is not lost.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    bool all = true;
    for (const auto& state : live) {
        std::unique_lock lock(state->mutex);
        all &= state->idle.wait_until(lock, until, [&] { return state->finished; });
    }
    return all;
}

static TimerPtr startTimer(Scheduler& s, double seconds, std::function<void()> job, bool repeat)
{
    auto handle = std::make_shared<QtTimer>();
    auto start = [handle, seconds, job = std::move(job), repeat]() mutable {
        if (handle->cancelled)
            return;
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(!repeat);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [handle, job, timer, repeat] {
            if (handle->cancelled) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            if (!repeat) {
                handle->finished = true;
                timer->deleteLater();
            }
            job();
        });
        timer->start(toMilliseconds(seconds));
    };
    if (onMainThread())
        start();
    else
        s.onMain(std::move(start));
    return handle;
}

TimerPtr QtScheduler::after(double seconds, std::function<void()> job)
{
    return startTimer(*this, seconds, std::move(job), false);
}

TimerPtr QtScheduler::every(double seconds, std::function<void()> job)
{
    return startTimer(*this, seconds, std::move(job), true);
}

QueuePtr QtScheduler::makeQueue(const QString& name)
{
    return std::make_shared<ThreadQueue>(name);
}

} // namespace platform
