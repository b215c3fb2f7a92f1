// What a program on the accessibility bus answers about its text field: the
// first line is the field's text, the rest decides every answer (its shape,
// and any number it holds). The selection read lies inside the text; a
// selection written sends offsets inside the text only, in order, and never
// more than a bounded number of calls.
#include "Fuzz.h"

#include "platform/fake/AnsweringLink.h"
#include "platform/linux/AtspiText.h"

#include <climits>

using namespace platform::atspi;

namespace {

dbus_int32_t number(FuzzInput& in)
{
    switch (in.number(6)) {
    case 0: return INT_MIN;
    case 1: return INT_MAX;
    case 2: return -1;
    default: {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | in.byte();
        return dbus_int32_t(v);
    }
    }
}

// Mostly an answer of the right shape; sometimes none, or the wrong one.
Reply answer(FuzzInput& in, const AnsweringLink::Call& call, const QByteArray& text)
{
    switch (in.number(8)) {
    case 0: return {};
    case 1: return boolReply(in.flag());
    case 2: return intsReply({number(in)});
    default: break;
    }
    if (call.method == "GetInterfaces")
        return namesReply({kText, kEditableText});
    if (call.method == "Get") {
        const QString name = call.strings.value(1);
        if (name == "CharacterCount" && in.flag())
            return intPropertyReply(in.flag() ? int(QString::fromUtf8(text).size())
                                              : int(QString::fromUtf8(text).toUcs4().size()));
        return intPropertyReply(number(in));
    }
    if (call.method == "GetText")
        return textReply(text);
    if (call.method == "GetNSelections")
        return intsReply({number(in)});
    if (call.method == "GetSelection")
        return intsReply({number(in), number(in)});
    return boolReply(in.flag());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const QByteArray text = in.line().toUtf8();
    const qsizetype units = QString::fromUtf8(text).size();
    const Ref field{":1.1", "/field"};
    // A question's own calls: the text (interfaces, length, text), the
    // selection count, and at most the bounded clearing and one edit.
    const std::size_t bound = kMaxSelections + 6;

    AnsweringLink reader([&](const AnsweringLink::Call& call) { return answer(in, call, text); });
    if (const auto span = readSelection(reader, field))
        FUZZ_CHECK(inside(span->location, span->length, units));
    FUZZ_CHECK(reader.calls.size() <= bound);

    const platform::TextSpan wanted{number(in), number(in)};
    AnsweringLink writer([&](const AnsweringLink::Call& call) { return answer(in, call, text); });
    writeSelection(writer, field, wanted);
    FUZZ_CHECK(writer.calls.size() <= bound);
    for (const auto& call : writer.calls) {
        // Offsets in code points or UTF-16 units: never past the units.
        if (call.method == "SetCaretOffset" || call.method == "AddSelection" || call.method == "SetSelection") {
            const std::size_t first = call.method == "SetSelection" ? 1 : 0;
            for (std::size_t i = first; i < call.ints.size(); ++i)
                FUZZ_CHECK(call.ints[i] >= 0 && call.ints[i] <= units);
            if (call.ints.size() == first + 2)
                FUZZ_CHECK(call.ints[first] < call.ints[first + 1]);
            FUZZ_CHECK(inside(wanted.location, wanted.length, units));
        }
        if (call.method == "RemoveSelection")
            FUZZ_CHECK(call.ints.size() == 1 && call.ints[0] >= 0 && call.ints[0] < kMaxSelections);
    }
    return 0;
}
