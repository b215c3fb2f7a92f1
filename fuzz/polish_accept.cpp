// The check of the language model's answer, and the rules, on any line: the
// first line of the input is the dictated line, the rest the model's answer.
// Neither may read outside its words, at any level. An accepted answer holds
// only the line's words, in order; a line with nothing the model may take
// out accepts no answer but itself; what the rules make of a line is the
// rules' own.
#include "Fuzz.h"

#include "actions/Polish.h"

namespace {

// Whether every word of answer is a word of line, in the same order (a first
// letter may be re-cased).
bool wordsInOrder(const QString& answer, const QString& line)
{
    const QStringList said = Polish::rawTokens(line);
    qsizetype at = 0;
    for (const QString& word : Polish::rawTokens(answer)) {
        while (at < said.size() && said[at].toLower() != word.toLower())
            ++at;
        if (at++ == said.size())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const QString line = in.line();
    const QString answer = in.rest();
    for (const Polish::Level level : {Polish::Level::light, Polish::Level::standard, Polish::Level::full}) {
        const bool accepted = Polish::accept(answer, line, level);
        Polish::accept(line, answer, level);
        if (accepted) {
            FUZZ_CHECK(wordsInOrder(answer, line));
            FUZZ_CHECK(answer == line || Polish::needsModel(line, level));
        }
        if (!Polish::rawTokens(line).isEmpty())
            FUZZ_CHECK(Polish::accept(line, line, level));
    }
    const QString swept = Polish::sweep(line.trimmed());
    const QString opened = Polish::dropOpener(swept);
    const QString rules = Polish::dropRepeats(opened);
    FUZZ_CHECK(rules == opened || Polish::accept(rules, opened, Polish::Level::standard));
    return 0;
}
