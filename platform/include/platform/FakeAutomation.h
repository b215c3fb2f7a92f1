// FakeAutomation: the automation service without a bus. Tests call the
// handlers it was started with, as a caller on the bus would.
#pragma once

#include "platform/Automation.h"

namespace platform {

class FakeAutomation final : public AutomationService {
public:
    bool start(Handlers given) override
    {
        handlers = std::move(given);
        started = true;
        return true;
    }

    void stop() override { stopped = true; }

    Handlers handlers;
    bool started = false;
    bool stopped = false;
};

} // namespace platform
