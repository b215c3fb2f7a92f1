// SoundGate: what the program's own sounds leave of the microphone. Times
// are wall-clock seconds since 1970.
//
// Until `until` a sound of ours may be in the microphone: the recorder keeps
// what it captures, since the user may be talking through it, but does not
// take it for speech (no level, no speech start, no cut) unless it is louder
// than our echo can be (`loudness`, what played). Until
// `silentUntil` a spoken line plays: the recorder writes silence, so the
// program's own words never reach a transcript. A line starts only before
// the user's first word of a take (`heard`). Should the user talk while it
// plays, the recorder hears more than the line's echo can be: the line
// stops (hushLines) and the recorder keeps what it hears, so a line never
// costs the user's speech.
//
// The player writes the times on the main thread; the recorder sets `heard`
// on its capture thread. Each is read without a lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

struct SoundGate {
    static std::atomic<double> until;
    static std::atomic<double> silentUntil;
    // The user has spoken in the take that runs now.
    static std::atomic<bool> heard;

    // Keeps the gate closed until at least t (a later sound never shortens
    // it); with silent, writing silence meanwhile.
    static void closeUntil(double t, bool silent = false)
    {
        raise(until, t);
        if (silent)
            raise(silentUntil, t);
    }
    static bool ours(double now) { return now < until.load(std::memory_order_relaxed); }
    static bool silenced(double now) { return now < silentUntil.load(std::memory_order_relaxed); }

    // A sound or line of ours from `from` to `to`, and its loudness (the
    // loudest RMS of its file).
    struct Played {
        double from = 0;
        double to = 0;
        float loudness = 0;
    };
    // What plays and played a moment ago, as the player tells it (main thread).
    static void setPlayed(std::vector<Played> played)
    {
        std::lock_guard guard(playedLock_);
        played_ = std::move(played);
    }
    // The most our echo can be in the microphone between from and to: the
    // loudness of all that played at once at any moment of that stretch (a
    // sound cut off by the next one never adds to it). Any thread.
    static float loudness(double from, double to)
    {
        // Times are kept to the millisecond: a sound that ended as the
        // stretch began, or starts as it ends, is not in it.
        constexpr double kMs = 0.001;
        std::lock_guard guard(playedLock_);
        const auto atOnce = [](double t) {
            float sum = 0;
            for (const Played& p : played_)
                if (p.from <= t && p.to > t)
                    sum += p.loudness;
            return sum;
        };
        // What plays at once only grows where a sound starts.
        float most = atOnce(from + kMs);
        for (const Played& p : played_)
            if (p.from > from + kMs && p.from < to - kMs)
                most = std::max(most, atOnce(p.from));
        return most;
    }

    // Stops every spoken line: the user talks over it. Main thread; the
    // player sets what it calls (nothing is called before it has).
    static std::atomic<void (*)()> hush;
    static void hushLines()
    {
        if (void (*h)() = hush.load())
            h();
    }

private:
    static void raise(std::atomic<double>& gate, double t)
    {
        double current = gate.load();
        while (t > current && !gate.compare_exchange_weak(current, t)) {
        }
    }
    static std::mutex playedLock_;
    static std::vector<Played> played_;
};
