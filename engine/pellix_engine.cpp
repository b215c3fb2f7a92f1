#include "engine/pellix_engine.h"

#include "engine/EngineOutput.h"
#include "engine/EngineParams.h"
#include "engine/ModelCheck.h"

#include <ggml-backend.h>

#include <climits>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

void quiet(enum ggml_log_level, const char*, void*) {}

// ggml's CPU kernels live in libggml-cpu-<level>.so beside this library, and
// ggml picks the best one this CPU runs. They are looked for in this
// library's own folder only: ggml's default search also tries the working
// directory, and it opens every candidate it finds there.
bool cpuKernelsLoaded()
{
    if (ggml_backend_reg_by_name("CPU") != nullptr)
        return true;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&pellix_engine_load), &self) == 0 || self.dli_fname == nullptr)
        return false;
    char folder[PATH_MAX];
    const char* slash = std::strrchr(self.dli_fname, '/');
    const size_t length = slash == nullptr ? 0 : static_cast<size_t>(slash - self.dli_fname);
    if (slash == nullptr || length + 1 > sizeof folder)
        return false;
    std::memcpy(folder, self.dli_fname, length);
    folder[length] = '\0';
    ggml_backend_load_all_from_path(folder);
    return ggml_backend_reg_by_name("CPU") != nullptr;
}

// whisper.cpp reads the model through this: the bytes the check passed, from
// the one descriptor the check read. A file replaced or cut meanwhile can
// change the weights, never the records, so the load cannot fail after it
// has allocated the weights (whisper.cpp does not free them on a failure).
struct Loading {
    pellix_engine::ModelSource* source;
    const pellix_engine::ModelLayout* layout;
    std::uint64_t offset = 0;
    bool ended = false;
};

size_t readChecked(void* context, void* out, size_t size)
{
    auto* loading = static_cast<Loading*>(context);
    if (loading->ended || !loading->layout->read(*loading->source, loading->offset, out, size)) {
        std::memset(out, 0, size);
        loading->ended = true;
        return size;
    }
    loading->offset += size;
    return size;
}

bool atEnd(void* context) { return static_cast<Loading*>(context)->ended; }

void keepOpen(void*) {}

} // namespace

extern "C" {

void* pellix_engine_load(const char* model_path)
{
    whisper_log_set(quiet, nullptr);
    if (model_path == nullptr || !cpuKernelsLoaded())
        return nullptr;
    const int fd = open(model_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* context = nullptr;
    try {
        pellix_engine::FileSource source(fd);
        pellix_engine::ModelLayout layout;
        if (pellix_engine::checkModel(source, &layout).empty()) {
            Loading loading{&source, &layout};
            whisper_model_loader loader{&loading, readChecked, atEnd, keepOpen};
            context = whisper_init_with_params(&loader, pellix_engine::contextParams());
        }
    } catch (...) {
        context = nullptr;  // out of memory: not a model this computer can hold
    }
    close(fd);
    return context;
}

int pellix_engine_run(void* ctx, const float* samples, int n_samples, const char* prompt,
                      int n_threads, char* out, int out_cap)
{
    if (ctx == nullptr || samples == nullptr || n_samples < 1 || out == nullptr || out_cap < 1)
        return PELLIX_ENGINE_BAD_ARGUMENTS;

    // whisper.cpp throws (a missing token, no memory); none of that may
    // unwind into a C caller.
    try {
        const whisper_full_params params = pellix_engine::fullParams(n_threads, prompt);
        auto* context = static_cast<whisper_context*>(ctx);
        if (whisper_full(context, params, samples, n_samples) != 0)
            return PELLIX_ENGINE_DECODE_FAILED;

        pellix_engine::EngineOutput output(out, out_cap);
        const int segments = whisper_full_n_segments(context);
        for (int i = 0; i < segments; ++i) {
            if (!output.append(whisper_full_get_segment_text(context, i)))
                return PELLIX_ENGINE_OUT_TOO_SMALL;
        }
        return output.written();
    } catch (...) {
        return PELLIX_ENGINE_DECODE_FAILED;
    }
}

void pellix_engine_free(void* ctx)
{
    if (ctx != nullptr)
        whisper_free(static_cast<whisper_context*>(ctx));
}

} // extern "C"
