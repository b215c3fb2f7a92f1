// LineOrder: lines land in the order they were said, however long each one
// takes to be read or polished. Each line takes a turn when it is heard; the
// work that lands it waits until every earlier turn is settled.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class LineOrder {
public:
    using Turn = std::uint64_t;

    Turn take() { return next_++; }
    // Runs work (which may be empty) once every earlier turn has been settled.
    void settle(Turn turn, std::function<void()> work);
    // Whether every turn taken has been settled.
    bool idle() const { return settled_ == next_; }
    // Calls hook once every turn taken so far and since is settled (at once
    // when that holds already).
    void whenIdle(std::function<void()> hook);

private:
    Turn next_ = 0;
    Turn settled_ = 0; // the first turn not yet run
    std::map<Turn, std::function<void()>> waiting_;
    std::vector<std::function<void()>> idleHooks_;
};
