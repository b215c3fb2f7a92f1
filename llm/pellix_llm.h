/*
 * pellix_llm.h: the language-model library, five plain C calls over
 * llama.cpp for one small instruct model in GGUF.
 *
 * The program opens libpellix-llm-<level>.so at run time (dlopen, local
 * binding), the best x86-64 level this CPU runs, and resolves these names; it
 * never links the library. llama.cpp and its ggml live inside the library
 * with every symbol hidden, so they never meet the speech engine's ggml.
 *
 *   pellix_llm *llm = pellix_llm_load("/path/model.gguf", 4096, 4);
 *   pellix_llm_message talk[] = {
 *       {PELLIX_LLM_SYSTEM, "You tidy dictated lines. ..."},
 *       {PELLIX_LLM_USER, "said"}, {PELLIX_LLM_ASSISTANT, "tidied"},
 *       {PELLIX_LLM_USER, "the line"}};
 *   pellix_llm_prewarm(llm, talk, 3);            // optional, ahead of time
 *   char out[4096];
 *   int n = pellix_llm_generate(llm, talk, 4, NULL, 64, &stop, out, sizeof out);
 *   pellix_llm_free(llm);
 *
 * Every conversation is laid out with the model's own chat template. The
 * library keeps the evaluated state of the last few conversation openings
 * (instructions and examples), so a conversation that begins like an earlier
 * one costs only its own tokens. Sampling is greedy. It reports through
 * return values only; its one print is llama.cpp's grammar parser naming
 * the fault of a broken grammar on standard error. A handle must not be used by two
 * threads at once; the caller serialises every call.
 */
#ifndef PELLIX_LLM_H
#define PELLIX_LLM_H

#if defined(__GNUC__)
#define PELLIX_LLM_API __attribute__((visibility("default")))
#else
#define PELLIX_LLM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pellix_llm pellix_llm;

enum pellix_llm_role { PELLIX_LLM_SYSTEM = 0, PELLIX_LLM_USER = 1, PELLIX_LLM_ASSISTANT = 2 };

typedef struct pellix_llm_message {
    int role;         /* a pellix_llm_role */
    const char *text; /* UTF-8 */
} pellix_llm_message;

/* Result codes below zero. */
enum {
    PELLIX_LLM_BAD_ARGUMENTS = -1,
    PELLIX_LLM_TOO_LONG = -2,      /* the conversation does not fit the context */
    PELLIX_LLM_DECODE_FAILED = -3,
    PELLIX_LLM_STOPPED = -4,       /* *stop became non-zero */
    PELLIX_LLM_OUT_TOO_SMALL = -5, /* out holds what fit */
    PELLIX_LLM_BAD_GRAMMAR = -6
};

/* Loads a GGUF model from an absolute path with a context of n_ctx tokens
 * (shared by the kept openings and the running conversation) and n_threads
 * threads. Returns the handle, or NULL when the file is missing, not a model
 * this library runs, or does not fit in memory. */
PELLIX_LLM_API pellix_llm *pellix_llm_load(const char *model_path, int n_ctx, int n_threads);

/* Evaluates a conversation opening (no answer is asked for) and keeps its
 * state for later conversations that begin with it. Returns 0 or a result
 * code. */
PELLIX_LLM_API int pellix_llm_prewarm(pellix_llm *llm, const pellix_llm_message *messages, int n_messages);

/* Answers a conversation whose last message is the user's. grammar is a GBNF
 * grammar (rule "root") the answer must follow, or NULL. At most max_tokens
 * tokens are generated (none or fewer: the context's room). stop may be NULL;
 * once the int it points to is non-zero (set from any thread) the call ends
 * with PELLIX_LLM_STOPPED as soon as the running step allows. On success out
 * holds the answer and a NUL, and the result is the number of bytes before
 * the NUL. The conversation's opening is kept as by pellix_llm_prewarm. */
PELLIX_LLM_API int pellix_llm_generate(pellix_llm *llm, const pellix_llm_message *messages, int n_messages,
                                       const char *grammar, int max_tokens, const int *stop, char *out,
                                       int out_cap);

/* Sets the threads of the later calls on this handle (at least 1), so the
 * caller can follow the cores that are free at the time. Returns 0 or
 * PELLIX_LLM_BAD_ARGUMENTS. */
PELLIX_LLM_API int pellix_llm_set_threads(pellix_llm *llm, int n_threads);

/* Frees a handle from pellix_llm_load; NULL is ignored. */
PELLIX_LLM_API void pellix_llm_free(pellix_llm *llm);

#ifdef __cplusplus
}
#endif

#endif /* PELLIX_LLM_H */
