// Waits, with the event loop running, until a condition holds.
#pragma once

#include <QTest>

#include <functional>

#include "support/TestSupport.h"

namespace testing_desktop {

// The bound is for a hang; a condition that holds ends the wait at once.
inline bool eventually(const std::function<bool()>& condition, int ms = testing_support::kHangMs)
{
    for (int waited = 0; waited < ms; waited += 25) {
        if (condition())
            return true;
        QTest::qWait(25);
    }
    return condition();
}

// Waits, with the event loop running, until `find` gives a view (a page
// shows the views it was built with one turn of the loop later); that view,
// or null.
template <typename Find>
auto appear(Find find, int ms = testing_support::kHangMs) -> decltype(find())
{
    decltype(find()) found = nullptr;
    eventually([&] { return (found = find()) != nullptr; }, ms);
    return found;
}

} // namespace testing_desktop
