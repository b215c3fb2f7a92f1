// A stand-in for libpellix-llm-<level>.so with the same five C functions,
// for tests of the whole program with a language model's answers written
// out beforehand.
//
// Environment, read at every call:
//   PELLIX_LLM_SCRIPT  a file with one answer a line: the Nth answer asked
//                      for with a grammar (a reading of a request) is the Nth
//                      line, counted in the file "<script>.count"; once they
//                      run out, or without the file, such a call fails. An
//                      answer without a grammar is the user's last message.
//   PELLIX_LLM_CALLS   a file that gets one line per call: "load <path>",
//                      "prewarm", "generate <the user's last message>", "free".
// Any file that can be read loads as a model.
#include "llm/pellix_llm.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

struct pellix_llm {
    std::string path;
};

namespace {

void note(const std::string& line)
{
    const char* calls = std::getenv("PELLIX_LLM_CALLS");
    if (calls != nullptr && *calls != '\0')
        std::ofstream(calls, std::ios::app) << line << '\n';
}

// The next scripted answer, or false when there is none.
bool nextAnswer(std::string& answer)
{
    const char* script = std::getenv("PELLIX_LLM_SCRIPT");
    if (script == nullptr || *script == '\0')
        return false;
    std::vector<std::string> lines;
    std::ifstream in(script, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::string counter = std::string(script) + ".count";
    std::size_t done = 0;
    std::ifstream(counter) >> done;
    std::ofstream(counter, std::ios::trunc) << done + 1;
    if (done >= lines.size())
        return false;
    answer = lines[done];
    return true;
}

} // namespace

extern "C" {

pellix_llm* pellix_llm_load(const char* model_path, int n_ctx, int n_threads)
{
    note(std::string("load ") + (model_path ? model_path : ""));
    if (model_path == nullptr || n_ctx < 1 || n_threads < 1 || !std::ifstream(model_path).good())
        return nullptr;
    return new pellix_llm{model_path};
}

int pellix_llm_prewarm(pellix_llm* llm, const pellix_llm_message* messages, int n_messages)
{
    if (llm == nullptr || messages == nullptr || n_messages < 1)
        return PELLIX_LLM_BAD_ARGUMENTS;
    note("prewarm");
    return 0;
}

int pellix_llm_generate(pellix_llm* llm, const pellix_llm_message* messages, int n_messages, const char* grammar,
                        int, const int* stop, char* out, int out_cap)
{
    if (llm == nullptr || messages == nullptr || n_messages < 1 || out == nullptr || out_cap < 1)
        return PELLIX_LLM_BAD_ARGUMENTS;
    const std::string asked = messages[n_messages - 1].text ? messages[n_messages - 1].text : "";
    note("generate " + asked);
    if (stop != nullptr && *stop != 0)
        return PELLIX_LLM_STOPPED;
    std::string answer = asked;
    if (grammar != nullptr && !nextAnswer(answer))
        return PELLIX_LLM_DECODE_FAILED;
    if (int(answer.size()) >= out_cap) {
        std::memcpy(out, answer.data(), std::size_t(out_cap - 1));
        out[out_cap - 1] = '\0';
        return PELLIX_LLM_OUT_TOO_SMALL;
    }
    std::memcpy(out, answer.c_str(), answer.size() + 1);
    return int(answer.size());
}

int pellix_llm_set_threads(pellix_llm* llm, int n_threads)
{
    return llm == nullptr || n_threads < 1 ? PELLIX_LLM_BAD_ARGUMENTS : 0;
}

void pellix_llm_free(pellix_llm* llm)
{
    if (llm == nullptr)
        return;
    note("free");
    delete llm;
}

} // extern "C"
