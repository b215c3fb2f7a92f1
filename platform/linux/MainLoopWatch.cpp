#include "platform/MainLoopWatch.h"

#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStamp = std::chrono::milliseconds(200);
constexpr auto kLook = std::chrono::milliseconds(200);
// How long the watch waits for the main thread to hand over its stack.
constexpr auto kStackWait = std::chrono::milliseconds(200);
constexpr int kMaxFrames = 64;
// Frames named in a report.
constexpr int kNamedFrames = 8;

std::atomic<qint64> g_stamp{0};
pthread_t g_main;

// Filled by the main thread inside the signal handler.
void* g_frames[kMaxFrames];
std::atomic<int> g_frameCount{-1};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

int stackSignal()
{
    return SIGRTMIN + 3;
}

void onStackSignal(int)
{
    // backtrace() was called once at start, so it allocates nothing here.
    g_frameCount.store(backtrace(g_frames, kMaxFrames));
}

// "App::menuFacts" from "/path/pellix(_ZN3App9menuFactsEv+0x42) [0x...]";
// "(libatspi.so.0)" where the library exports no name for the frame.
QString frameName(const char* symbol)
{
    const QString line = QString::fromLocal8Bit(symbol);
    const int open = line.indexOf(QLatin1Char('('));
    const int plus = line.indexOf(QLatin1Char('+'), open);
    const QString library = line.left(open).section(QLatin1Char('/'), -1);
    if (open < 0 || plus <= open + 1)
        return QStringLiteral("(") + library + QLatin1Char(')');
    const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = -1;
    char* demangled = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    QString name = status == 0 && demangled ? QString::fromLocal8Bit(demangled) : QString::fromLocal8Bit(mangled);
    std::free(demangled);
    // The parameter list says little and can be very long.
    int depth = 0;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'<')
            ++depth;
        else if (c == u'>')
            --depth;
        else if (c == u'(' && depth == 0 && i > 0) {
            name.truncate(i);
            break;
        }
    }
    if (!library.startsWith(QLatin1String("pellix")))
        name += QStringLiteral(" (") + library + QLatin1Char(')');
    return name;
}

// The main thread's frames, innermost first, without the signal's own and
// without the standard library's plumbing.
QStringList mainThreadStack()
{
    g_frameCount.store(-1);
    if (pthread_kill(g_main, stackSignal()) != 0)
        return {};
    const auto until = Clock::now() + kStackWait;
    while (g_frameCount.load() < 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int count = g_frameCount.load();
    if (count <= 2)
        return {};
    char** symbols = backtrace_symbols(g_frames, count);
    if (!symbols)
        return {};
    QStringList names;
    // The handler and the kernel's return trampoline come first.
    for (int i = 2; i < count && names.size() < kNamedFrames; ++i) {
        const QString name = frameName(symbols[i]);
        if (name.startsWith(QLatin1String("std::")) || name.startsWith(QLatin1String("void std::"))
            || name.startsWith(QLatin1String("(")))
            continue;
        if (names.isEmpty() || names.last() != name)
            names << name;
    }
    std::free(symbols);
    return names;
}

void watch(const MainLoopWatch::Report& report, qint64 limitMs)
{
    bool stalled = false;
    qint64 since = 0;
    for (;;) {
        std::this_thread::sleep_for(kLook);
        const qint64 stamp = g_stamp.load();
        const qint64 age = nowMs() - stamp;
        if (!stalled && age >= limitMs) {
            stalled = true;
            since = stamp;
            const QStringList stack = mainThreadStack();
            report(QStringLiteral("the main thread has not turned for %1 s, in %2")
                       .arg(double(age) / 1000.0, 0, 'f', 1)
                       .arg(stack.isEmpty() ? QStringLiteral("unknown work") : stack.join(QStringLiteral(" ← "))));
        } else if (stalled && age < limitMs) {
            stalled = false;
            report(QStringLiteral("the main thread turns again after %1 s")
                       .arg(double(stamp - since) / 1000.0, 0, 'f', 1));
        }
    }
}

} // namespace

void MainLoopWatch::start(Report report, double limitSeconds)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    g_main = pthread_self();
    // Loads the unwinder now, while allocating is still safe.
    void* warm[2];
    backtrace(warm, 2);
    struct sigaction action = {};
    action.sa_handler = onStackSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(stackSignal(), &action, nullptr);

    g_stamp = nowMs();
    auto* timer = new QTimer; // lives as long as the process
    QObject::connect(timer, &QTimer::timeout, [] { g_stamp = nowMs(); });
    timer->start(kStamp);
    std::thread thread(watch, std::move(report), qint64(limitSeconds * 1000));
    pthread_setname_np(thread.native_handle(), "pellix.watch");
    thread.detach();
}

} // namespace platform
