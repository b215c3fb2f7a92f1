// ReopenChannel: how a second launch reaches the copy already running for
// this user. Launching the program again (from the applications menu, say)
// is how a desktop without a tray reaches it, so the running copy listens on
// a local socket in the runtime folder and the copy that gives way asks it
// to come forward before it leaves.
//
// Private to the user: the runtime folder is the user's own (0700), the
// socket is made readable and writable by its owner only, and a caller whose
// peer credentials name another user is hung up on unread. The only thing
// a caller can say is "come forward"; anything else is ignored.
//
// The running copy never waits on a caller: the socket is read as bytes
// arrive, on the main thread's event loop, and a caller that sends nothing
// is dropped after a second. The asking copy waits a bounded time (it is on
// its way out).
//
// Real one: QLocalServer and QLocalSocket; there is no fake, since the
// socket works the same in tests (each test has a runtime folder of its own).
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace platform {

class ReopenChannel {
public:
    virtual ~ReopenChannel() = default;

    // Starts listening at path, replacing a socket a crashed copy left there
    // (call it only while holding the instance lock). onReopen runs on the
    // main thread for every caller that asked. Null when the socket cannot
    // be made; the program then runs without it.
    static std::unique_ptr<ReopenChannel> listen(const QString& path, std::function<void()> onReopen);

    // Asks the copy listening at path to come forward; waits at most
    // timeoutMs. True when the request was handed over.
    static bool askToReopen(const QString& path, int timeoutMs = 1000);
};

} // namespace platform
