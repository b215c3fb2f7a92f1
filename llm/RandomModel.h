// RandomModel: writes a GGUF language model of the Qwen2 architecture with
// random weights, for tests and benchmarks on a machine that cannot fetch a
// real one. Its tokenizer is byte-level BPE with whole-word tokens for the
// words it is given, ChatML's control tokens and the chat template, so the
// language-model library runs it exactly as it runs the real model; what it
// answers is nonsense.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace RandomModel {

struct Shape {
    int embedding = 64;
    int layers = 2;
    int heads = 4;
    int headsKV = 2;
    int feedForward = 128;
    int vocabulary = 0;     // 0: just what the tokenizer needs; more: padded
    bool quantized = false; // Q4_K/Q6_K as in a Q4_K_M file; otherwise F32
    float spread = 0.5f;    // F32 weights: uniform in +-spread
};

// A few layers of small width: loads and answers in milliseconds.
Shape tiny();
// Qwen2.5-1.5B-Instruct's shapes, quantized like its Q4_K_M file (1.1 GB).
Shape qwen25_15b();

// Writes the model; words get tokens of their own (after a space, as
// sentences hold them). Gives an empty string, or what went wrong.
std::string write(const std::string& path, const Shape& shape, const std::vector<std::string>& words,
                  uint64_t seed = 1);

} // namespace RandomModel
