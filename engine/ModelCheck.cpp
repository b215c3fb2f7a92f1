#include "engine/ModelCheck.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace pellix_engine {

bool MemorySource::read(std::uint64_t offset, void* out, std::size_t n)
{
    if (offset > size_ || n > size_ - offset)
        return false;
    if (n > 0)
        std::memcpy(out, data_ + offset, n);
    return true;
}

FileSource::FileSource(int fd) : fd_(fd)
{
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        size_ = static_cast<std::uint64_t>(info.st_size);
}

bool FileSource::read(std::uint64_t offset, void* out, std::size_t n)
{
    if (offset > size_ || n > size_ - offset)
        return false;
    auto* bytes = static_cast<char*>(out);
    while (n > 0) {
        const ssize_t got = pread(fd_, bytes, n, static_cast<off_t>(offset));
        if (got <= 0)
            return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

void ModelLayout::keep(std::uint64_t offset, const void* bytes, std::size_t n)
{
    if (n == 0)
        return;
    const auto* begin = static_cast<const char*>(bytes);
    if (!pieces_.empty() && pieces_.back().kept != SIZE_MAX && pieces_.back().offset + pieces_.back().length == offset) {
        kept_[pieces_.back().kept].insert(kept_[pieces_.back().kept].end(), begin, begin + n);
        pieces_.back().length += n;
    } else {
        kept_.emplace_back(begin, begin + n);
        pieces_.push_back({offset, n, kept_.size() - 1});
    }
    end_ = offset + n;
}

void ModelLayout::refer(std::uint64_t offset, std::uint64_t n)
{
    if (n == 0)
        return;
    pieces_.push_back({offset, n, SIZE_MAX});
    end_ = offset + n;
}

bool ModelLayout::read(ModelSource& source, std::uint64_t offset, void* out, std::size_t n) const
{
    if (offset > end_ || n > end_ - offset)
        return false;
    auto* to = static_cast<char*>(out);
    // The pieces are in file order and cover the file without gaps.
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                  [](std::uint64_t at, const Piece& p) { return at < p.offset; });
    while (n > 0 && piece != pieces_.begin()) {
        const Piece& p = *(piece - 1);
        const std::uint64_t within = offset - p.offset;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, p.length - within));
        if (p.kept != SIZE_MAX)
            std::memcpy(to, kept_[p.kept].data() + within, take);
        else if (!source.read(offset, to, take))
            std::memset(to, 0, take);
        to += take;
        offset += take;
        n -= take;
        ++piece;
    }
    return n == 0;
}

namespace {

constexpr std::uint32_t kMagic = 0x67676d6c;  // "ggml", little-endian
constexpr int kAudioContext = 1500;
constexpr int kTextContext = 448;
constexpr int kFftBins = 201;
constexpr int kF16Model = 1;  // the ftype of every model Pellix runs
constexpr std::uint32_t kLongestToken = 1024;
constexpr int kLongestName = 64;

enum Type : std::int32_t { f32 = 0, f16 = 1 };

struct Header {
    std::int32_t vocab, audioCtx, audioState, audioHeads, audioLayers, textCtx, textState, textHeads, textLayers,
        mels, ftype;
};

// The whisper model shapes: tiny to large-v3-turbo, English-only and
// multilingual. Anything else is not a model this engine has been run on.
struct Shape {
    int state, heads, audioLayers, textLayers, mels;
    std::array<int, 2> vocab;  // English-only, multilingual (0: none)
};
constexpr Shape kShapes[] = {
    {384, 6, 4, 4, 80, {51864, 51865}},       // tiny
    {512, 8, 6, 6, 80, {51864, 51865}},       // base
    {768, 12, 12, 12, 80, {51864, 51865}},    // small
    {1024, 16, 24, 24, 80, {51864, 51865}},   // medium
    {1280, 20, 32, 32, 80, {0, 51865}},       // large, large-v2
    {1280, 20, 32, 32, 128, {0, 51866}},      // large-v3
    {1280, 20, 32, 4, 128, {0, 51866}},       // large-v3-turbo
};

bool knownShape(const Header& h)
{
    if (h.audioCtx != kAudioContext || h.textCtx != kTextContext || h.ftype != kF16Model
        || h.textState != h.audioState || h.textHeads != h.audioHeads)
        return false;
    for (const Shape& s : kShapes) {
        if (s.state == h.audioState && s.heads == h.audioHeads && s.audioLayers == h.audioLayers
            && s.textLayers == h.textLayers && s.mels == h.mels && (h.vocab == s.vocab[0] || h.vocab == s.vocab[1]))
            return true;
    }
    return false;
}

struct Expected {
    Type type;
    std::array<std::int64_t, 4> ne;
    bool seen = false;
};

// Every tensor the loader makes for this shape, by name.
std::map<std::string, Expected> expectedTensors(const Header& h)
{
    const std::int64_t s = h.audioState, a = h.audioCtx, c = h.textCtx, m = h.mels, v = h.vocab;
    std::map<std::string, Expected> t;
    auto add = [&t](const std::string& name, Type type, std::int64_t n0, std::int64_t n1 = 1, std::int64_t n2 = 1) {
        t.emplace(name, Expected{type, {n0, n1, n2, 1}});
    };
    add("encoder.positional_embedding", f32, s, a);
    add("encoder.conv1.weight", f16, 3, m, s);
    add("encoder.conv1.bias", f32, 1, s);
    add("encoder.conv2.weight", f16, 3, s, s);
    add("encoder.conv2.bias", f32, 1, s);
    add("encoder.ln_post.weight", f32, s);
    add("encoder.ln_post.bias", f32, s);
    add("decoder.positional_embedding", f32, s, c);
    add("decoder.token_embedding.weight", f16, s, v);
    add("decoder.ln.weight", f32, s);
    add("decoder.ln.bias", f32, s);
    auto block = [&](const std::string& p, const char* attn) {
        add(p + "mlp_ln.weight", f32, s);
        add(p + "mlp_ln.bias", f32, s);
        add(p + "mlp.0.weight", f16, s, 4 * s);
        add(p + "mlp.0.bias", f32, 4 * s);
        add(p + "mlp.2.weight", f16, 4 * s, s);
        add(p + "mlp.2.bias", f32, s);
        for (const char* kind : {"attn", attn}) {
            if (kind == nullptr)
                continue;
            const std::string k = p + kind;
            add(k + "_ln.weight", f32, s);
            add(k + "_ln.bias", f32, s);
            add(k + ".query.weight", f16, s, s);
            add(k + ".query.bias", f32, s);
            add(k + ".key.weight", f16, s, s);
            add(k + ".value.weight", f16, s, s);
            add(k + ".value.bias", f32, s);
            add(k + ".out.weight", f16, s, s);
            add(k + ".out.bias", f32, s);
        }
    };
    for (int i = 0; i < h.audioLayers; ++i)
        block("encoder.blocks." + std::to_string(i) + ".", nullptr);
    for (int i = 0; i < h.textLayers; ++i)
        block("decoder.blocks." + std::to_string(i) + ".", "cross_attn");
    return t;
}

// A cursor over the source with a read-ahead buffer, so the vocabulary's
// tens of thousands of small fields cost a few large reads.
class Cursor {
public:
    Cursor(ModelSource& source, ModelLayout* layout) : source_(source), layout_(layout) {}

    std::uint64_t offset() const { return offset_; }
    std::uint64_t left() const { return source_.size() - offset_; }

    bool bytes(void* out, std::size_t n)
    {
        if (n > left())
            return false;
        if (n > buffer_.size()) {
            if (!source_.read(offset_, out, n))
                return false;
            if (layout_)
                layout_->keep(offset_, out, n);
            offset_ += n;
            return true;
        }
        if (offset_ < start_ || offset_ + n > start_ + filled_) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), left()));
            if (!source_.read(offset_, buffer_.data(), want))
                return false;
            start_ = offset_;
            filled_ = want;
        }
        std::memcpy(out, buffer_.data() + (offset_ - start_), n);
        if (layout_)
            layout_->keep(offset_, out, n);
        offset_ += n;
        return true;
    }

    bool i32(std::int32_t& out)
    {
        unsigned char b[4];
        if (!bytes(b, 4))
            return false;
        out = static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16
                                        | std::uint32_t(b[3]) << 24);
        return true;
    }

    bool skip(std::uint64_t n)
    {
        if (n > left())
            return false;
        if (layout_)
            layout_->refer(offset_, n);
        offset_ += n;
        return true;
    }

private:
    ModelSource& source_;
    ModelLayout* layout_;
    std::uint64_t offset_ = 0;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

// The magic, the hyper-parameters and the mel filter bank's size: what
// both checks read first.
std::string readHeader(Cursor& in, Header& h)
{
    std::int32_t magic = 0;
    if (!in.i32(magic) || static_cast<std::uint32_t>(magic) != kMagic)
        return "not a GGML model file";
    for (std::int32_t* field : {&h.vocab, &h.audioCtx, &h.audioState, &h.audioHeads, &h.audioLayers, &h.textCtx,
                                &h.textState, &h.textHeads, &h.textLayers, &h.mels, &h.ftype}) {
        if (!in.i32(*field))
            return "the header is cut short";
    }
    if (!knownShape(h))
        return "the header is not one of the whisper model shapes";

    std::int32_t mels = 0, bins = 0;
    if (!in.i32(mels) || !in.i32(bins) || mels != h.mels || bins != kFftBins)
        return "the mel filter bank does not match the header";
    if (!in.skip(std::uint64_t(mels) * std::uint64_t(bins) * 4))
        return "the mel filter bank is cut short";
    return {};
}

// The vocabulary after the header: a count, then each token's length and bytes.
std::string readVocabulary(Cursor& in, const Header& h)
{
    std::int32_t tokens = 0;
    if (!in.i32(tokens) || tokens < 1 || tokens > h.vocab)
        return "the vocabulary size does not match the header";
    bool space = false;  // the decoder looks up the token " " by name
    for (std::int32_t i = 0; i < tokens; ++i) {
        std::int32_t length = 0;
        if (!in.i32(length))
            return "the vocabulary is cut short";
        if (static_cast<std::uint32_t>(length) > kLongestToken)
            return "a vocabulary token is too long";
        char text[kLongestToken];
        if (!in.bytes(text, static_cast<std::size_t>(length)))
            return "the vocabulary is cut short";
        space = space || (length == 1 && text[0] == ' ');
    }
    if (!space)
        return "the vocabulary lacks the space token";

    return {};
}

// The least a file holds after its vocabulary: every tensor's data and a
// record of at least one dimension and its name.
std::uint64_t weightBytes(const Header& h)
{
    std::uint64_t bytes = 0;
    for (const auto& [name, tensor] : expectedTensors(h))
        bytes += 16 + name.size()
                 + std::uint64_t(tensor.ne[0]) * std::uint64_t(tensor.ne[1]) * std::uint64_t(tensor.ne[2])
                       * (tensor.type == f32 ? 4 : 2);
    return bytes;
}

} // namespace

std::string glanceModel(ModelSource& source)
{
    Cursor in(source, nullptr);
    Header h{};
    if (std::string problem = readHeader(in, h); !problem.empty())
        return problem;
    // The file is at least as long as its shape's weights. Only the tiny
    // shape may hold none (the tensorless test model), and then it ends
    // with its vocabulary: reading that (half a megabyte) tells the two
    // apart from a file cut short.
    if (in.left() >= weightBytes(h))
        return {};
    if (h.audioState != kShapes[0].state)
        return "the file is shorter than its weights";
    if (std::string problem = readVocabulary(in, h); !problem.empty())
        return problem;
    if (in.left() > 0)
        return "the file is shorter than its weights";
    return {};
}

std::string checkModel(ModelSource& source, ModelLayout* layout)
{
    Cursor in(source, layout);
    Header h{};
    if (std::string problem = readHeader(in, h); !problem.empty())
        return problem;

    if (std::string problem = readVocabulary(in, h); !problem.empty())
        return problem;

    std::map<std::string, Expected> expected = expectedTensors(h);
    std::size_t loaded = 0;
    while (in.left() > 0) {
        std::int32_t dims = 0, nameLength = 0, type = 0;
        if (!in.i32(dims) || !in.i32(nameLength) || !in.i32(type))
            return "a tensor record is cut short";
        if (dims < 1 || dims > 4 || nameLength < 1 || nameLength > kLongestName)
            return "a tensor record is malformed";
        std::array<std::int64_t, 4> ne{1, 1, 1, 1};
        for (int d = 0; d < dims; ++d) {
            std::int32_t n = 0;
            if (!in.i32(n))
                return "a tensor record is cut short";
            ne[static_cast<std::size_t>(d)] = n;
        }
        char name[kLongestName];
        if (!in.bytes(name, static_cast<std::size_t>(nameLength)))
            return "a tensor record is cut short";
        const auto it = expected.find(std::string(name, static_cast<std::size_t>(nameLength)));
        if (it == expected.end() || it->second.seen)
            return "a tensor is unknown or repeated";
        if (it->second.ne != ne || it->second.type != type)
            return "a tensor's shape or type does not match the header";
        it->second.seen = true;
        const std::uint64_t count = std::uint64_t(ne[0]) * std::uint64_t(ne[1]) * std::uint64_t(ne[2]);
        if (!in.skip(count * (type == f32 ? 4 : 2)))
            return "a tensor's data is cut short";
        ++loaded;
    }
    // No tensors at all is whisper.cpp's empty test model: it runs on
    // weights it never read and stops at its first token. Only the tiny
    // shape's is taken: its encoder pass is cheap, while a large shape's
    // takes a minute and a gigabyte for a second of audio.
    if (loaded == 0 && h.audioState != kShapes[0].state)
        return "the file holds no weights";
    if (loaded != 0 && loaded != expected.size())
        return "some tensors are missing";
    return {};
}

} // namespace pellix_engine
