// pellix: the dictation program.
#include "audio/Engine.h"
#include "foundation/Permissions.h"
#include "foundation/Platform.h"
#include "platform/MainLoopWatch.h"
#include "platform/Scheduler.h"
#include "session/App.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// How long a quit asked for by a signal may take before the process ends
// regardless: whatever holds it up, the user's "stop" is honoured.
constexpr unsigned kQuitBoundSeconds = 3;

void onQuitBound(int)
{
    ::_exit(128 + SIGTERM);
}

void onSignal(int)
{
    const char byte = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
    ::alarm(kQuitBoundSeconds);
}

// SIGINT and SIGTERM end the event loop cleanly instead of killing the process
// in the middle of a write.
void installQuitSignals(QCoreApplication& app)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        while (::read(g_signalPipe[0], &byte, 1) > 0) {
        }
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction bound = {};
    bound.sa_handler = onQuitBound;
    sigemptyset(&bound.sa_mask);
    sigaction(SIGALRM, &bound, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellix"));
    QApplication::setApplicationVersion(QStringLiteral(PELLIX_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    installQuitSignals(qt);
    platform::MainLoopWatch::start([](const QString& line) { Permissions::log(QStringLiteral("watchdog: ") + line); });
    // Once the engine library has been used the process ends right at exit,
    // keeping its status.
    Engine::enableExitGuard();

    App::Options options;
    options.arguments = QApplication::arguments();
    App app(Platform::make(), platform::Scheduler::shared(), std::move(options));
    app.start();
    return qt.exec();
}
