// AtspiText: a field's text and selection as asked over the accessibility
// link. What another program answers is outside input (any program on the
// bus, and whatever text a web page holds, reaches us this way): every offset
// and count it gives is clamped to the text it belongs to, and no answer
// makes a question ask more than a few calls.
//
// Threading: the bus thread only, like the link.
#pragma once

#include "AtspiLink.h"
#include "platform/Accessibility.h"

#include <dbus/dbus.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace platform::atspi {

inline constexpr const char* kText = "org.a11y.atspi.Text";
inline constexpr const char* kEditableText = "org.a11y.atspi.EditableText";
// A field rarely holds more than one selection; a program that claims more
// gets at most this many calls to clear them.
inline constexpr int kMaxSelections = 8;

// Arguments of a call, appended in order.
inline void put(DBusMessageIter* it, dbus_int32_t value)
{
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &value);
}
inline void put(DBusMessageIter* it, bool value)
{
    dbus_bool_t b = value ? TRUE : FALSE;
    dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
}
inline void put(DBusMessageIter* it, const QByteArray& utf8)
{
    const char* s = utf8.constData();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
}

template <typename... A>
Link::Args args(A... values)
{
    return [=](DBusMessageIter* it) { (put(it, values), ...); };
}

// A reply of one boolean that is true.
bool yes(const Reply& reply);

// The reply's int32 arguments, in order; none when the signature differs.
template <std::size_t N>
std::optional<std::array<dbus_int32_t, N>> ints(const Reply& reply)
{
    DBusMessageIter it;
    if (!reply || !dbus_message_iter_init(reply.get(), &it))
        return std::nullopt;
    std::array<dbus_int32_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INT32)
            return std::nullopt;
        dbus_message_iter_get_basic(&it, &out[i]);
        dbus_message_iter_next(&it);
    }
    return out;
}

// The span lies inside a text of `size` units (no sum that can overflow).
inline bool fits(TextSpan span, qsizetype size)
{
    return span.location >= 0 && span.length >= 0 && span.location <= size && span.length <= size - span.location;
}

// The field's text and how the application counts offsets: the bus counts
// code points, but some toolkits hand out UTF-16 indices.
struct Snapshot {
    QString text;
    bool utf16 = false;
    // The text's length in the application's unit.
    int busLength() const;
    // From our UTF-16 units (inside the text) to the application's offsets.
    int toBus(int units) const;
    // From an offset the application gave to UTF-16 units, clamped to the text.
    int fromBus(int offset) const;
};

// The field's text; none when it offers no text or does not answer.
std::optional<Snapshot> readText(Link& link, const Ref& field);
// The field's selection, or its caret as an empty span, inside its text.
std::optional<TextSpan> readSelection(Link& link, const Ref& field);
// Makes span (inside the text) the field's selection, or its caret when empty.
bool writeSelection(Link& link, const Ref& field, TextSpan span);

} // namespace platform::atspi
