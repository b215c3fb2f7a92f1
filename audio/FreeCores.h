// FreeCores: how many of the CPUs this process may use are free now, so the
// engines size their threads by the cores they will really get rather than
// by the cores that exist.
//
// A core counts as free for the time it was idle, and for the time this
// process itself used it (those are ours whatever we choose). The window is
// the time since an earlier reading when that was recent, so a session's
// segments pay nothing for it; otherwise a short sample is taken. A Watch
// keeps a recent reading while the microphone records, so the run after the
// stop never waits for one.
#pragma once

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace FreeCores {

// Idle (idle and I/O wait) and total ticks of each CPU, indexed by CPU
// number, from the text of /proc/stat; a CPU without a line is absent.
struct CpuTicks {
    unsigned long long idle = 0;
    unsigned long long total = 0;
};
std::vector<std::optional<CpuTicks>> parse(const QByteArray& procStat);

// One look at the machine: the CPUs' ticks, this process's own CPU time in
// ticks and the moment it was taken (monotonic, seconds).
struct Reading {
    std::vector<std::optional<CpuTicks>> cpus;
    double ownTicks = 0;
    double at = 0;
};
std::optional<Reading> read();

// Free cores among `usable` (CPU numbers) between two readings, from 0 up to
// their count; nothing when the readings say nothing (no ticks passed).
std::optional<double> between(const Reading& before, const Reading& after, const std::vector<int>& usable);

// The CPUs this process may run on (its affinity mask).
std::vector<int> usableCpus();

// Free cores among the usable ones now, less those that this process's
// engines hold at the moment (Claim). Any thread; takes up to 60 ms when
// there was no reading in the last few seconds. Falls back to every usable
// core when the system's counters cannot be read.
double now();

// Reads the machine in the background every second for as long as it
// lives, so that now() finds a recent reading to measure from.
class Watch {
public:
    Watch();
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

// Holds `cores` cores for one of this process's engines while it computes,
// so another engine starting meanwhile (the speech engine during a polish)
// does not count them as free: this process's own time counts as free.
class Claim {
public:
    explicit Claim(int cores);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

private:
    int cores_;
};

// The cores claimed now.
int claimed();

// How many readings were kept, how many times now() had to wait for a fresh
// sample, and forgetting every reading kept (tests).
int readingsKept();
int samplesWaitedFor();
void forgetForTesting();

} // namespace FreeCores
