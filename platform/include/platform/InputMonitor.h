// InputMonitor: a global monitor of mouse and key presses anywhere on the
// desktop, seen but never taken away from the window they go to.
//
// Real backend: XInput2 raw events (XI_RawButtonPress, XI_RawKeyPress) on
// the root window of a connection of its own, read on the main thread.
// Presses whose source device is an XTEST device are synthetic: this
// program's own keys (Keys.h) go out through them, so they are not reported.
// Nor are presses in this program's own windows: a key while one of them has
// the focus, a click while the pointer is over one of them.
// A monitor made to watch for Escape looks at no other key: it reports
// Escape as escapeDown and never reports keyDown.
// Button 1 is the left button, button 3 the right one; other buttons (the
// middle button, wheel steps) are not reported. Without an X display or
// XInput 2 start() is refused.
// Fake: FakeInputMonitor, whose press() a test calls.
//
// The handler may stop or destroy the monitor that called it.
//
// Threading: main thread only; the handler runs on the main thread.
#pragma once

#include <functional>
#include <memory>

namespace platform {

enum class InputPress { leftMouseDown, rightMouseDown, keyDown, escapeDown };

class InputMonitor {
public:
    using Handler = std::function<void(InputPress)>;
    virtual ~InputMonitor() = default;
    // Starts reporting presses; false when the desktop cannot be watched.
    virtual bool start(Handler handler) = 0;
    virtual void stop() = 0;
};

enum class WatchedKeys { any, escapeOnly };
std::unique_ptr<InputMonitor> xinputMonitor(WatchedKeys keys = WatchedKeys::any);

} // namespace platform
