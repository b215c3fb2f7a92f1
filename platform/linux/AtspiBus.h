// AtspiBus: the accessibility bus, spoken to from one thread of its own.
//
// Every question about another application's text field is a round trip to
// that application over the accessibility bus, and an application can be
// slow, busy or hung. So nothing else in the program speaks to the bus: one
// thread ("pellix.atspi") owns a private connection to it and asks there,
// each call with a time limit, and the rest of the program hands that thread
// jobs (ask) and waits for the answer a few tens of milliseconds at most.
//
// The connection is read by that thread only, and only for the replies it
// waits for and the focus announcements it takes off the queue itself
// between jobs: no handler ever runs inside a call, so nothing re-enters the
// connection (libatspi does, and deadlocks beside GTK programs, which is why
// it is not used).
//
// A job whose caller gave up before it started is skipped. One that already
// runs finishes, its answer is dropped, and what it learned (the focused
// element of an application) stays known for the next question. While the
// thread still works on a job nobody waits for, a short question does not
// wait at all.
//
// A question may be given up; an action on another program (an edit, a
// selection change, a focus grab) may not: act() either drops the job before
// it started, so it never runs, or waits for the end of the job it started
// and gives its real outcome. An edit left unanswered waits for its program
// to answer again (kSettleMs at most), since it may still be carried out.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::atspi {

class Link;

// One accessible object: the bus name of its application and its path.
struct Ref {
    std::string bus;
    std::string path;
    bool operator==(const Ref&) const = default;
    bool empty() const { return bus.empty() || path.empty(); }
};

// How long the main thread waits for an answer.
inline constexpr int kAnswerMs = 50;
// How long a worker thread waits for one: a slow program gets seconds.
inline constexpr int kPatientMs = 4000;
// How long the bus thread waits for an application's reply to one call; an
// application that lets it pass is left alone for a while (HeldPrograms).
inline constexpr int kCallMs = 800;
// How long an application held as hung has to answer when it is asked again
// before a read that decides where words go: one just woken answers the
// questions queued while it slept first, and on a busy machine that takes
// longer than one call.
inline constexpr int kAskAgainMs = 2000;
// An edit whose application let kCallMs pass is not given up: the
// application may still do it when it wakes. The action waits this long for
// it to answer again and tells what the field then holds.
inline constexpr int kSettleMs = 10000;

class Bus {
public:
    // The process's bus thread, started on first use and kept until exit.
    static Bus& shared();

    // Runs job on the bus thread and waits at most waitMs for its answer;
    // fallback when none came in time. On the bus thread itself the job runs
    // at once.
    template <typename T>
    T ask(int waitMs, T fallback, std::function<T(Link&)> job)
    {
        return run<T>(waitMs, std::move(fallback), std::move(job), false);
    }

    // Runs an action on the bus thread: when it has not started within
    // startMs it is dropped and never runs (fallback); once started, the
    // caller waits for its end (each call is bounded by kCallMs, the wait
    // for an unanswered edit's program by kSettleMs) and gets what it
    // really did.
    template <typename T>
    T act(int startMs, T fallback, std::function<T(Link&)> job)
    {
        return run<T>(startMs, std::move(fallback), std::move(job), true);
    }

    // Runs job on the bus thread; nobody waits for it.
    void post(std::function<void(Link&)> job);

    bool onBusThread() const;

    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

private:
    template <typename T>
    struct Answer {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<T> value;
    };
    struct Job;
    using Ticket = std::shared_ptr<Job>;

    template <typename T>
    T run(int waitMs, T fallback, std::function<T(Link&)> job, bool toTheEnd)
    {
        if (onBusThread())
            return job(link());
        // Only a short question skips a thread busy with abandoned work; a
        // patient one or an action queues behind it.
        if (!toTheEnd && waitMs <= kAnswerMs && stalled())
            return fallback;
        auto answer = std::make_shared<Answer<T>>();
        const Ticket ticket = enqueue([answer, job = std::move(job)](Link& link) {
            T value = job(link);
            std::lock_guard lock(answer->mutex);
            answer->value = std::move(value);
            answer->cv.notify_all();
        });
        std::unique_lock lock(answer->mutex);
        if (answer->cv.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return answer->value.has_value(); }))
            return std::move(*answer->value);
        lock.unlock();
        if (giveUp(ticket, !toTheEnd))
            return fallback;
        lock.lock();
        answer->cv.wait(lock, [&] { return answer->value.has_value(); });
        return std::move(*answer->value);
    }

    Bus();
    Link& link();
    Ticket enqueue(std::function<void(Link&)> run);
    // The caller stops waiting: a job not started yet is dropped (true). A
    // started one is marked abandoned when abandon is set; false tells the
    // caller to wait for its end instead.
    bool giveUp(const Ticket& ticket, bool abandon);
    // The thread still works on a job whose caller gave up.
    bool stalled() const;
    void loop();

    struct State;
    State* state_;
};

} // namespace platform::atspi
