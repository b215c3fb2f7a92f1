// The speech model file as the engine reads it. The first byte picks the
// form: odd, the bytes are the whole file; even, they are the tensor records
// after a fixed, valid tiny.en header, filter bank and vocabulary, so the
// fuzzer reaches the records within its input size. An accepted file must
// be whole: its checked layout covers every byte and reads them back as
// they are.
#include "Fuzz.h"

#include "engine/ModelCheck.h"

#include <cstring>
#include <vector>

namespace {

void put(std::vector<unsigned char>& out, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

const std::vector<unsigned char>& prefix()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out;
        put(out, 0x67676d6c);
        for (std::int32_t v : {51864, 1500, 384, 6, 4, 448, 384, 6, 4, 80, 1})
            put(out, v);
        put(out, 80);
        put(out, 201);
        out.resize(out.size() + 80 * 201 * 4, 0);
        put(out, 3);
        for (const char* token : {" ", "a", "hello"}) {
            put(out, static_cast<std::int32_t>(std::strlen(token)));
            out.insert(out.end(), token, token + std::strlen(token));
        }
        return out;
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<unsigned char> file;
    if (data[0] & 1) {
        file.assign(data + 1, data + size);
    } else {
        file = prefix();
        file.insert(file.end(), data + 1, data + size);
    }
    pellix_engine::MemorySource source(file.data(), file.size());
    pellix_engine::ModelLayout layout;
    if (!pellix_engine::checkModel(source, &layout).empty())
        return 0;
    FUZZ_CHECK(layout.size() == file.size());
    std::vector<unsigned char> back(file.size());
    FUZZ_CHECK(layout.read(source, 0, back.data(), back.size()));
    FUZZ_CHECK(back == file);
    unsigned char past = 0;
    FUZZ_CHECK(!layout.read(source, file.size(), &past, 1));
    return 0;
}
