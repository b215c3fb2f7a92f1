// The language-model library: llama.cpp behind the four calls of
// pellix_llm.h. Sequence 0 of the context holds the running conversation;
// sequences 1..kKept hold the evaluated openings kept for later
// conversations, which the running one borrows by copying their cells
// (a unified cache shares cells between sequences, so a copy costs nothing).
#include "llm/pellix_llm.h"

#include "llama.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kKept = 3;
constexpr int kBatch = 512;

void quiet(enum lm_ggml_log_level, const char*, void*) {}

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(quiet, nullptr);
        llama_backend_init();
    });
}

struct Opening {
    std::vector<llama_token> tokens; // empty: the slot is free
    uint64_t used = 0;
};

} // namespace

struct pellix_llm {
    llama_model* model = nullptr;
    llama_context* ctx = nullptr;
    const llama_vocab* vocab = nullptr;
    std::string chatTemplate;
    Opening kept[kKept];
    uint64_t clock = 0;
    const int* stop = nullptr;
};

namespace {

bool stopped(const pellix_llm* llm) { return llm->stop && __atomic_load_n(llm->stop, __ATOMIC_RELAXED) != 0; }

bool abortCheck(void* data) { return stopped(static_cast<const pellix_llm*>(data)); }

const char* roleName(int role)
{
    switch (role) {
    case PELLIX_LLM_SYSTEM: return "system";
    case PELLIX_LLM_USER: return "user";
    case PELLIX_LLM_ASSISTANT: return "assistant";
    default: return nullptr;
    }
}

bool validMessages(const pellix_llm_message* messages, int n)
{
    if (!messages || n < 0)
        return false;
    for (int i = 0; i < n; ++i)
        if (!messages[i].text || !roleName(messages[i].role))
            return false;
    return true;
}

bool format(const pellix_llm* llm, const pellix_llm_message* messages, int n, bool addAssistant, std::string& out)
{
    std::vector<llama_chat_message> chat;
    chat.reserve(n);
    size_t length = 0;
    for (int i = 0; i < n; ++i) {
        chat.push_back({roleName(messages[i].role), messages[i].text});
        length += std::strlen(messages[i].text);
    }
    out.assign(length * 2 + 256, '\0');
    int32_t needed = llama_chat_apply_template(llm->chatTemplate.c_str(), chat.data(), chat.size(), addAssistant,
                                               out.data(), static_cast<int32_t>(out.size()));
    if (needed < 0)
        return false;
    if (static_cast<size_t>(needed) > out.size()) {
        out.assign(needed, '\0');
        needed = llama_chat_apply_template(llm->chatTemplate.c_str(), chat.data(), chat.size(), addAssistant,
                                           out.data(), static_cast<int32_t>(out.size()));
        if (needed < 0)
            return false;
    }
    out.resize(needed);
    return true;
}

bool tokenize(const pellix_llm* llm, const std::string& text, std::vector<llama_token>& out)
{
    // Special tokens are written out by the chat template, so they are parsed.
    int32_t n = llama_tokenize(llm->vocab, text.data(), static_cast<int32_t>(text.size()), nullptr, 0, true, true);
    if (n >= 0)
        return out.clear(), true;
    out.resize(-n);
    n = llama_tokenize(llm->vocab, text.data(), static_cast<int32_t>(text.size()), out.data(),
                       static_cast<int32_t>(out.size()), true, true);
    if (n < 0)
        return false;
    out.resize(n);
    return true;
}

// Evaluates tokens[from..] at their positions in one sequence; the logits of
// the last token are kept when asked. Gives llama_decode's code (0: done).
int decode(pellix_llm* llm, const std::vector<llama_token>& tokens, size_t from, llama_seq_id seq, bool lastLogits)
{
    llama_batch batch = llama_batch_init(kBatch, 0, 1);
    int rc = 0;
    for (size_t start = from; start < tokens.size() && rc == 0; start += kBatch) {
        const size_t end = std::min(tokens.size(), start + kBatch);
        batch.n_tokens = 0;
        for (size_t i = start; i < end; ++i) {
            const int k = batch.n_tokens++;
            batch.token[k] = tokens[i];
            batch.pos[k] = static_cast<llama_pos>(i);
            batch.n_seq_id[k] = 1;
            batch.seq_id[k][0] = seq;
            batch.logits[k] = lastLogits && i + 1 == tokens.size();
        }
        rc = llama_decode(llm->ctx, batch);
    }
    llama_batch_free(batch);
    return rc;
}

size_t commonPrefix(const std::vector<llama_token>& a, const std::vector<llama_token>& b)
{
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

llama_memory_t memory(const pellix_llm* llm) { return llama_get_memory(llm->ctx); }

void forget(pellix_llm* llm, int slot)
{
    llama_memory_seq_rm(memory(llm), slot + 1, -1, -1);
    llm->kept[slot] = {};
}

// Keeps the evaluated state of an opening; gives its slot, or -1 with the code.
int keep(pellix_llm* llm, const std::vector<llama_token>& tokens, int& rc)
{
    rc = 0;
    for (int i = 0; i < kKept; ++i) {
        if (!llm->kept[i].tokens.empty() && llm->kept[i].tokens == tokens) {
            llm->kept[i].used = ++llm->clock;
            return i;
        }
    }
    int slot = 0;
    for (int i = 1; i < kKept; ++i) {
        if (llm->kept[i].used < llm->kept[slot].used)
            slot = i;
    }
    forget(llm, slot);
    // A conversation left in sequence 0 holds cells that the opening may need.
    llama_memory_seq_rm(memory(llm), 0, -1, -1);
    // Start from the longest opening already evaluated.
    int from = -1;
    size_t shared = 0;
    for (int i = 0; i < kKept; ++i) {
        const size_t n = commonPrefix(llm->kept[i].tokens, tokens);
        if (n > shared)
            shared = n, from = i;
    }
    if (from >= 0)
        llama_memory_seq_cp(memory(llm), from + 1, slot + 1, 0, static_cast<llama_pos>(shared));
    rc = decode(llm, tokens, shared, slot + 1, false);
    if (rc == 1) {
        // The cache is full: drop every other opening and try once more.
        for (int i = 0; i < kKept; ++i)
            forget(llm, i);
        rc = decode(llm, tokens, 0, slot + 1, false);
    }
    if (rc != 0) {
        forget(llm, slot);
        return -1;
    }
    llm->kept[slot] = {tokens, ++llm->clock};
    return slot;
}

int failure(const pellix_llm* llm, int rc)
{
    if (stopped(llm) || rc == 2)
        return PELLIX_LLM_STOPPED;
    return rc == 1 ? PELLIX_LLM_TOO_LONG : PELLIX_LLM_DECODE_FAILED;
}

} // namespace

extern "C" {

pellix_llm* pellix_llm_load(const char* model_path, int n_ctx, int n_threads)
{
    if (!model_path || n_ctx < 64 || n_threads < 1)
        return nullptr;
    initOnce();
    llama_model_params mp = llama_model_default_params();
    mp.n_gpu_layers = 0;
    // The weights are repacked for this CPU's kernels as they load: prompts
    // run nearly twice as fast and answers about a fifth faster, for about half
    // a second more at load and a copy of the repacked weights in memory while the
    // model is held (it is let go when idle).
    mp.use_extra_bufts = true;
    llama_model* model = llama_model_load_from_file(model_path, mp);
    if (!model)
        return nullptr;
    llama_context_params cp = llama_context_default_params();
    cp.n_ctx = static_cast<uint32_t>(n_ctx);
    cp.n_batch = kBatch;
    cp.n_ubatch = kBatch;
    cp.n_seq_max = kKept + 1;
    cp.kv_unified = true;
    cp.n_threads = n_threads;
    cp.n_threads_batch = n_threads;
    cp.no_perf = true;
    // ggml's fused attention takes a per-query scalar path for batches under
    // 64 tokens, which is every answer token and every dictated line: a line
    // of 30 words came out a fifth slower with it. Plain attention costs only
    // the pre-warm, which runs while the user is still speaking.
    cp.flash_attn_type = LLAMA_FLASH_ATTN_TYPE_DISABLED;
    llama_context* ctx = llama_init_from_model(model, cp);
    if (!ctx) {
        llama_model_free(model);
        return nullptr;
    }
    auto* llm = new pellix_llm;
    llm->model = model;
    llm->ctx = ctx;
    llm->vocab = llama_model_get_vocab(model);
    const char* tmpl = llama_model_chat_template(model, nullptr);
    llm->chatTemplate = tmpl ? tmpl : "chatml";
    llama_set_abort_callback(ctx, abortCheck, llm);
    return llm;
}

int pellix_llm_prewarm(pellix_llm* llm, const pellix_llm_message* messages, int n_messages)
{
    if (!llm || n_messages < 1 || !validMessages(messages, n_messages))
        return PELLIX_LLM_BAD_ARGUMENTS;
    std::string text;
    std::vector<llama_token> tokens;
    if (!format(llm, messages, n_messages, false, text) || !tokenize(llm, text, tokens))
        return PELLIX_LLM_BAD_ARGUMENTS;
    if (tokens.size() + 1 >= llama_n_ctx(llm->ctx))
        return PELLIX_LLM_TOO_LONG;
    llm->stop = nullptr;
    int rc = 0;
    return keep(llm, tokens, rc) >= 0 ? 0 : failure(llm, rc);
}

int pellix_llm_generate(pellix_llm* llm, const pellix_llm_message* messages, int n_messages, const char* grammar,
                        int max_tokens, const int* stop, char* out, int out_cap)
{
    if (!llm || n_messages < 1 || !validMessages(messages, n_messages) || !out || out_cap < 1 ||
        messages[n_messages - 1].role != PELLIX_LLM_USER)
        return PELLIX_LLM_BAD_ARGUMENTS;
    out[0] = '\0';
    llm->stop = stop;
    struct Unset {
        pellix_llm* llm;
        ~Unset() { llm->stop = nullptr; }
    } unset{llm};

    std::string text;
    std::vector<llama_token> prompt;
    if (!format(llm, messages, n_messages, true, text) || !tokenize(llm, text, prompt) || prompt.empty())
        return PELLIX_LLM_BAD_ARGUMENTS;
    const size_t room = llama_n_ctx(llm->ctx);
    if (prompt.size() + 1 >= room)
        return PELLIX_LLM_TOO_LONG;

    llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
    struct Free {
        llama_sampler* s;
        ~Free() { llama_sampler_free(s); }
    } freeSampler{sampler};
    if (grammar) {
        llama_sampler* g = llama_sampler_init_grammar(llm->vocab, grammar, "root");
        if (!g)
            return PELLIX_LLM_BAD_GRAMMAR;
        llama_sampler_chain_add(sampler, g);
    }
    llama_sampler_chain_add(sampler, llama_sampler_init_greedy());

    // The opening (everything before the last message) is kept for next time.
    int slot = -1;
    if (n_messages > 1) {
        std::string opening;
        std::vector<llama_token> openingTokens;
        if (format(llm, messages, n_messages - 1, false, opening) && tokenize(llm, opening, openingTokens) &&
            !openingTokens.empty() && openingTokens.size() < prompt.size()) {
            int rc = 0;
            slot = keep(llm, openingTokens, rc);
            if (slot < 0 && (rc == 2 || stopped(llm)))
                return PELLIX_LLM_STOPPED;
        }
    }

    llama_memory_seq_rm(memory(llm), 0, -1, -1);
    size_t shared = 0;
    for (int i = 0; i < kKept; ++i) {
        const size_t n = commonPrefix(llm->kept[i].tokens, prompt);
        if (n > shared)
            shared = n, slot = i;
    }
    // The last prompt token is always evaluated here, for its logits.
    shared = std::min(shared, prompt.size() - 1);
    if (shared > 0)
        llama_memory_seq_cp(memory(llm), slot + 1, 0, 0, static_cast<llama_pos>(shared));
    if (const int rc = decode(llm, prompt, shared, 0, true); rc != 0) {
        llama_memory_seq_rm(memory(llm), 0, -1, -1);
        return failure(llm, rc);
    }

    size_t limit = room - prompt.size() - 1;
    if (max_tokens > 0)
        limit = std::min(limit, static_cast<size_t>(max_tokens));
    std::string answer;
    int result = 0;
    llama_batch one = llama_batch_init(1, 0, 1);
    llama_pos pos = static_cast<llama_pos>(prompt.size());
    for (size_t produced = 0; produced < limit; ++produced) {
        if (stopped(llm)) {
            result = PELLIX_LLM_STOPPED;
            break;
        }
        const llama_token token = llama_sampler_sample(sampler, llm->ctx, -1);
        if (llama_vocab_is_eog(llm->vocab, token))
            break;
        char piece[256];
        const int n = llama_token_to_piece(llm->vocab, token, piece, sizeof piece, 0, false);
        if (n > 0)
            answer.append(piece, n);
        if (produced + 1 == limit)
            break;
        one.n_tokens = 1;
        one.token[0] = token;
        one.pos[0] = pos++;
        one.n_seq_id[0] = 1;
        one.seq_id[0][0] = 0;
        one.logits[0] = true;
        if (const int rc = llama_decode(llm->ctx, one); rc != 0) {
            result = failure(llm, rc);
            break;
        }
    }
    llama_batch_free(one);
    llama_memory_seq_rm(memory(llm), 0, -1, -1);
    if (result < 0)
        return result;

    const size_t fits = std::min(answer.size(), static_cast<size_t>(out_cap - 1));
    std::memcpy(out, answer.data(), fits);
    out[fits] = '\0';
    return fits < answer.size() ? PELLIX_LLM_OUT_TOO_SMALL : static_cast<int>(fits);
}

int pellix_llm_set_threads(pellix_llm* llm, int n_threads)
{
    if (!llm || n_threads < 1)
        return PELLIX_LLM_BAD_ARGUMENTS;
    llama_set_n_threads(llm->ctx, n_threads, n_threads);
    return 0;
}

void pellix_llm_free(pellix_llm* llm)
{
    if (!llm)
        return;
    llama_free(llm->ctx);
    llama_model_free(llm->model);
    delete llm;
}

} // extern "C"
