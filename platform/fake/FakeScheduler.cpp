#include "platform/FakeScheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <set>

namespace platform {

namespace {

struct FakeTimer final : Timer {
    void cancel() override { cancelled = true; }
    bool active() const override { return !cancelled && !finished; }
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
};

struct TimerEntry {
    double due;
    quint64 seq;
    double interval; // 0 for one-shot
    std::function<void()> job;
    std::shared_ptr<FakeTimer> handle;
};

} // namespace

struct FakeScheduler::State {
    struct Job {
        std::function<void()> run;
        quint64 queue = 0;  // 0: the main thread
    };

    mutable std::recursive_mutex mutex;
    QDateTime start;
    double elapsed = 0;    // virtual seconds since start
    double wallShift = 0;  // setNow() moves the wall clock only
    quint64 nextSeq = 0;
    quint64 nextQueue = 0;
    std::deque<Job> jobs;
    std::set<quint64> busy;  // serial queues running a job now
    std::vector<TimerEntry> timers;

    // The first job that may run now: a serial queue runs one job at a
    // time, even when threads run pending work side by side.
    bool runOne()
    {
        Job job;
        {
            std::lock_guard lock(mutex);
            const auto it = std::find_if(jobs.begin(), jobs.end(),
                                         [this](const Job& j) { return j.queue == 0 || !busy.count(j.queue); });
            if (it == jobs.end())
                return false;
            job = std::move(*it);
            jobs.erase(it);
            if (job.queue != 0)
                busy.insert(job.queue);
        }
        job.run();
        job.run = nullptr;
        if (job.queue != 0) {
            std::lock_guard lock(mutex);
            busy.erase(job.queue);
        }
        return true;
    }
    void runAll()
    {
        while (runOne()) {
        }
    }
};

namespace {

class FakeQueue final : public SerialQueue {
public:
    FakeQueue(QString name, std::weak_ptr<FakeScheduler::State> state, quint64 id)
        : name_(std::move(name)), state_(std::move(state)), id_(id) {}
    QString name() const override { return name_; }
    void async(std::function<void()> job) override
    {
        if (auto s = state_.lock()) {
            std::lock_guard lock(s->mutex);
            s->jobs.push_back({std::move(job), id_});
        }
    }
    void drain() override
    {
        if (auto s = state_.lock())
            s->runAll();
    }

private:
    QString name_;
    std::weak_ptr<FakeScheduler::State> state_;
    quint64 id_;
};

} // namespace

FakeScheduler::FakeScheduler(QDateTime start) : state_(std::make_shared<State>())
{
    state_->start = start.toUTC();
}

FakeScheduler::~FakeScheduler() = default;

QDateTime FakeScheduler::now() const
{
    std::lock_guard lock(state_->mutex);
    const double s = state_->elapsed + state_->wallShift;
    return state_->start.addMSecs(static_cast<qint64>(std::llround(s * 1000.0)));
}

double FakeScheduler::uptime() const
{
    std::lock_guard lock(state_->mutex);
    return state_->elapsed;
}

void FakeScheduler::onMain(std::function<void()> job)
{
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back({std::move(job), 0});
}

TimerPtr FakeScheduler::after(double seconds, std::function<void()> job)
{
    auto handle = std::make_shared<FakeTimer>();
    std::lock_guard lock(state_->mutex);
    state_->timers.push_back({state_->elapsed + std::max(0.0, seconds), state_->nextSeq++, 0, std::move(job), handle});
    return handle;
}

TimerPtr FakeScheduler::every(double seconds, std::function<void()> job)
{
    auto handle = std::make_shared<FakeTimer>();
    const double interval = std::max(seconds, 1e-6);
    std::lock_guard lock(state_->mutex);
    state_->timers.push_back({state_->elapsed + interval, state_->nextSeq++, interval, std::move(job), handle});
    return handle;
}

QueuePtr FakeScheduler::makeQueue(const QString& name)
{
    std::lock_guard lock(state_->mutex);
    return std::make_shared<FakeQueue>(name, state_, ++state_->nextQueue);
}

void FakeScheduler::runPending()
{
    state_->runAll();
}

void FakeScheduler::advance(double seconds)
{
    double target;
    {
        std::lock_guard lock(state_->mutex);
        target = state_->elapsed + std::max(0.0, seconds);
    }
    for (;;) {
        state_->runAll();
        TimerEntry entry;
        {
            std::lock_guard lock(state_->mutex);
            auto& timers = state_->timers;
            timers.erase(std::remove_if(timers.begin(), timers.end(),
                                        [](const TimerEntry& t) { return t.handle->cancelled.load(); }),
                         timers.end());
            auto it = std::min_element(timers.begin(), timers.end(), [](const TimerEntry& a, const TimerEntry& b) {
                return a.due < b.due || (a.due == b.due && a.seq < b.seq);
            });
            if (it == timers.end() || it->due > target + 1e-9)
                break;
            entry = *it;
            state_->elapsed = std::max(state_->elapsed, entry.due);
            if (entry.interval > 0) {
                it->due += entry.interval;
                it->seq = state_->nextSeq++;
            } else {
                timers.erase(it);
                entry.handle->finished = true;
            }
        }
        if (!entry.handle->cancelled)
            entry.job();
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->elapsed = target;
    }
    state_->runAll();
}

void FakeScheduler::setNow(const QDateTime& now)
{
    std::lock_guard lock(state_->mutex);
    state_->wallShift = state_->start.msecsTo(now.toUTC()) / 1000.0 - state_->elapsed;
}

int FakeScheduler::pendingTimers() const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(std::count_if(state_->timers.begin(), state_->timers.end(),
                                          [](const TimerEntry& t) { return !t.handle->cancelled; }));
}

} // namespace platform
