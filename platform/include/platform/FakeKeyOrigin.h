// FakeKeyOrigin: a key origin whose synthetic presses a test names by time.
#pragma once

#include "platform/KeyOrigin.h"

#include <QSet>

namespace platform {

class FakeKeyOrigin final : public KeyOrigin {
public:
    bool start() override
    {
        started = true;
        return true;
    }
    void stop() override { started = false; }
    bool synthetic(unsigned long serverTime, unsigned) override { return syntheticTimes.contains(serverTime); }

    bool started = false;
    QSet<unsigned long> syntheticTimes;
};

} // namespace platform
