// ActiveAppWatch: tells when another application becomes the active one.
//
// Real backend: the root window's _NET_ACTIVE_WINDOW property, watched on an
// X connection of its own whose events are read on the main thread; the
// handler runs when the active window's process changes. Without a window
// manager that keeps the property nothing is reported. Without an X display
// start() is refused.
// Fake: FakeActiveAppWatch, whose activate() a test calls.
//
// Threading: main thread only; the handler runs on the main thread.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class ActiveAppWatch {
public:
    using Handler = std::function<void()>;
    virtual ~ActiveAppWatch() = default;
    virtual bool start(Handler handler) = 0;
    virtual void stop() = 0;
};

std::unique_ptr<ActiveAppWatch> x11ActiveAppWatch();

} // namespace platform
