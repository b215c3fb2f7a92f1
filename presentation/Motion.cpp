#include "presentation/Motion.h"

#include "platform/Appearance.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace Motion {

namespace {
// -1: not overridden; 0, 1: the test's answer.
std::atomic<int> overridden{-1};
} // namespace

bool reduced()
{
    if (const int value = overridden.load(); value >= 0)
        return value == 1;
    // The desktop's setting is asked once, off the main thread (the settings
    // portal may be slow to start); motion runs in full until it answers.
    static std::atomic<bool> fromDesktop{false};
    static std::once_flag asked;
    std::call_once(asked, [] {
        // The job holds the last reference to its queue, which then ends with it.
        platform::QueuePtr queue = platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.motion"));
        queue->async([queue] { fromDesktop = platform::readReduceMotion().value_or(false); });
    });
    return fromDesktop.load();
}

platform::TimerPtr frames(std::function<void(double dt)> step)
{
    platform::Scheduler& scheduler = platform::Scheduler::shared();
    auto last = std::make_shared<double>(scheduler.uptime());
    return scheduler.every(1.0 / 30, [last, step = std::move(step)] {
        const double now = platform::Scheduler::shared().uptime();
        const double dt = std::min(now - *last, 0.1);
        *last = now;
        step(dt);
    });
}

void setReducedForTesting(std::optional<bool> value)
{
    overridden = value ? int(*value) : -1;
}

} // namespace Motion
