#include "settings_window/HistoryCache.h"

#include "foundation/LocalFormat.h"
#include "foundation/Meter.h"
#include "platform/Memory.h"
#include "platform/Scheduler.h"

#include <atomic>
#include <mutex>

namespace HistoryCache {

namespace {

std::mutex g_build;                // one build at a time; taken before the history's lock, never after
std::mutex g_publish;              // guards g_made; held only to copy or replace the pointer
Made g_made;
std::mutex g_following;            // one follow() at a time, taken before g_build
std::atomic<bool> g_shown{false};  // what the latest follow() asked for
std::atomic<int> g_pending{0};

Made published()
{
    std::lock_guard guard(g_publish);
    return g_made;
}

// A build that read an older state than the one published (a clear came
// in meanwhile) is dropped.
// The sittings replaced are let go after the lock: freeing a full
// history's takes a while, and latest() must not wait for it.
Made publish(Made made)
{
    Made replaced;
    std::lock_guard guard(g_publish);
    if (!made || !g_made || made->generation >= g_made->generation) {
        replaced = std::move(g_made);
        g_made = std::move(made);
    }
    return g_made;
}

void release()
{
    std::lock_guard build(g_build);
    publish(nullptr);
    platform::giveBackMemory();
}

// Counts the work from now until the last copy of the token goes, run or
// dropped with a scheduler.
std::shared_ptr<void> counted()
{
    ++g_pending;
    return std::shared_ptr<void>(nullptr, [](void*) { --g_pending; });
}

// Runs on a queue of its own, which ends with the job.
void offThread(std::function<void()> job)
{
    platform::QueuePtr queue = platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.history"));
    queue->async([queue, job = std::move(job)] { job(); });
}

} // namespace

Made current()
{
    std::lock_guard guard(g_build);
    History::Snapshot snapshot;
    {
        std::lock_guard history(History::lock());
        snapshot = History::snapshot();
    }
    const Made before = published();
    // A missing file is read afresh each time: nothing to make again.
    if (before && (before->generation == snapshot.generation || (before->entries == 0 && snapshot.entries.isEmpty())))
        return before;
    const LocalFormat& format = LocalFormat::current();
    auto made = std::make_shared<Sittings>();
    made->generation = snapshot.generation;
    made->entries = snapshot.entries.size();
    made->sittings = HistoryPlan::sittings(History::groups(snapshot.entries), format,
                                           before ? before->sittings : QList<HistoryPlan::Sitting>());
    made->months = HistoryLabels::monthKeys(snapshot.entries, format);
    made->apps = HistoryPlan::appOptions(made->sittings);
    return publish(std::move(made));
}

Made latest()
{
    return published();
}

void renew(std::function<void(Made)> made)
{
    offThread([made = std::move(made), token = counted()]() mutable {
        Made now = g_shown ? current() : latest();
        platform::Scheduler::shared().onMain(
            [made = std::move(made), now = std::move(now), token = std::move(token)] { made(now); });
    });
}

void plan(Made made, HistoryPlan::State state, QDateTime now, std::function<void(HistoryPlan::Plan)> done)
{
    offThread([made = std::move(made), state = std::move(state), now = std::move(now), done = std::move(done),
               token = counted()]() mutable {
        Meter::Totals meter;
        {
            std::lock_guard guard(Meter::lock());
            meter = Meter::load();
        }
        HistoryPlan::Plan planned = HistoryPlan::plan(made->sittings, state, meter, now, LocalFormat::current());
        platform::Scheduler::shared().onMain(
            [done = std::move(done), planned = std::move(planned), token = std::move(token)] { done(planned); });
    });
}

void letGo(Made made)
{
    if (!made)
        return;
    offThread([made = std::move(made), token = counted()]() mutable { made.reset(); });
}

Made cleared()
{
    auto empty = std::make_shared<Sittings>();
    empty->generation = History::generation();
    return publish(std::move(empty));
}

void follow(bool shown)
{
    g_shown = shown;
    offThread([token = counted()] {
        std::lock_guard guard(g_following);
        const bool keep = g_shown;
        History::keepEntries(keep);
        if (keep)
            current();
        else
            release();
    });
}

int pending()
{
    return g_pending;
}

} // namespace HistoryCache
