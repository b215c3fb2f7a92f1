#include "platform/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace wav {

namespace {

std::uint16_t u16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t u32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

void put16(char* p, std::uint16_t v)
{
    p[0] = static_cast<char>(v & 0xff);
    p[1] = static_cast<char>(v >> 8);
}

void put32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

} // namespace

std::optional<Layout> parse(const char* bytes, std::size_t size)
{
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::optional<Format> format;
    std::size_t pos = 12;
    while (size - pos >= 8) {
        const char* chunk = bytes + pos;
        const std::size_t declared = u32(chunk + 4);
        const std::size_t body = pos + 8;
        const std::size_t available = std::min(declared, size - body);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format)
                return std::nullopt;
            Layout layout;
            layout.format = *format;
            layout.dataOffset = body;
            const std::size_t frame = std::max<std::size_t>(format->frameBytes(), 1);
            layout.dataBytes = available - available % frame;
            return layout;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (declared < 16 || available < 16)
                return std::nullopt;
            Format f;
            f.tag = u16(chunk + 8);
            f.channels = u16(chunk + 10);
            f.sampleRate = u32(chunk + 12);
            f.byteRate = u32(chunk + 16);
            f.bitsPerSample = u16(chunk + 22);
            // Extensible: the sub-format GUID begins with the real tag.
            if (f.tag == 0xFFFE && available >= 26)
                f.tag = u16(chunk + 32);
            format = f;
        }
        // Chunks are padded to even sizes.
        const std::size_t next = declared + (declared & 1);
        if (next > size - body)
            break;
        pos = body + next;
    }
    return std::nullopt; // no data chunk
}

std::optional<std::vector<float>> decode(const char* bytes, std::size_t size, const Layout& layout)
{
    const Format& f = layout.format;
    const bool integer = f.tag == kIntegerPcm
                         && (f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32);
    const bool floating = f.tag == kFloat && f.bitsPerSample == 32;
    if (!(integer || floating) || f.channels == 0 || layout.dataOffset > size
        || layout.dataBytes > size - layout.dataOffset)
        return std::nullopt;
    const std::size_t width = f.bitsPerSample / 8;
    const char* data = bytes + layout.dataOffset;
    std::vector<float> out(layout.dataBytes / width);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char* p = data + i * width;
        float v = 0;
        if (floating) {
            std::memcpy(&v, p, 4);
        } else if (width == 1) {
            v = float(static_cast<unsigned char>(*p) - 128) / 128.0f;
        } else if (width == 2) {
            v = float(static_cast<std::int16_t>(u16(p))) / 32768.0f;
        } else if (width == 3) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            const auto raw = static_cast<std::int32_t>((std::uint32_t(u[0]) << 8) | (std::uint32_t(u[1]) << 16)
                                                       | (std::uint32_t(u[2]) << 24));
            v = static_cast<float>((raw >> 8) / 8388608.0); // sign-extended from the top byte
        } else {
            // The top values round up to 1 as floats; keep them below it.
            v = std::min(static_cast<float>(static_cast<std::int32_t>(u32(p)) / 2147483648.0),
                         std::nextafter(1.0f, 0.0f));
        }
        out[i] = v;
    }
    return out;
}

std::array<char, kHeaderSize> header(std::uint32_t sampleRate, std::uint16_t channels, std::uint64_t dataBytes)
{
    const std::uint32_t data = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(dataBytes, std::numeric_limits<std::uint32_t>::max() - 36));
    std::array<char, kHeaderSize> h{};
    char* p = h.data();
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, data + 36);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, kIntegerPcm);
    put16(p + 22, channels);
    put32(p + 24, sampleRate);
    put32(p + 28, sampleRate * channels * 2);
    put16(p + 32, static_cast<std::uint16_t>(channels * 2));
    put16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, data);
    return h;
}

} // namespace wav
