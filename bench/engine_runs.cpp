// One process's worth of engine runs, for bench/threads: loads a model
// through an engine folder's libpellix-engine.so, optionally warms it up on
// one second of silence as the program does after a load, then runs the same
// WAV file several times with one thread count.
//
//   build/bench/engine_runs ENGINE_DIR MODEL WAV THREADS RUNS [warm-up]
//
// Prints one line of figures in milliseconds: the load, the warm-up (0 when
// not asked for), the first run and the median of the later runs. The CPUs
// this process may use are printed too, so a run under taskset shows them.
// Exits 2 when something needed is missing or a run fails.
#include "audio/Engine.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

namespace {

using LoadFn = void* (*)(const char*);
using FreeFn = void (*)(void*);
using RunFn = int (*)(void*, const float*, int, const char*, int, char*, int);

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s ENGINE_DIR MODEL WAV THREADS RUNS [warm-up]\n", argv[0]);
        return 2;
    }
    const QByteArray library = QByteArray(argv[1]) + "/libpellix-engine.so";
    const int threads = std::atoi(argv[4]);
    const int runs = std::max(2, std::atoi(argv[5]));
    const bool warmUp = argc > 6 && QByteArray(argv[6]) == "warm-up";

    void* handle = dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot open %s: %s\n", library.constData(), dlerror());
        return 2;
    }
    auto load = reinterpret_cast<LoadFn>(dlsym(handle, "pellix_engine_load"));
    auto free = reinterpret_cast<FreeFn>(dlsym(handle, "pellix_engine_free"));
    auto run = reinterpret_cast<RunFn>(dlsym(handle, "pellix_engine_run"));
    const auto samples = Engine::samples(QString::fromLocal8Bit(argv[3]));
    if (load == nullptr || free == nullptr || run == nullptr || !samples || samples->empty()) {
        std::fprintf(stderr, "missing engine entry points or unreadable WAV\n");
        return 2;
    }

    std::vector<char> out(65536);
    auto once = [&](const std::vector<float>& audio, void* ctx) {
        const auto start = std::chrono::steady_clock::now();
        const int code = run(ctx, audio.data(), int(audio.size()), "", threads, out.data(), int(out.size()));
        return code < 0 ? -1.0 : msSince(start);
    };

    auto start = std::chrono::steady_clock::now();
    void* ctx = load(argv[2]);
    const double loadMs = msSince(start);
    if (ctx == nullptr) {
        std::fprintf(stderr, "the model did not load\n");
        return 2;
    }
    double warmUpMs = 0;
    if (warmUp)
        warmUpMs = once(std::vector<float>(16000, 0.0f), ctx);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(once(*samples, ctx));
    free(ctx);
    if (warmUpMs < 0 || std::any_of(times.begin(), times.end(), [](double t) { return t < 0; })) {
        std::fprintf(stderr, "a run failed\n");
        return 2;
    }

    const double first = times.front();
    std::vector<double> later(times.begin() + 1, times.end());
    std::sort(later.begin(), later.end());
    const size_t n = later.size();
    const double median = n % 2 ? later[n / 2] : (later[n / 2 - 1] + later[n / 2]) / 2;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::printf("cpus=%d threads=%d load=%.0f warmup=%.0f first=%.0f later=%.0f\n", usable, threads, loadMs,
                warmUpMs, first, median);
    // Straight out, as the program does once the library has run: no
    // teardown of the engine's worker threads under a running exit.
    std::fflush(nullptr);
    _exit(0);
}
