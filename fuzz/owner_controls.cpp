// Owner controls: a payload that parses names only known features, never an
// empty minimum version, and a real issue date; versions compare as an order.
#include "Fuzz.h"

#include "foundation/OwnerControls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const QString a = in.line();
    const QString b = in.line();
    FUZZ_CHECK(OwnerControls::compare(a, a) == 0);
    FUZZ_CHECK(OwnerControls::compare(a, b) == -OwnerControls::compare(b, a));

    const QString payload = in.rest();
    const auto state = OwnerControls::parse(payload);
    if (!state)
        return 0;
    using OwnerControls::Feature;
    QStringList known;
    for (Feature f : {Feature::localApi, Feature::voiceActions, Feature::polish, Feature::modelDownloads})
        known << OwnerControls::name(f);
    FUZZ_CHECK(!state->minVersion || !state->minVersion->isEmpty());
    for (const QString& paused : state->pause)
        FUZZ_CHECK(known.contains(paused));
    for (auto it = state->flags.begin(); it != state->flags.end(); ++it)
        FUZZ_CHECK(known.contains(it.key()));
    FUZZ_CHECK(state->issuedAt.isValid());
    for (Feature f : {Feature::localApi, Feature::voiceActions, Feature::polish, Feature::modelDownloads})
        OwnerControls::allows(f, *state, a);
    return 0;
}
