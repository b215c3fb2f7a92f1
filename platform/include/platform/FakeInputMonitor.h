// FakeInputMonitor: an input monitor a test drives with press().
#pragma once

#include "platform/InputMonitor.h"

namespace platform {

class FakeInputMonitor final : public InputMonitor {
public:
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
    void press(InputPress kind)
    {
        if (handler_) {
            auto handler = handler_;
            handler(kind);
        }
    }

    bool refuse = false;

private:
    Handler handler_;
};

} // namespace platform
