#include "settings_window/HistoryCache.h"

#include "foundation/LocalFormat.h"
#include "platform/Memory.h"
#include "platform/Scheduler.h"

#include <atomic>
#include <mutex>

namespace HistoryCache {

namespace {

std::mutex g_mutex;                       // one build at a time; taken before the history's lock, never after
std::mutex g_publish;                     // guards g_made; held only to copy the pointer
std::shared_ptr<const Sittings> g_made;  // written under both locks
std::mutex g_following;                   // one follow() at a time, taken before g_mutex
std::atomic<bool> g_shown{false};         // what the latest follow() asked for
std::mutex g_listenerLock;
std::function<void()> g_renewed;          // guarded by g_listenerLock

std::shared_ptr<const Sittings> published()
{
    std::lock_guard guard(g_publish);
    return g_made;
}

void publish(std::shared_ptr<const Sittings> made)
{
    std::lock_guard guard(g_publish);
    g_made = std::move(made);
}

void release()
{
    std::lock_guard guard(g_mutex);
    publish(nullptr);
    platform::giveBackMemory();
}

// Runs on a queue of its own, which ends with the job.
void offThread(std::function<void()> job)
{
    platform::QueuePtr queue = platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.history"));
    queue->async([queue, job = std::move(job)] { job(); });
}

// Makes the sittings again while the window is shown and tells the window
// on the main thread when they changed.
void renewShown()
{
    std::lock_guard guard(g_following);
    if (!g_shown)
        return;
    const auto before = published();
    const auto made = current();
    if (made == before)
        return;
    std::function<void()> renewed;
    {
        std::lock_guard guard(g_listenerLock);
        renewed = g_renewed;
    }
    if (renewed)
        platform::Scheduler::shared().onMain(renewed);
}

} // namespace

std::shared_ptr<const Sittings> current()
{
    std::lock_guard guard(g_mutex);
    History::Snapshot snapshot;
    {
        std::lock_guard history(History::lock());
        snapshot = History::snapshot();
    }
    const auto before = published();
    if (before && before->generation == snapshot.generation)
        return before;
    const LocalFormat& format = LocalFormat::current();
    auto made = std::make_shared<Sittings>();
    made->generation = snapshot.generation;
    made->entries = snapshot.entries.size();
    made->sittings = HistoryPlan::sittings(History::groups(snapshot.entries), format,
                                           before ? before->sittings : QList<HistoryPlan::Sitting>());
    made->months = HistoryLabels::monthKeys(snapshot.entries, format);
    made->apps = HistoryPlan::appOptions(made->sittings);
    publish(made);
    return made;
}

std::shared_ptr<const Sittings> latest()
{
    return published();
}

bool fresh(const Sittings& made)
{
    return made.generation == History::generation();
}

bool following()
{
    return g_shown;
}

void renew()
{
    offThread(renewShown);
}

void onRenewed(std::function<void()> renewed)
{
    std::lock_guard guard(g_listenerLock);
    g_renewed = std::move(renewed);
}

void follow(bool shown)
{
    g_shown = shown;
    // A dictation while the window is up is made into sittings at once, off
    // the main thread, so the panel finds them made.
    History::setChangeListener(shown ? std::function<void()>(renew) : std::function<void()>());
    offThread([] {
        std::lock_guard guard(g_following);
        const bool keep = g_shown;
        History::keepEntries(keep);
        if (keep)
            current();
        else
            release();
    });
}

} // namespace HistoryCache
