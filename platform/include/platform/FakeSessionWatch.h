// FakeSessionWatch: a session watch a test drives with report().
#pragma once

#include "platform/SessionWatch.h"

namespace platform {

class FakeSessionWatch final : public SessionWatch {
public:
    void start(Handler handler) override { handler_ = std::move(handler); }
    void stop() override { handler_ = nullptr; }
    bool started() const { return bool(handler_); }
    // Delivers an event as the desktop would (nothing when not started).
    void report(SessionEvent event)
    {
        if (handler_) {
            auto handler = handler_;
            handler(event);
        }
    }

private:
    Handler handler_;
};

} // namespace platform
