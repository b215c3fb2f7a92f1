#include "AtspiText.h"

#include "platform/TextOffsets.h"

#include <algorithm>

namespace platform::atspi {

bool yes(const Reply& reply)
{
    DBusMessageIter it;
    dbus_bool_t value = FALSE;
    if (!reply.is("b") || !dbus_message_iter_init(reply.get(), &it))
        return false;
    dbus_message_iter_get_basic(&it, &value);
    return value;
}

int Snapshot::busLength() const
{
    return utf16 ? int(text.size()) : codePointOffset(text, int(text.size()));
}

int Snapshot::toBus(int units) const
{
    return utf16 ? units : codePointOffset(text, units);
}

int Snapshot::fromBus(int offset) const
{
    if (offset <= 0)
        return 0;
    return utf16 ? std::min(offset, int(text.size())) : utf16Offset(text, offset);
}

std::optional<Snapshot> readText(Link& link, const Ref& field)
{
    if (!link.offers(field, kText))
        return std::nullopt;
    const auto count = link.intProperty(field, kText, "CharacterCount");
    if (!count)
        return std::nullopt;
    const Reply reply = link.call(field, kText, "GetText", args(dbus_int32_t(0), dbus_int32_t(*count)));
    DBusMessageIter it;
    const char* s = nullptr;
    if (!reply.is("s") || !dbus_message_iter_init(reply.get(), &it))
        return std::nullopt;
    dbus_message_iter_get_basic(&it, &s);
    Snapshot snap{QString::fromUtf8(s)};
    snap.utf16 = *count == snap.text.size() && codePointOffset(snap.text, int(snap.text.size())) != *count;
    return snap;
}

std::optional<TextSpan> readSelection(Link& link, const Ref& field)
{
    const auto value = readText(link, field);
    if (!value)
        return std::nullopt;
    const auto n = ints<1>(link.call(field, kText, "GetNSelections"));
    if (n && (*n)[0] > 0) {
        if (const auto range = ints<2>(link.call(field, kText, "GetSelection", args(dbus_int32_t(0))))) {
            const int start = value->fromBus(std::min((*range)[0], (*range)[1]));
            const int end = value->fromBus(std::max((*range)[0], (*range)[1]));
            if (end > start)
                return TextSpan{start, end - start};
        }
    }
    const auto caret = link.intProperty(field, kText, "CaretOffset");
    if (caret && *caret >= 0)
        return TextSpan{value->fromBus(*caret), 0};
    return std::nullopt;
}

bool writeSelection(Link& link, const Ref& field, TextSpan span)
{
    const auto value = readText(link, field);
    if (!value || !fits(span, value->text.size()))
        return false;
    const dbus_int32_t start = value->toBus(span.location);
    const dbus_int32_t end = value->toBus(span.location + span.length);
    const auto n = ints<1>(link.call(field, kText, "GetNSelections"));
    // A text holds at most one selection per character.
    const int count = n ? std::clamp<int>((*n)[0], 0, std::min(kMaxSelections, value->busLength())) : 0;
    if (start == end) {
        for (int i = count - 1; i >= 0; --i)
            link.call(field, kText, "RemoveSelection", args(dbus_int32_t(i)));
        return yes(link.call(field, kText, "SetCaretOffset", args(start)));
    }
    if (count > 0)
        return yes(link.call(field, kText, "SetSelection", args(dbus_int32_t(0), start, end)));
    return yes(link.call(field, kText, "AddSelection", args(start, end)));
}

} // namespace platform::atspi
