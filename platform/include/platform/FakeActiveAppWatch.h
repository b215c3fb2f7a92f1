// FakeActiveAppWatch: an activation watch a test drives with activate().
#pragma once

#include "platform/ActiveAppWatch.h"

namespace platform {

class FakeActiveAppWatch final : public ActiveAppWatch {
public:
    bool start(Handler handler) override
    {
        handler_ = std::move(handler);
        return true;
    }
    void stop() override { handler_ = nullptr; }
    // Another application became active (nothing when not started).
    void activate()
    {
        if (handler_) {
            auto handler = handler_;
            handler();
        }
    }

private:
    Handler handler_;
};

} // namespace platform
