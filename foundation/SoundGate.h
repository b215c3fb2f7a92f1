// SoundGate: what the program's own sounds leave of the microphone. Times
// are wall-clock seconds since 1970.
//
// Until `until` a sound of ours may be in the microphone: the recorder keeps
// what it captures, since the user may be talking through it, but does not
// take it for speech (no level, no speech start, no cut). Until
// `silentUntil` a spoken line plays: the recorder writes silence, so the
// program's own words never reach a transcript. A line is only said before
// the user's first word of a take (`heard`), so silence never costs the
// user's speech.
//
// The player writes the times on the main thread; the recorder sets `heard`
// on its capture thread. Each is read without a lock.
#pragma once

#include <atomic>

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

private:
    static void raise(std::atomic<double>& gate, double t)
    {
        double current = gate.load();
        while (t > current && !gate.compare_exchange_weak(current, t)) {
        }
    }
};
