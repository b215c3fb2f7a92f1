// A planted ggml CPU kernel library (libggml-cpu-decoy.so): opening it leaves
// a mark at $PELLIX_DECOY_MARK, and it claims to be the best kernels there are.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leaveMark()
{
    if (const char* path = std::getenv("PELLIX_DECOY_MARK")) {
        if (FILE* f = std::fopen(path, "w"))
            std::fclose(f);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int ggml_backend_score()
{
    return 1 << 20;
}
