// HeldPrograms: programs that let a question over the accessibility bus go
// unanswered, left alone for a while, so that each later question does not
// wait out its whole time limit again. A program that answers again is asked
// again: before a read that decides what becomes of a line, a held program
// is asked once more, and one that answers is read as any other from then on.
//
// Key: what names a program to its owner (its bus name, its process). Times
// are seconds on a clock that never goes back. One owner at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <map>

namespace platform {

template <typename Key>
class HeldPrograms {
public:
    // How long a program that let a question pass is left alone.
    static constexpr double kHoldSeconds = 3.0;

    void letPass(const Key& who, double now)
    {
        if (until_.size() > kMostRemembered)
            until_.clear();
        until_[who] = now + kHoldSeconds;
    }
    void answered(const Key& who) { until_.erase(who); }
    bool held(const Key& who, double now)
    {
        const auto it = until_.find(who);
        if (it == until_.end())
            return false;
        if (now < it->second)
            return true;
        until_.erase(it);
        return false;
    }
    // Whether the program may be read now: one not held may; a held one is
    // asked once more (answers: whether it answered, within a bound of its
    // own), and may once it did. One still silent is held again.
    bool askAgain(const Key& who, double now, const std::function<bool()>& answers)
    {
        if (!held(who, now))
            return true;
        if (answers()) {
            answered(who);
            return true;
        }
        letPass(who, now);
        return false;
    }

private:
    static constexpr std::size_t kMostRemembered = 512;
    std::map<Key, double> until_;
};

} // namespace platform
