// Prints what the desktop says to this process, for tests that start it in
// an environment of their own:
// "microphone=<0|1> accessibility=<0|1> dark=<0|1|-> contrast=<0|1|->".
//
// "DesktopProbe watch <ms>" runs the permissions watch on a real event loop
// for that long instead, printing "microphone=<0|1> accessibility=<0|1>" at
// start and at every change, then "start-ms=<n> longest-stall-ms=<n>": how
// long start() took, and the longest time the main thread then went without
// turning its loop. Neither counts time the thread was ready to run but
// waited for a core: on a busy machine that is the scheduler's, not a wait
// on a peer.
#include "foundation/Permissions.h"
#include "platform/Appearance.h"
#include "platform/Grants.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <fstream>

namespace {

char word(const std::optional<bool>& value)
{
    return value ? (*value ? '1' : '0') : '-';
}

// How long this thread has waited for a core so far, in milliseconds; 0
// where the kernel does not tell.
qint64 waitedForACoreMs()
{
    std::ifstream stats("/proc/thread-self/schedstat");
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (!(stats >> ran >> waited))
        return 0;
    return qint64(waited / 1000000);
}

// Wall-clock time with the time spent waiting for a core taken out.
class OwnClock {
public:
    void start()
    {
        wall_.start();
        waited_ = waitedForACoreMs();
    }
    qint64 restart()
    {
        const qint64 waited = waitedForACoreMs();
        const qint64 elapsed = wall_.restart() - (waited - waited_);
        waited_ = waited;
        return std::max<qint64>(elapsed, 0);
    }
    qint64 elapsed() const { return std::max<qint64>(wall_.elapsed() - (waitedForACoreMs() - waited_), 0); }

private:
    QElapsedTimer wall_;
    qint64 waited_ = 0;
};

int watch(QCoreApplication& app, int ms)
{
    Permissions permissions;
    permissions.onChange = [](Permissions::State state) {
        std::printf("microphone=%d accessibility=%d\n", int(state.microphone), int(state.accessibility));
        std::fflush(stdout);
    };
    OwnClock sinceTurn;
    qint64 longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.restart());
    });
    OwnClock starting;
    starting.start();
    permissions.start();
    const qint64 startMs = starting.elapsed();
    sinceTurn.start();
    heartbeat.start();
    QTimer::singleShot(ms, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("start-ms=%lld longest-stall-ms=%lld\n", static_cast<long long>(startMs),
                static_cast<long long>(longest));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "watch") == 0)
        return watch(app, QByteArray(argv[2]).toInt());
    platform::Grants& grants = platform::Grants::shared();
    const platform::DesktopLook look = platform::readDesktopLook();
    std::printf("microphone=%d accessibility=%d dark=%c contrast=%c\n", int(grants.microphoneAuthorised()),
                int(grants.accessibilityTrusted()), word(look.dark), word(look.highContrast));
    return 0;
}
