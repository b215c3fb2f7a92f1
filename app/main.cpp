// pellix: the dictation program.
#include "audio/Engine.h"
#include "foundation/Permissions.h"
#include "foundation/Platform.h"
#include "platform/MainLoopWatch.h"
#include "platform/Memory.h"
#include "platform/Scheduler.h"
#include "presentation/kit/Kit.h"
#include "session/App.h"

#include <QApplication>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double kQuitSeconds = 2.5;

int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_ending{false};

void onSignal(int)
{
    const char byte = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

// Quitting is bounded: whatever work is still running when the time is up
// (a run in the engine library cannot be interrupted) ends with the
// process. Children end with it too: they are tied to this process.
void endWithin(double seconds, int status)
{
    if (g_ending.exchange(true))
        return;
    std::thread([seconds, status] {
        std::this_thread::sleep_for(std::chrono::milliseconds(qint64(seconds * 1000)));
        _exit(status);
    }).detach();
}

// SIGINT and SIGTERM end the event loop, and the process within a bounded
// time even when the main thread is busy. A thread of its own waits for them,
// so the bound holds whatever the main thread is doing.
void installQuitSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    std::thread([] {
        char byte;
        while (::read(g_signalPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        endWithin(kQuitSeconds, 0);
        platform::Scheduler::shared().onMain(&App::quit);
    }).detach();
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    platform::keepLargeBlocksApart();
    QApplication qt(argc, argv);
    // The kit's accessible interfaces, before any window can be read.
    Kit::installAccessibility();
    QApplication::setApplicationName(QStringLiteral("Pellix"));
    QApplication::setApplicationVersion(QStringLiteral(PELLIX_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    installQuitSignals();
    platform::MainLoopWatch::start([](const QString& line) { Permissions::log(QStringLiteral("watchdog: ") + line); });
    // Once the engine library has been used the process ends right at exit,
    // keeping its status.
    Engine::enableExitGuard();

    App::Options options;
    options.arguments = QApplication::arguments();
    // The tour runs without the tray item and the shortcut: nothing else
    // could end the process, so it ends once its last window has closed.
    if (options.arguments.contains(QStringLiteral("--tour")))
        QApplication::setQuitOnLastWindowClosed(true);
    App app(Platform::make(), platform::Scheduler::shared(), std::move(options));
    app.start();
    const int status = qt.exec();
    endWithin(kQuitSeconds, status);
    app.shutdown();
    return status;
}
