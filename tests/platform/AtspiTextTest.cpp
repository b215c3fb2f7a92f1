// A field's selection as read and written over the accessibility bus, with
// answers no honest program gives: whatever comes back, the span handed on
// lies inside the text, and a question makes a bounded number of calls.
#include "fake/AnsweringLink.h"
#include "linux/AtspiText.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

using namespace platform::atspi;
using platform::TextSpan;

namespace platform {
void PrintTo(const TextSpan& span, std::ostream* out)
{
    *out << '{' << span.location << ", " << span.length << '}';
}
} // namespace platform

namespace {

// One text field as a program reports it.
struct Field {
    QByteArray text;
    int count = 0; // what it says the text's length is
    int selections = 0;
    int start = 0;
    int end = 0;
    int caret = 0;

    AnsweringLink link()
    {
        return AnsweringLink([this](const AnsweringLink::Call& call) -> Reply {
            if (call.method == "GetInterfaces")
                return namesReply({kText, kEditableText});
            if (call.method == "Get" && call.strings.value(1) == "CharacterCount")
                return intPropertyReply(count);
            if (call.method == "Get" && call.strings.value(1) == "CaretOffset")
                return intPropertyReply(caret);
            if (call.method == "GetText")
                return textReply(text);
            if (call.method == "GetNSelections")
                return intsReply({selections});
            if (call.method == "GetSelection")
                return intsReply({start, end});
            return boolReply(true);
        });
    }
};

const Ref kField{":1.1", "/field"};

std::vector<AnsweringLink::Call> edits(const AnsweringLink& link)
{
    std::vector<AnsweringLink::Call> out;
    for (const auto& call : link.calls)
        if (call.method == "SetSelection" || call.method == "AddSelection" || call.method == "SetCaretOffset"
            || call.method == "RemoveSelection")
            out.push_back(call);
    return out;
}

} // namespace

TEST(AtspiText, SelectionReadIsClampedToTheText)
{
    // "a😀b": three code points, four UTF-16 units.
    const QByteArray emoji = QString::fromUtf8("a\U0001F600b").toUtf8();
    struct Case {
        const char* what;
        Field field;
        std::optional<TextSpan> read;
    } cases[] = {
        {"start at INT_MIN", {"hello", 5, 1, INT_MIN, 3, 0}, TextSpan{0, 3}},
        {"start at INT_MIN, UTF-16 offsets", {emoji, 4, 1, INT_MIN, 2, 0}, TextSpan{0, 2}},
        {"end past the text", {emoji, 4, 1, 1, INT_MAX, 0}, TextSpan{1, 3}},
        {"negative selection falls back to the caret", {"hello", 5, 1, -9, -2, 2}, TextSpan{2, 0}},
        {"negative selection, UTF-16 offsets", {emoji, 4, 1, -9, -2, 1}, TextSpan{1, 0}},
        {"caret past the end", {"hello", 5, 0, 0, 0, INT_MAX}, TextSpan{5, 0}},
        {"code points turned into UTF-16 units", {emoji, 3, 1, 1, 2, 0}, TextSpan{1, 2}},
    };
    for (auto& c : cases) {
        auto link = c.field.link();
        EXPECT_EQ(readSelection(link, kField), c.read) << c.what;
    }
}

TEST(AtspiText, SelectionWrittenOnlyInsideTheTextWithBoundedCalls)
{
    struct Case {
        const char* what;
        Field field;
        TextSpan span;
        bool written;
        std::vector<std::vector<int>> sent; // the offsets of each edit call
    } cases[] = {
        {"span past INT_MAX", {"hello", 5, 0}, {INT_MAX, 5}, false, {}},
        {"negative span", {"hello", 5, 0}, {-3, 2}, false, {}},
        {"the emoji selected, in code points", {QString::fromUtf8("a\U0001F600b").toUtf8(), 3, 0}, {1, 2}, true, {{1, 2}}},
        {"a caret where a program claims a million selections",
         {"hello", 5, 1000000},
         {2, 0},
         true,
         {{4}, {3}, {2}, {1}, {0}, {2}}},
        {"a caret where a program claims a negative count", {"hello", 5, INT_MIN}, {5, 0}, true, {{5}}},
    };
    for (auto& c : cases) {
        auto link = c.field.link();
        EXPECT_EQ(writeSelection(link, kField, c.span), c.written) << c.what;
        std::vector<std::vector<int>> sent;
        for (const auto& call : edits(link))
            sent.push_back(call.ints);
        EXPECT_EQ(sent, c.sent) << c.what;
        EXPECT_LE(link.calls.size(), std::size_t(kMaxSelections + 8)) << c.what;
    }
}
