#include "AtspiBus.h"

#include "AtspiLink.h"

#include <atomic>
#include <deque>
#include <thread>

#include <pthread.h>

namespace platform::atspi {

namespace {

// While focus is followed, announcements are taken in at least this often
// even when no job comes.
constexpr auto kFollowTick = std::chrono::milliseconds(25);

enum JobState : int { queued, running, done, droppedUnstarted };

} // namespace

struct Bus::Job {
    std::function<void(Link&)> run;
    std::atomic<int> state{queued};
};

struct Bus::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Ticket> queue;
    std::thread::id threadId;
    // The job running now, when its caller stopped waiting for it.
    std::atomic<bool> runningAbandoned{false};
    Ticket current;
    Link link;
};

Bus& Bus::shared()
{
    // Made on first use and never destroyed: its thread serves the whole run
    // and may be inside a call when the process exits.
    static Bus* bus = new Bus;
    return *bus;
}

Bus::Bus()
    : state_(new State)
{
    std::thread thread([this] { loop(); });
    state_->threadId = thread.get_id();
    pthread_setname_np(thread.native_handle(), "pellix.atspi");
    thread.detach();
}

Link& Bus::link()
{
    return state_->link;
}

bool Bus::onBusThread() const
{
    return std::this_thread::get_id() == state_->threadId;
}

Bus::Ticket Bus::enqueue(std::function<void(Link&)> run)
{
    auto job = std::make_shared<Job>();
    job->run = std::move(run);
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(job);
    }
    state_->wake.notify_one();
    return job;
}

void Bus::post(std::function<void(Link&)> job)
{
    if (onBusThread()) {
        job(link());
        return;
    }
    enqueue(std::move(job));
}

bool Bus::giveUp(const Ticket& ticket, bool abandon)
{
    int expected = queued;
    if (ticket->state.compare_exchange_strong(expected, droppedUnstarted))
        return true;
    if (!abandon)
        return false;
    std::lock_guard lock(state_->mutex);
    if (state_->current == ticket)
        state_->runningAbandoned = true;
    return true;
}

bool Bus::stalled() const
{
    return state_->runningAbandoned.load();
}

void Bus::loop()
{
    State& s = *state_;
    for (;;) {
        Ticket job;
        {
            std::unique_lock lock(s.mutex);
            if (s.link.following())
                s.wake.wait_for(lock, kFollowTick, [&] { return !s.queue.empty(); });
            else
                s.wake.wait(lock, [&] { return !s.queue.empty(); });
            if (!s.queue.empty()) {
                job = std::move(s.queue.front());
                s.queue.pop_front();
                s.current = job;
            }
        }
        if (job) {
            int expected = queued;
            if (job->state.compare_exchange_strong(expected, running)) {
                job->run(s.link);
                job->state = done;
            }
            std::lock_guard lock(s.mutex);
            s.current.reset();
            s.runningAbandoned = false;
        }
        s.link.takeAnnouncements();
    }
}

} // namespace platform::atspi
