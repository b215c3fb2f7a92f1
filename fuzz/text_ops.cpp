// Text operations and the command sandbox: the first line is the box's text
// (its selection from two bytes), the second a spoken line played on it.
// Every range the sandbox keeps or reports lies inside its text after the
// whole line; spans and minimal changes lie inside the texts they name.
#include "Fuzz.h"

#include "commands/CommandSandbox.h"
#include "commands/TextOps.h"

using namespace VoiceCommands;

namespace {

bool within(const TextOps::Range& r, const QString& text)
{
    return inside(r.location, r.length, text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int at = in.byte();
    const int length = in.byte() % 8;
    const int count = 1 + in.number(5);
    const QString boxText = in.line();
    const QString spoken = in.rest();

    for (const Scope& scope : {Scope::words(count), Scope::sentences(count), Scope::paragraphs(count), Scope::that()}) {
        if (TextOps::fits(scope, boxText))
            FUZZ_CHECK(within(TextOps::span(scope, boxText, spoken), boxText));
    }
    const TextOps::Change change = TextOps::minimalChange(boxText, spoken);
    FUZZ_CHECK(within(change.range, boxText));
    QString changed = boxText;
    changed.replace(change.range.location, change.range.length, change.replacement);
    FUZZ_CHECK(changed == spoken);
    TextOps::removingLastWords(boxText, count);
    TextOps::removingLastSentences(boxText, count);
    TextOps::removingLastParagraphs(boxText, count);
    TextOps::tidy(boxText);
    TextOps::sentenceCased(boxText);
    TextOps::capitalisingWords(boxText);

    CommandSandbox box;
    const int start = boxText.isEmpty() ? 0 : at % (boxText.size() + 1);
    box.adopt(boxText, {start, std::min<int>(length, int(boxText.size()) - start)});
    const QList<Item> items = parse(spoken, Rule::both, {}, {}, {QStringLiteral("Firefox")});
    const CommandSandbox::Outcome outcome = box.apply(items);

    const QString& text = box.text;
    if (outcome.style)
        FUZZ_CHECK(within(outcome.style->range, text));
    if (outcome.select)
        FUZZ_CHECK(within(*outcome.select, text));
    if (box.last)
        FUZZ_CHECK(within(*box.last, text));
    if (box.selection)
        FUZZ_CHECK(within(*box.selection, text));
    if (box.lastStyle)
        FUZZ_CHECK(within(box.lastStyle->range, text));
    if (box.caret)
        FUZZ_CHECK(*box.caret >= 0 && *box.caret <= text.size());
    return 0;
}
