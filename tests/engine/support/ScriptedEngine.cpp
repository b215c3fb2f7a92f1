// A stand-in for libpellix-engine.so with the same three C functions, for
// tests of whole takes without real speech-model weights.
//
// Environment, read at every call:
//   PELLIX_ENGINE_SCRIPT  a file whose lines are the segments every run
//                         gives; a first line "#code N" makes runs return N.
//                         A first line "#each" makes the Nth run give the
//                         Nth line after it (nothing once they run out),
//                         counted in the file "<script>.count"; runs on
//                         pure silence give nothing
//                         then and are not counted.
//                         Missing: runs give no segments.
//   PELLIX_ENGINE_CALLS   a file that gets one line per call:
//                         "load <path>", "run <samples> <threads> <prompt>",
//                         "silence <samples> <threads> <prompt>" for a run on
//                         samples that are all zero, "free <path>".
//   PELLIX_ENGINE_THREADS a file that gets the calling thread's id, one
//                         line per call.
//   PELLIX_ENGINE_GATE    a file; while it exists and holds the call's name
//                         ("load", "run" or "silence"), that call waits.
// A model loads when its file begins with the GGML magic or "SCRIPTED".
#include "engine/EngineOutput.h"
#include "engine/pellix_engine.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Context {
    std::string path;
};

void note(const std::string& line)
{
    if (const char* threads = std::getenv("PELLIX_ENGINE_THREADS"); threads != nullptr && *threads != '\0')
        std::ofstream(threads, std::ios::app) << gettid() << '\n';
    const char* calls = std::getenv("PELLIX_ENGINE_CALLS");
    if (calls == nullptr || *calls == '\0')
        return;
    std::ofstream(calls, std::ios::app) << line << '\n';
}

bool looksLikeModel(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    return in.gcount() >= 4 && (std::memcmp(head, "lmgg", 4) == 0 || std::memcmp(head, "SCRIPTED", 8) == 0);
}

// Holds the caller while the gate file names its call, as a slow load or run would.
void waitAtGate(const std::string& call)
{
    const char* gate = std::getenv("PELLIX_ENGINE_GATE");
    if (gate == nullptr || *gate == '\0')
        return;
    for (;;) {
        std::ifstream in(gate);
        std::string held;
        if (!(in >> held) || held != call)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

extern "C" {

void* pellix_engine_load(const char* model_path)
{
    note(std::string("load ") + (model_path ? model_path : ""));
    waitAtGate("load");
    if (model_path == nullptr || !looksLikeModel(model_path))
        return nullptr;
    return new Context{model_path};
}

int pellix_engine_run(void* ctx, const float* samples, int n_samples,
                                                             const char* prompt, int n_threads, char* out,
                                                             int out_cap)
{
    if (ctx == nullptr || samples == nullptr || n_samples < 1 || out == nullptr || out_cap < 1)
        return PELLIX_ENGINE_BAD_ARGUMENTS;
    const bool silent = std::all_of(samples, samples + n_samples, [](float s) { return s == 0.0f; });
    note((silent ? "silence " : "run ") + std::to_string(n_samples) + " " + std::to_string(n_threads) + " "
         + (prompt ? prompt : ""));
    waitAtGate(silent ? "silence" : "run");

    std::vector<std::string> lines;
    if (const char* script = std::getenv("PELLIX_ENGINE_SCRIPT"); script != nullptr && *script != '\0') {
        std::ifstream in(script, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    if (!lines.empty() && lines.front().rfind("#code ", 0) == 0)
        return std::atoi(lines.front().c_str() + 6);
    if (!lines.empty() && lines.front() == "#each" && silent)
        lines.clear();
    else if (!lines.empty() && lines.front() == "#each") {
        const std::string counter = std::string(std::getenv("PELLIX_ENGINE_SCRIPT")) + ".count";
        std::size_t done = 0;
        std::ifstream(counter) >> done;
        std::ofstream(counter, std::ios::trunc) << done + 1;
        if (done + 1 < lines.size())
            lines = {lines[done + 1]};
        else
            lines.clear();
    }

    pellix_engine::EngineOutput output(out, out_cap);
    for (const auto& line : lines) {
        if (!output.append(line.c_str()))
            return PELLIX_ENGINE_OUT_TOO_SMALL;
    }
    return output.written();
}

void pellix_engine_free(void* ctx)
{
    if (ctx == nullptr)
        return;
    auto* context = static_cast<Context*>(ctx);
    note("free " + context->path);
    delete context;
}

} // extern "C"
