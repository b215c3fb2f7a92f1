#include "presentation/Motion.h"

#include "platform/Appearance.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace Motion {

namespace {
// -1: not overridden; 0, 1: the test's answer.
std::atomic<int> overridden{-1};
} // namespace

bool reduced()
{
    if (const int value = overridden.load(); value >= 0)
        return value == 1;
    static const bool fromDesktop = platform::readReduceMotion().value_or(false);
    return fromDesktop;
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
