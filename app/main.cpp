// pellix: the dictation program.
#include "audio/Engine.h"
#include "foundation/Platform.h"
#include "platform/Scheduler.h"
#include "session/App.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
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
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellix"));
    QApplication::setApplicationVersion(QStringLiteral(PELLIX_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    installQuitSignals(qt);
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
    return qt.exec();
}
