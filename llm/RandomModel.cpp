#include "llm/RandomModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace RandomModel {

namespace {

// GGUF value types and ggml tensor types used here.
enum : uint32_t { kU32 = 4, kI32 = 5, kF32 = 6, kBool = 7, kString = 8, kArray = 9 };
enum : uint32_t { tF32 = 0, tQ4K = 12, tQ6K = 14 };
constexpr uint64_t kAlign = 32;

const char* const kChatTemplate =
    "{% for message in messages %}{{ '<|im_start|>' + message['role'] + '\\n' + message['content'] + "
    "'<|im_end|>' + '\\n' }}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}";

struct Random {
    uint64_t s;
    uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    float uniform(float a) { return (static_cast<float>(next() >> 40) / static_cast<float>(1 << 24) * 2 - 1) * a; }
};

uint16_t half(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000;
    const int exp = static_cast<int>((x >> 23) & 0xff) - 127 + 15;
    const uint32_t mant = (x >> 13) & 0x3ff;
    if (exp <= 0)
        return static_cast<uint16_t>(sign);
    if (exp >= 31)
        return static_cast<uint16_t>(sign | 0x7c00);
    return static_cast<uint16_t>(sign | (exp << 10) | mant);
}

// GPT-2's byte-level alphabet: each byte as the character that stands for it.
std::string byteChar(int b)
{
    int cp = b;
    const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
    if (!printable) {
        int n = 0;
        for (int i = 0; i < b; ++i)
            if (!((i >= 33 && i <= 126) || (i >= 161 && i <= 172) || (i >= 174 && i <= 255)))
                ++n;
        cp = 256 + n;
    }
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
    return out;
}

struct Tensor {
    std::string name;
    std::vector<uint64_t> dims;
    uint32_t type;
    float fill; // F32: the value of every element when >= 0, else random in +-(-fill)
    uint64_t offset = 0;
    uint64_t bytes() const
    {
        uint64_t n = 1;
        for (auto d : dims)
            n *= d;
        if (type == tQ4K)
            return n / 256 * 144;
        if (type == tQ6K)
            return n / 256 * 210;
        return n * 4;
    }
};

class Writer {
public:
    explicit Writer(FILE* f) : f_(f) {}
    void raw(const void* p, size_t n)
    {
        if (ok_ && std::fwrite(p, 1, n, f_) != n)
            ok_ = false;
        written_ += n;
    }
    void u32(uint32_t v) { raw(&v, 4); }
    void i32(int32_t v) { raw(&v, 4); }
    void u64(uint64_t v) { raw(&v, 8); }
    void f32(float v) { raw(&v, 4); }
    void str(const std::string& s)
    {
        u64(s.size());
        raw(s.data(), s.size());
    }
    void key(const std::string& k, uint32_t type)
    {
        str(k);
        u32(type);
    }
    void pad()
    {
        static const char zeros[kAlign] = {};
        if (const uint64_t r = written_ % kAlign)
            raw(zeros, kAlign - r);
    }
    bool ok() const { return ok_; }

private:
    FILE* f_;
    bool ok_ = true;
    uint64_t written_ = 0;
};

} // namespace

Shape tiny() { return Shape{}; }

Shape qwen25_15b()
{
    Shape s;
    s.embedding = 1536;
    s.layers = 28;
    s.heads = 12;
    s.headsKV = 2;
    s.feedForward = 8960;
    s.vocabulary = 151936;
    s.quantized = true;
    return s;
}

std::string write(const std::string& path, const Shape& shape, const std::vector<std::string>& words, uint64_t seed)
{
    // The vocabulary: bytes, whole words grown one character at a time (so
    // BPE's merges reach them), padding, then ChatML's control tokens.
    std::vector<std::string> tokens;
    std::vector<int32_t> types;
    std::set<std::string> known;
    std::vector<std::string> merges;
    for (int b = 0; b < 256; ++b) {
        tokens.push_back(byteChar(b));
        types.push_back(1);
        known.insert(tokens.back());
    }
    std::map<size_t, std::vector<std::string>> byLength; // merges, shortest first
    for (const std::string& word : words) {
        std::vector<std::string> chars{byteChar(' ')};
        for (unsigned char c : word)
            chars.push_back(byteChar(c));
        std::string prefix = chars[0];
        for (size_t i = 1; i < chars.size(); ++i) {
            const std::string grown = prefix + chars[i];
            if (known.insert(grown).second) {
                tokens.push_back(grown);
                types.push_back(1);
                byLength[i].push_back(prefix + " " + chars[i]);
            }
            prefix = grown;
        }
    }
    for (auto& [length, list] : byLength)
        merges.insert(merges.end(), list.begin(), list.end());
    const int specials = 3;
    while (static_cast<int>(tokens.size()) + specials < shape.vocabulary) {
        tokens.push_back("[pad" + std::to_string(tokens.size()) + "]");
        types.push_back(1);
    }
    const uint32_t endOfText = tokens.size();
    for (const char* s : {"<|endoftext|>", "<|im_start|>", "<|im_end|>"}) {
        tokens.push_back(s);
        types.push_back(3);
    }
    const uint32_t imEnd = endOfText + 2;
    const uint64_t vocab = tokens.size();

    // The tensors, in llama.cpp's names for Qwen2; the embedding is tied.
    const uint64_t e = shape.embedding, ff = shape.feedForward;
    const uint64_t kv = e / shape.heads * shape.headsKV;
    const uint32_t q4 = shape.quantized ? tQ4K : tF32;
    const uint32_t q6 = shape.quantized ? tQ6K : tF32;
    const float spread = shape.spread;
    std::vector<Tensor> tensors;
    tensors.push_back({"token_embd.weight", {e, vocab}, q6, -spread});
    tensors.push_back({"output_norm.weight", {e}, tF32, 1.0f});
    for (int l = 0; l < shape.layers; ++l) {
        // Q4_K_M keeps more bits in some layers' value and down projections.
        const int n = shape.layers;
        const bool more = l < n / 8 || l >= 7 * n / 8 || (l - n / 8) % 3 == 2;
        const std::string b = "blk." + std::to_string(l) + ".";
        tensors.push_back({b + "attn_norm.weight", {e}, tF32, 1.0f});
        tensors.push_back({b + "attn_q.weight", {e, e}, q4, -spread});
        tensors.push_back({b + "attn_q.bias", {e}, tF32, -spread});
        tensors.push_back({b + "attn_k.weight", {e, kv}, q4, -spread});
        tensors.push_back({b + "attn_k.bias", {kv}, tF32, -spread});
        tensors.push_back({b + "attn_v.weight", {e, kv}, more ? q6 : q4, -spread});
        tensors.push_back({b + "attn_v.bias", {kv}, tF32, -spread});
        tensors.push_back({b + "attn_output.weight", {e, e}, q4, -spread});
        tensors.push_back({b + "ffn_norm.weight", {e}, tF32, 1.0f});
        tensors.push_back({b + "ffn_gate.weight", {e, ff}, q4, -spread});
        tensors.push_back({b + "ffn_up.weight", {e, ff}, q4, -spread});
        tensors.push_back({b + "ffn_down.weight", {ff, e}, more ? q6 : q4, -spread});
    }
    uint64_t offset = 0;
    for (Tensor& t : tensors) {
        if (t.type != tF32 && t.dims[0] % 256 != 0)
            return "a quantized row must hold whole blocks of 256";
        t.offset = offset;
        offset += (t.bytes() + kAlign - 1) / kAlign * kAlign;
    }

    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return "cannot create " + path;
    Writer w(file.get());
    const uint64_t kvCount = 20;
    w.raw("GGUF", 4);
    w.u32(3);
    w.u64(tensors.size());
    w.u64(kvCount);
    w.key("general.architecture", kString), w.str("qwen2");
    w.key("general.name", kString), w.str("random-weight qwen2");
    w.key("general.alignment", kU32), w.u32(kAlign);
    w.key("qwen2.context_length", kU32), w.u32(32768);
    w.key("qwen2.embedding_length", kU32), w.u32(shape.embedding);
    w.key("qwen2.block_count", kU32), w.u32(shape.layers);
    w.key("qwen2.feed_forward_length", kU32), w.u32(shape.feedForward);
    w.key("qwen2.attention.head_count", kU32), w.u32(shape.heads);
    w.key("qwen2.attention.head_count_kv", kU32), w.u32(shape.headsKV);
    w.key("qwen2.rope.freq_base", kF32), w.f32(1000000.0f);
    w.key("qwen2.attention.layer_norm_rms_epsilon", kF32), w.f32(1e-6f);
    w.key("tokenizer.ggml.model", kString), w.str("gpt2");
    w.key("tokenizer.ggml.pre", kString), w.str("qwen2");
    w.key("tokenizer.ggml.tokens", kArray), w.u32(kString), w.u64(vocab);
    for (const auto& t : tokens)
        w.str(t);
    w.key("tokenizer.ggml.token_type", kArray), w.u32(kI32), w.u64(vocab);
    for (int32_t t : types)
        w.i32(t);
    w.key("tokenizer.ggml.merges", kArray), w.u32(kString), w.u64(merges.size());
    for (const auto& m : merges)
        w.str(m);
    w.key("tokenizer.ggml.eos_token_id", kU32), w.u32(imEnd);
    w.key("tokenizer.ggml.padding_token_id", kU32), w.u32(endOfText);
    w.key("tokenizer.ggml.add_bos_token", kBool), w.raw("\0", 1);
    w.key("tokenizer.chat_template", kString), w.str(kChatTemplate);

    for (const Tensor& t : tensors) {
        w.str(t.name);
        w.u32(t.dims.size());
        for (auto d : t.dims)
            w.u64(d);
        w.u32(t.type);
        w.u64(t.offset);
    }
    w.pad();

    Random rng{seed * 0x9E3779B97F4A7C15ull + 1};
    std::vector<uint8_t> buffer;
    for (const Tensor& t : tensors) {
        buffer.resize(t.bytes());
        if (t.type == tF32) {
            auto* v = reinterpret_cast<float*>(buffer.data());
            for (size_t i = 0; i < buffer.size() / 4; ++i)
                v[i] = t.fill >= 0 ? t.fill : rng.uniform(-t.fill);
        } else {
            for (size_t i = 0; i + 8 <= buffer.size(); i += 8) {
                const uint64_t r = rng.next();
                std::memcpy(&buffer[i], &r, 8);
            }
            // Sane scales in every block, so the weights stay small and finite.
            const size_t block = t.type == tQ4K ? 144 : 210;
            for (size_t at = 0; at < buffer.size(); at += block) {
                if (t.type == tQ4K) {
                    const uint16_t d = half(1e-4f), dmin = half(1e-4f);
                    std::memcpy(&buffer[at], &d, 2);
                    std::memcpy(&buffer[at + 2], &dmin, 2);
                } else {
                    const uint16_t d = half(2e-5f);
                    std::memcpy(&buffer[at + 208], &d, 2);
                }
            }
        }
        w.raw(buffer.data(), buffer.size());
        w.pad();
    }
    if (!w.ok())
        return "cannot write " + path;
    if (std::fflush(file.get()) != 0)
        return "cannot write " + path;
    return {};
}

} // namespace RandomModel
