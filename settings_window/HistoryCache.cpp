#include "settings_window/HistoryCache.h"

#include "foundation/LocalFormat.h"
#include "platform/Scheduler.h"

#include <atomic>
#include <mutex>

namespace HistoryCache {

namespace {

std::mutex g_mutex;                       // taken before the history's lock, never after
std::shared_ptr<const Sittings> g_made;  // guarded by g_mutex
std::mutex g_following;                   // one follow() at a time, taken before g_mutex
std::atomic<bool> g_shown{false};         // what the latest follow() asked for

void release()
{
    std::lock_guard guard(g_mutex);
    g_made.reset();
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
    if (g_made && g_made->generation == snapshot.generation)
        return g_made;
    const LocalFormat& format = LocalFormat::current();
    auto made = std::make_shared<Sittings>();
    made->generation = snapshot.generation;
    made->entries = snapshot.entries.size();
    made->sittings = HistoryPlan::sittings(History::groups(snapshot.entries), format,
                                           g_made ? g_made->sittings : QList<HistoryPlan::Sitting>());
    made->months = HistoryLabels::monthKeys(snapshot.entries, format);
    made->apps = HistoryPlan::appOptions(made->sittings);
    g_made = std::move(made);
    return g_made;
}

void follow(bool shown)
{
    g_shown = shown;
    // The job holds the last reference to its queue, which then ends with it.
    platform::QueuePtr queue = platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.history"));
    queue->async([queue] {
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
