// Waits, with the event loop running, until a condition holds.
#pragma once

#include <QTest>

#include <functional>

namespace testing_desktop {

inline bool eventually(const std::function<bool()>& condition, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 25) {
        if (condition())
            return true;
        QTest::qWait(25);
    }
    return condition();
}

} // namespace testing_desktop
