#include "session/LineOrder.h"

#include <utility>

void LineOrder::settle(Turn turn, std::function<void()> work)
{
    waiting_[turn] = std::move(work);
    for (auto next = waiting_.find(settled_); next != waiting_.end(); next = waiting_.find(settled_)) {
        const std::function<void()> run = std::move(next->second);
        waiting_.erase(next);
        ++settled_;
        if (run)
            run();
    }
    if (idle())
        for (const auto& hook : std::exchange(idleHooks_, {}))
            hook();
}

void LineOrder::whenIdle(std::function<void()> hook)
{
    if (idle())
        hook();
    else
        idleHooks_.push_back(std::move(hook));
}
