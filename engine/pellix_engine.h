/*
 * pellix_engine.h: the speech engine library, three plain C calls over
 * whisper.cpp.
 *
 * The program opens libpellix-engine.so at run time (dlopen) and resolves
 * these three names; it never links the library, so it keeps working through
 * whisper-cli when the library is missing.
 *
 *   void *ctx = pellix_engine_load("/path/ggml-small.en.bin");
 *   char out[65536];
 *   int n = pellix_engine_run(ctx, samples, n_samples, prompt, 4, out, sizeof out);
 *   pellix_engine_free(ctx);
 *
 * The library keeps no state, files, threads or allocations of its own: all
 * work is on the context and the buffers the caller passes. It prints
 * nothing (whisper.cpp's log is silenced), reports only through return
 * values and lets no C++ exception out. A context must not be used by two threads at once; the caller
 * serialises every call.
 */
#ifndef PELLIX_ENGINE_H
#define PELLIX_ENGINE_H

#if defined(__GNUC__)
#define PELLIX_ENGINE_API __attribute__((visibility("default")))
#else
#define PELLIX_ENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Loads one whisper.cpp model file (GGML) from an absolute path. Returns the
 * context, or NULL when the file is missing, unreadable, not a model or does
 * not fit in memory. The file's header, vocabulary and tensor records are
 * checked against the whisper model shapes and the file's size before
 * whisper.cpp reads anything (engine/ModelCheck.h); a refused file leaves
 * nothing allocated. */
PELLIX_ENGINE_API void *pellix_engine_load(const char *model_path);

/* Result codes of pellix_engine_run below zero. */
enum {
    PELLIX_ENGINE_BAD_ARGUMENTS = -1, /* out untouched */
    PELLIX_ENGINE_DECODE_FAILED = -2, /* out untouched */
    PELLIX_ENGINE_OUT_TOO_SMALL = -3  /* out holds every whole segment that fit */
};

/* Transcribes n_samples mono 16 kHz float samples (-1.0 to 1.0) as English.
 * prompt may be NULL; an empty prompt counts as none. On success out holds
 * the text of every segment in order, each followed by a line feed, then a
 * NUL, and the result is the number of bytes before that NUL. Arguments are
 * checked in the order ctx, samples, n_samples >= 1, out, out_cap >= 1. */
PELLIX_ENGINE_API int pellix_engine_run(void *ctx, const float *samples, int n_samples,
                                        const char *prompt, int n_threads, char *out, int out_cap);

/* Frees a context from pellix_engine_load; NULL is ignored. */
PELLIX_ENGINE_API void pellix_engine_free(void *ctx);

#ifdef __cplusplus
}
#endif

#endif /* PELLIX_ENGINE_H */
