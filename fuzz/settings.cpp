// The settings record: whatever decodes re-encodes to itself.
#include "Fuzz.h"

#include "foundation/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto decoded = Settings::fromJson(bytes);
    if (!decoded)
        return 0;
    const QByteArray encoded = decoded->toJson();
    const auto again = Settings::fromJson(encoded);
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *decoded);
    FUZZ_CHECK(again->toJson() == encoded);
    return 0;
}
