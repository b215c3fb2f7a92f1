#include "platform/MainLoopWatch.h"

#include <QFile>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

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

// The last turn of the main loop: the time (ms, low 32 bits) and how long
// the main thread had waited for a processor by then (ms, low 32 bits), in
// one word so the watch never reads one without the other.
std::atomic<quint64> g_stamp{0};
pthread_t g_main;
pid_t g_mainTid = 0;
// The main thread's stack ends here (it grows down from it).
quintptr g_stackTop = 0;

// Filled by the main thread inside the signal handler.
void* g_frames[kMaxFrames];
std::atomic<int> g_frameCount{-1};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// How long (ms) the main thread has waited, ready to run, for a processor
// that other work held: the second field of its schedstat. 0 where the
// kernel does not tell; the watch then counts in wall time alone. Each
// thread reads through a descriptor of its own.
qint64 waitedForProcessorMs(int& fd)
{
    if (fd == -2)
        fd = ::open(QStringLiteral("/proc/self/task/%1/schedstat").arg(g_mainTid).toLocal8Bit().constData(),
                    O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[96];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (std::sscanf(text, "%llu %llu", &ran, &waited) != 2)
        return 0;
    return qint64(waited / 1000000);
}

struct Turn {
    quint32 at = 0;
    quint32 waited = 0;
};

quint64 packed(const Turn& turn)
{
    return quint64(turn.at) << 32 | turn.waited;
}

Turn unpacked(quint64 word)
{
    return {quint32(word >> 32), quint32(word)};
}

Turn turnNow(int& fd)
{
    return {quint32(nowMs()), quint32(waitedForProcessorMs(fd))};
}

// How long the main thread has not turned since `since`, left out the time
// it was ready to turn but waited for a processor: a machine too busy to
// run it is no stall of its own.
qint64 heldFor(const Turn& since, const Turn& now)
{
    const quint32 wall = now.at - since.at;
    const quint32 waited = now.waited - since.waited;
    return qint64(wall) - qint64(std::min(waited, wall));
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

// Frame names, innermost first, without the standard library's plumbing.
QStringList namesOf(void* const* frames, int count)
{
    if (count <= 0)
        return {};
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList names;
    for (int i = 0; i < count && names.size() < kNamedFrames; ++i) {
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

// A file of the main thread's own under /proc/self/task.
QByteArray mainThreadFile(const char* name)
{
    QFile file(QStringLiteral("/proc/self/task/%1/%2").arg(g_mainTid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A debugger holds the main thread: a stall is its pause, and a signal
// would stop it once more.
bool traced()
{
    const QByteArray status = mainThreadFile("status");
    const int at = status.indexOf("TracerPid:");
    if (at < 0)
        return false;
    const int end = status.indexOf('\n', at);
    return status.mid(at + 10, end - at - 10).trimmed().toLongLong() != 0;
}

// Where the main thread waits in the kernel: its stack and instruction
// pointers; none while it runs.
struct Wait {
    quintptr sp = 0;
    quintptr pc = 0;
};
std::optional<Wait> waitOf()
{
    // "running", or the call's number and six arguments, then sp and pc.
    const QList<QByteArray> fields = mainThreadFile("syscall").trimmed().split(' ');
    if (fields.size() < 3 || fields[0] == "running" || fields[0] == "-1")
        return std::nullopt;
    bool spOk = false;
    bool pcOk = false;
    Wait wait{quintptr(fields[fields.size() - 2].toULongLong(&spOk, 0)), quintptr(fields.last().toULongLong(&pcOk, 0))};
    if (!spOk || !pcOk)
        return std::nullopt;
    return wait;
}

struct Code {
    quintptr start;
    quintptr end;
};

// The executable segments of the program and its libraries.
std::vector<Code> codeSegments()
{
    std::vector<Code> out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* segments = static_cast<std::vector<Code>*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& header = info->dlpi_phdr[i];
                if (header.p_type == PT_LOAD && (header.p_flags & PF_X)) {
                    const quintptr start = info->dlpi_addr + header.p_vaddr;
                    segments->push_back({start, start + header.p_memsz});
                }
            }
            return 0;
        },
        &out);
    return out;
}

// A return address: inside code, right after a call instruction.
bool afterCall(quintptr address, const std::vector<Code>& code)
{
#if defined(__x86_64__)
    for (const Code& segment : code) {
        if (address < segment.start + 8 || address >= segment.end)
            continue;
        const auto* at = reinterpret_cast<const unsigned char*>(address);
        const auto indirect = [&](int back) { return at[-back] == 0xff && (at[-back + 1] & 0x38) == 0x10; };
        return at[-5] == 0xe8 || indirect(2) || indirect(3) || indirect(6) || indirect(7);
    }
#else
    Q_UNUSED(address);
    Q_UNUSED(code);
#endif
    return false;
}

// One word of the main thread's stack. Its frames hold the sanitizer's
// guard zones, which are only read here, never trusted.
__attribute__((no_sanitize_address)) quintptr stackWord(quintptr at)
{
    return *reinterpret_cast<const volatile quintptr*>(at);
}

// The frames of a main thread that waits in the kernel, read from its stack
// while it waits: the instruction it waits at, then the words on its stack
// that are return addresses. Nothing is sent to the thread, so its wait is
// left whole.
QStringList waitingStack(const Wait& wait)
{
    constexpr quintptr kScanBytes = 256 * 1024;
    if (!g_stackTop || wait.sp == 0 || wait.sp >= g_stackTop || wait.sp % sizeof(quintptr))
        return {};
    const std::vector<Code> code = codeSegments();
    std::vector<void*> frames{reinterpret_cast<void*>(wait.pc)};
    const quintptr end = std::min(g_stackTop, wait.sp + kScanBytes);
    for (quintptr at = wait.sp; at + sizeof(quintptr) <= end && frames.size() < std::size_t(kMaxFrames);
         at += sizeof(quintptr)) {
        const quintptr word = stackWord(at);
        if (afterCall(word, code))
            frames.push_back(reinterpret_cast<void*>(word));
    }
    return namesOf(frames.data(), int(frames.size()));
}

// The frames of a main thread that runs: it hands them over from a signal
// handler. Only sent while it runs, so no wait of its is cut short.
QStringList runningStack()
{
    g_frameCount.store(-1);
    if (pthread_kill(g_main, stackSignal()) != 0)
        return {};
    const auto until = Clock::now() + kStackWait;
    while (g_frameCount.load() < 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int count = g_frameCount.load();
    // The handler and the kernel's return trampoline come first.
    if (count <= 2)
        return {};
    return namesOf(g_frames + 2, count - 2);
}

// The main thread's frames, innermost first; none under a debugger.
QStringList mainThreadStack()
{
    if (traced())
        return {};
    if (const auto wait = waitOf())
        return waitingStack(*wait);
    return runningStack();
}

void watch(const MainLoopWatch::Report& report, qint64 limitMs)
{
    bool stalled = false;
    Turn since;
    int fd = -2;
    for (;;) {
        std::this_thread::sleep_for(kLook);
        const Turn stamp = unpacked(g_stamp.load());
        const qint64 age = heldFor(stamp, turnNow(fd));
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
                       .arg(double(heldFor(since, stamp)) / 1000.0, 0, 'f', 1));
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
    g_mainTid = gettid();
    pthread_attr_t attributes;
    if (pthread_getattr_np(g_main, &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0)
            g_stackTop = reinterpret_cast<quintptr>(low) + size;
        pthread_attr_destroy(&attributes);
    }
    // Loads the unwinder now, while allocating is still safe.
    void* warm[2];
    backtrace(warm, 2);
    struct sigaction action = {};
    action.sa_handler = onStackSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(stackSignal(), &action, nullptr);

    static int fd = -2; // the main thread's own
    g_stamp = packed(turnNow(fd));
    auto* timer = new QTimer; // lives as long as the process
    QObject::connect(timer, &QTimer::timeout, [] { g_stamp = packed(turnNow(fd)); });
    timer->start(kStamp);
    std::thread thread(watch, std::move(report), qint64(limitSeconds * 1000));
    pthread_setname_np(thread.native_handle(), "pellix.watch");
    thread.detach();
}

} // namespace platform
