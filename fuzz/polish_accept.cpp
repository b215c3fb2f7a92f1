// The check of the language model's answer, and the rules, on any line: the
// first line of the input is the dictated line, the rest the model's answer.
// Neither may read outside its words, at any level; a line is always derived
// from itself, and what the rules make of it is accepted as the rules' own.
#include "Fuzz.h"

#include "actions/Polish.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const QString line = in.line();
    const QString answer = in.rest();
    for (const Polish::Level level : {Polish::Level::light, Polish::Level::standard, Polish::Level::full}) {
        Polish::accept(answer, line, level);
        Polish::accept(line, answer, level);
        Polish::needsModel(line, level);
        if (!Polish::rawTokens(line).isEmpty() && line == line.trimmed())
            FUZZ_CHECK(Polish::accept(line, line, level));
    }
    const QString swept = Polish::sweep(line.trimmed());
    const QString opened = Polish::dropOpener(swept);
    const QString rules = Polish::dropRepeats(opened);
    FUZZ_CHECK(rules == opened || Polish::accept(rules, opened, Polish::Level::standard));
    return 0;
}
