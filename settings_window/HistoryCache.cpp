#include "settings_window/HistoryCache.h"

#include "foundation/LocalFormat.h"
#include "platform/Scheduler.h"

#include <mutex>

namespace HistoryCache {

namespace {

std::mutex g_mutex;                       // taken before the history's lock, never after
std::shared_ptr<const Sittings> g_made;  // guarded by g_mutex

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

void warm()
{
    // The job holds the last reference to its queue, which then ends with it.
    platform::QueuePtr queue = platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.history"));
    queue->async([queue] { current(); });
}

void release()
{
    std::lock_guard guard(g_mutex);
    g_made.reset();
}

} // namespace HistoryCache
