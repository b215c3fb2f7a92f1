// Slot patterns: the first line is a pattern, the rest a request. Tokens lie
// inside the request; a match's ranges are ordered token ranges, and the
// content cut out is text of the request.
#include "Fuzz.h"

#include "actions/ActionPatterns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const QString pattern = in.line();
    const QString request = in.rest();
    const QList<VoiceActions::Destination> destinations = {
        {QStringLiteral("team chat"), VoiceActions::Destination::Kind::webhook, QStringLiteral("https://example.invalid/hook")}};

    const auto tokens = ActionPatterns::tokens(request);
    for (const auto& token : tokens)
        FUZZ_CHECK(inside(token.location, token.length, request.size()));

    const auto items = ActionPatterns::compile(pattern);
    const auto match = ActionPatterns::match(items, tokens, destinations);
    if (match) {
        const int count = int(tokens.size());
        auto valid = [count](const ActionPatterns::Range& r) { return 0 <= r.lo && r.lo < r.hi && r.hi <= count; };
        int previous = 0;
        for (const auto& range : match->content) {
            FUZZ_CHECK(valid(range));
            FUZZ_CHECK(range.lo >= previous);
            previous = range.hi;
        }
        if (match->name)
            FUZZ_CHECK(valid(*match->name) && match->name->hi - match->name->lo <= 4);
        const QString content = ActionPatterns::text(match->content, tokens, request);
        FUZZ_CHECK(content.size() <= request.size());
    }
    ActionPatterns::find(request, destinations, VoiceActions::everyKey());
    return 0;
}
