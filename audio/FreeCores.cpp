#include "audio/FreeCores.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace FreeCores {

namespace {

// A window shorter than this has too few ticks to tell; one older than this
// says more about the past than about the coming run.
constexpr double kShortestWindow = 0.04;
constexpr double kLongestWindow = 5.0;
constexpr auto kSample = std::chrono::milliseconds(50);
constexpr auto kWatchPeriod = std::chrono::seconds(1);

// The newest reading and the one before it: a reading taken by a Watch just
// before now() is too recent to measure from, the one before it is not.
std::mutex g_lock;
std::optional<Reading> g_last;     // guarded by g_lock
std::optional<Reading> g_earlier;  // guarded by g_lock
std::atomic<int> g_claimed{0};
std::atomic<int> g_waited{0};
std::atomic<int> g_kept{0};

void keep(const Reading& reading)
{
    std::lock_guard lock(g_lock);
    if (g_last && g_last->at >= reading.at)
        return;
    g_earlier = std::move(g_last);
    g_last = reading;
    ++g_kept;
}

// The newest kept reading old enough to measure from at `at` and young
// enough to say something about the coming run.
std::optional<Reading> baseFor(double at)
{
    std::lock_guard lock(g_lock);
    for (const std::optional<Reading>* kept : {&g_last, &g_earlier}) {
        if (!*kept)
            continue;
        const double age = at - (*kept)->at;
        if (age >= kShortestWindow && age <= kLongestWindow)
            return *kept;
    }
    return std::nullopt;
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ownTicks()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return seconds * double(sysconf(_SC_CLK_TCK));
}

} // namespace

std::vector<std::optional<CpuTicks>> parse(const QByteArray& procStat)
{
    std::vector<std::optional<CpuTicks>> cpus;
    for (const QByteArray& line : procStat.split('\n')) {
        // "cpuN user nice system idle iowait irq softirq steal guest guest_nice";
        // the guest times are already counted in user and nice.
        if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const int cpu = fields[0].mid(3).toInt(&ok);
        if (!ok || cpu < 0 || cpu >= CPU_SETSIZE || fields.size() < 5)
            continue;
        CpuTicks ticks;
        for (int i = 1; i < std::min<qsizetype>(fields.size(), 9); ++i) {
            const unsigned long long value = fields[i].toULongLong(&ok);
            if (!ok)
                break;
            ticks.total += value;
            if (i == 4 || i == 5)
                ticks.idle += value;
        }
        if (!ok)
            continue;
        if (cpus.size() <= size_t(cpu))
            cpus.resize(size_t(cpu) + 1);
        cpus[size_t(cpu)] = ticks;
    }
    return cpus;
}

std::optional<Reading> read()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    Reading reading;
    reading.at = monotonicSeconds();
    reading.ownTicks = ownTicks();
    reading.cpus = parse(file.readAll());
    if (reading.cpus.empty())
        return std::nullopt;
    return reading;
}

std::optional<double> between(const Reading& before, const Reading& after, const std::vector<int>& usable)
{
    unsigned long long idle = 0;
    unsigned long long total = 0;
    int counted = 0;
    for (const int cpu : usable) {
        const size_t i = size_t(cpu);
        if (i >= before.cpus.size() || i >= after.cpus.size() || !before.cpus[i] || !after.cpus[i])
            continue;
        const CpuTicks& a = *before.cpus[i];
        const CpuTicks& b = *after.cpus[i];
        if (b.total < a.total || b.idle < a.idle)
            continue;  // a CPU that went offline and came back
        idle += b.idle - a.idle;
        total += b.total - a.total;
        ++counted;
    }
    if (counted == 0 || total == 0)
        return std::nullopt;
    const double own = std::max(0.0, after.ownTicks - before.ownTicks);
    const double share = std::min(1.0, (double(idle) + own) / double(total));
    return share * counted;
}

std::vector<int> usableCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
        }
    }
    if (cpus.empty()) {
        for (long cpu = 0; cpu < std::max<long>(sysconf(_SC_NPROCESSORS_ONLN), 1); ++cpu)
            cpus.push_back(int(cpu));
    }
    return cpus;
}

double now()
{
    const std::vector<int> usable = usableCpus();
    const auto measured = [&]() -> double {
        std::optional<Reading> after = read();
        if (!after)
            return double(usable.size());
        std::optional<Reading> before = baseFor(after->at);
        if (!before) {
            ++g_waited;
            before = after;
            std::this_thread::sleep_for(kSample);
            after = read();
            if (!after)
                return double(usable.size());
        }
        keep(*after);
        return between(*before, *after, usable).value_or(double(usable.size()));
    };
    return std::max(0.0, measured() - g_claimed.load());
}

struct Watch::Thread {
    std::mutex lock;
    std::condition_variable wake;
    bool ending = false;  // guarded by lock
    std::thread thread;
};

Watch::Watch()
    : thread_(std::make_unique<Thread>())
{
    thread_->thread = std::thread([t = thread_.get()] {
        std::unique_lock lock(t->lock);
        while (!t->ending) {
            lock.unlock();
            if (const auto reading = read())
                keep(*reading);
            lock.lock();
            t->wake.wait_for(lock, kWatchPeriod, [t] { return t->ending; });
        }
    });
}

Watch::~Watch()
{
    {
        std::lock_guard lock(thread_->lock);
        thread_->ending = true;
    }
    thread_->wake.notify_all();
    thread_->thread.join();
}

Claim::Claim(int cores)
    : cores_(std::max(cores, 0))
{
    g_claimed += cores_;
}

Claim::~Claim() { g_claimed -= cores_; }

int claimed() { return g_claimed.load(); }

int readingsKept() { return g_kept.load(); }

int samplesWaitedFor() { return g_waited.load(); }

void forgetForTesting()
{
    std::lock_guard lock(g_lock);
    g_last.reset();
    g_earlier.reset();
}

} // namespace FreeCores
