// ModelCheck: reads a whisper.cpp GGML model file the way the engine's
// loader will, and refuses any file the loader could not take safely:
// hyper-parameters of a model shape other than the known whisper models,
// a mel filter bank, vocabulary or tensor record that does not match them,
// anything that runs past the end of the file, and bytes after the last
// record. A file that passes loads without surprises: every tensor is
// named once, has the expected shape and type, and its data is in the file.
// A file without tensors (header and vocabulary alone, whisper.cpp's test
// model) passes in the tiny shape only.
//
// Plain C++ without Qt or whisper.cpp, so the engine library, the program
// and the fuzz target share it. Reads through a Source, so a multi-gigabyte
// file is walked record by record, never read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pellix_engine {

class ModelSource {
public:
    virtual ~ModelSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly n bytes at offset; false when that is not possible.
    virtual bool read(std::uint64_t offset, void* out, std::size_t n) = 0;
};

// The file's bytes in memory.
class MemorySource final : public ModelSource {
public:
    MemorySource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* out, std::size_t n) override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

// An open file descriptor, read with pread (its offset is left alone).
class FileSource final : public ModelSource {
public:
    explicit FileSource(int fd);
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* out, std::size_t n) override;

private:
    int fd_;
    std::uint64_t size_ = 0;
};

// What the check read, for the loader to read again: every header,
// vocabulary and record byte as it was checked (kept in memory, about a
// megabyte), and the tensor data's place in the file. Loading from it, a
// file changed or cut after the check can only give other weights, never a
// record the check did not pass, so the loader never fails half-way.
class ModelLayout {
public:
    std::uint64_t size() const { return end_; }
    // Copies n bytes at offset into out: checked bytes from memory, tensor
    // data from the source (zeros where the source no longer has them).
    // False past the checked end.
    bool read(ModelSource& source, std::uint64_t offset, void* out, std::size_t n) const;

    void keep(std::uint64_t offset, const void* bytes, std::size_t n);
    void refer(std::uint64_t offset, std::uint64_t n);

private:
    struct Piece {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::size_t kept = SIZE_MAX;  // index into kept_, or SIZE_MAX for the file's bytes
    };
    std::vector<Piece> pieces_;
    std::vector<std::vector<char>> kept_;
    std::uint64_t end_ = 0;
};

// Empty when the file is a whisper model the loader takes safely; else the
// reason, one short English phrase for the log. Fills layout when given.
std::string checkModel(ModelSource& source, ModelLayout* layout = nullptr);

// A look at the header alone, where the whole check would cost too much
// (it reads a record of every tensor): the magic, the model's shape, the mel
// filter bank, and a file long enough for that shape's weights and their
// records. A file of the tiny shape that is shorter has its vocabulary read
// too (half a megabyte): it passes only as the tensorless test model, which
// ends there. Empty when nothing is seen wrong; checkModel refuses every
// file this refuses.
std::string glanceModel(ModelSource& source);

} // namespace pellix_engine
