// MainLoopWatch: notices when the main thread's event loop stops turning.
//
// Everything the user sees and presses is served by the main thread, so a
// main thread that waits on anything (a hung application, a D-Bus peer, the
// audio server) freezes the shortcut, the pill and every window. The watch
// makes such a stall visible: a timer on the main thread stamps the time
// several times a second, and a thread of its own checks the stamp. When the
// loop has not turned for `limit` (not counting the time the main thread was
// ready to run but waited for a processor: a machine busy with other work
// slows the program, it does not freeze it), it takes the main thread's stack and
// reports one line naming the stalled work (the innermost frames of our own
// code and the library call they wait in); when the loop turns again it
// reports the recovery with the stall's length. One stall, two lines.
//
// Watching changes nothing in what is watched: a main thread that waits in
// the kernel has its stack read where it lies (no signal, so no wait is cut
// short); only one that runs is asked for its stack by a signal; and under a
// debugger nothing is sent, so a pause at a breakpoint stays a pause.
//
// Threading: start() on the main thread, once; report runs on the watch's
// own thread and must be safe there.
#pragma once

#include <QString>

#include <functional>

namespace platform {

class MainLoopWatch {
public:
    using Report = std::function<void(const QString& line)>;
    static void start(Report report, double limitSeconds = 1.0);
};

} // namespace platform
