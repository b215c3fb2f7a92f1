// Wav: the one reader and writer of RIFF/WAVE files in the program, its
// tests and its build tools. Plain C++ without Qt, so the build-time
// resource generator uses it too.
//
// - parse: finds the format and the samples of a file held in memory (or of
//   its first bytes). A format chunk must come before the data chunk (a
//   later one replaces it); the first data chunk is the samples. A data size
//   that was never filled in (a writer that did not finish) or that runs past
//   the end is cut to the bytes present, in whole frames.
// - decode: the samples as floats in [-1, 1), interleaved; integer PCM of 8,
//   16, 24 or 32 bits and 32-bit float.
// - header: the plain 44-byte header of 16-bit integer PCM; sizes beyond the
//   32-bit fields are capped rather than wrapped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace wav {

inline constexpr std::size_t kHeaderSize = 44;
inline constexpr std::uint16_t kIntegerPcm = 1;
inline constexpr std::uint16_t kFloat = 3;

struct Format {
    std::uint16_t tag = 0; // kIntegerPcm, kFloat, ...; an extensible file's sub-format
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t bitsPerSample = 0;

    bool isPcm16() const { return tag == kIntegerPcm && bitsPerSample == 16; }
    // Bytes of one sample of every channel; 0 when the format cannot say.
    std::size_t frameBytes() const { return std::size_t(bitsPerSample / 8) * channels; }
};

struct Layout {
    Format format;
    std::size_t dataOffset = 0; // from the start of the file
    std::size_t dataBytes = 0;  // present in the bytes given, whole frames
};

std::optional<Layout> parse(const char* bytes, std::size_t size);

// nullopt for a format it cannot read (compressed, other widths, no channels).
std::optional<std::vector<float>> decode(const char* bytes, std::size_t size, const Layout& layout);

std::array<char, kHeaderSize> header(std::uint32_t sampleRate, std::uint16_t channels, std::uint64_t dataBytes);

} // namespace wav
