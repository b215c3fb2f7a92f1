#include "audio/FreeCores.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <atomic>
#include <chrono>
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

std::mutex g_lock;
std::optional<Reading> g_last;  // guarded by g_lock
std::atomic<int> g_claimed{0};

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
        std::optional<Reading> before;
        {
            std::lock_guard lock(g_lock);
            before = g_last;
        }
        std::optional<Reading> after = read();
        if (!after)
            return double(usable.size());
        const double age = before ? after->at - before->at : -1;
        if (!before || age < kShortestWindow || age > kLongestWindow) {
            before = after;
            std::this_thread::sleep_for(kSample);
            after = read();
            if (!after)
                return double(usable.size());
        }
        {
            std::lock_guard lock(g_lock);
            if (!g_last || g_last->at < after->at)
                g_last = after;
        }
        return between(*before, *after, usable).value_or(double(usable.size()));
    };
    return std::max(0.0, measured() - g_claimed.load());
}

Claim::Claim(int cores)
    : cores_(std::max(cores, 0))
{
    g_claimed += cores_;
}

Claim::~Claim() { g_claimed -= cores_; }

int claimed() { return g_claimed.load(); }

} // namespace FreeCores
