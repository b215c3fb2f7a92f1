// The spoken-command parser: tokens lie inside their line, in order, and the
// parse of a line is the same every time.
#include "Fuzz.h"

#include "commands/VoiceCommands.h"

using namespace VoiceCommands;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const Rule rule = static_cast<Rule>(in.number(4));
    const QStringList wake = in.flag() ? words(in.line()) : QStringList{};
    const QStringList apps = in.flag() ? QStringList{in.line(), QStringLiteral("Firefox")} : QStringList{};
    const QString line = in.rest();

    int previous = 0;
    for (const Token& token : tokenise(line)) {
        FUZZ_CHECK(inside(token.location, token.length, line.size()));
        FUZZ_CHECK(token.location >= previous);
        FUZZ_CHECK(!token.norm.isEmpty());
        previous = token.location;
    }

    const QList<Item> items = parse(line, rule, wake, {}, apps);
    FUZZ_CHECK(parse(line, rule, wake, {}, apps).size() == items.size());
    for (const Item& item : items) {
        if (item.kind == Item::Kind::command && item.command.kind == Command::Kind::lock && item.command.app)
            FUZZ_CHECK(apps.contains(*item.command.app));
    }
    if (const auto after = afterWakeWordDetail(line, wake))
        FUZZ_CHECK(line.contains(after->rest) || after->rest.isEmpty());
    stopCommand(line, wake);
    isWakeStub(line, wake);
    return 0;
}
