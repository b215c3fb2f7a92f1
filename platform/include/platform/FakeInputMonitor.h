// FakeInputMonitor: an input monitor a test drives with press().
#pragma once

#include "platform/InputMonitor.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace platform {

class FakeInputMonitor final : public InputMonitor {
public:
    FakeInputMonitor() { live().insert(this); }
    ~FakeInputMonitor() override { live().erase(this); }
    FakeInputMonitor(const FakeInputMonitor&) = delete;
    FakeInputMonitor& operator=(const FakeInputMonitor&) = delete;

    bool start(Handler handler) override
    {
        if (refuse)
            return false;
        handler_ = std::move(handler);
        return true;
    }
    void stop() override { handler_ = nullptr; }
    bool started() const { return bool(handler_); }
    // A press by the user (our own synthetic presses never reach a monitor).
    // The real monitor goes on reading its connection after the handler
    // returns, so this one touches itself then too: a monitor freed by its
    // own handler ends the test here instead of reading freed memory.
    void press(InputPress kind)
    {
        if (!handler_)
            return;
        auto handler = handler_;
        handler(kind);
        if (!live().count(this)) {
            std::fprintf(stderr, "FakeInputMonitor: freed inside its own handler\n");
            std::abort();
        }
        ++presses_;
    }

    bool refuse = false;

private:
    static std::set<const FakeInputMonitor*>& live()
    {
        static std::set<const FakeInputMonitor*> monitors;
        return monitors;
    }
    Handler handler_;
    int presses_ = 0;
};

} // namespace platform
