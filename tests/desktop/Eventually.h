// Waits, with the event loop running, until a condition holds.
#pragma once

#include <QTest>

#include <functional>

namespace testing_desktop {

// The bound is generous, for a machine with every core busy; a condition
// that holds ends the wait at once.
inline bool eventually(const std::function<bool()>& condition, int ms = 30000)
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
auto appear(Find find, int ms = 30000) -> decltype(find())
{
    decltype(find()) found = nullptr;
    eventually([&] { return (found = find()) != nullptr; }, ms);
    return found;
}

} // namespace testing_desktop
