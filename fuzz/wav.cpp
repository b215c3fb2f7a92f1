// WAV reading: every layout lies inside the file, decoding gives one float
// per sample in range, and a 16-bit file written back reads the same.
#include "Fuzz.h"

#include "platform/Wav.h"

#include <cmath>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const auto layout = wav::parse(bytes, size);
    if (!layout)
        return 0;
    FUZZ_CHECK(layout->dataOffset <= size && layout->dataBytes <= size - layout->dataOffset);
    const size_t frame = layout->format.frameBytes();
    FUZZ_CHECK(frame == 0 || layout->dataBytes % frame == 0);

    const auto samples = wav::decode(bytes, size, *layout);
    if (!samples)
        return 0;
    FUZZ_CHECK(samples->size() == layout->dataBytes / (layout->format.bitsPerSample / 8));
    if (layout->format.tag == wav::kIntegerPcm) {
        for (float s : *samples)
            FUZZ_CHECK(s >= -1.0f && s < 1.0f);
    }
    if (!layout->format.isPcm16())
        return 0;

    const auto header = wav::header(layout->format.sampleRate, layout->format.channels, layout->dataBytes);
    std::string written(header.begin(), header.end());
    written.append(bytes + layout->dataOffset, layout->dataBytes);
    const auto back = wav::parse(written.data(), written.size());
    FUZZ_CHECK(back);
    FUZZ_CHECK(back->format.isPcm16() && back->format.channels == layout->format.channels
               && back->format.sampleRate == layout->format.sampleRate);
    FUZZ_CHECK(back->dataOffset == wav::kHeaderSize && back->dataBytes == layout->dataBytes);
    const auto again = wav::decode(written.data(), written.size(), *back);
    FUZZ_CHECK(again && *again == *samples);
    return 0;
}
