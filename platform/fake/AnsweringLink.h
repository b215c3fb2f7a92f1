// AnsweringLink: an accessibility link with no bus behind it. Every call is
// recorded with its arguments and answered by a function standing in for
// the application, so what programs may answer (anything) can be played to
// the code that asks.
#pragma once

#include "linux/AtspiLink.h"

#include <dbus/dbus.h>

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace platform::atspi {

class AnsweringLink final : public Link {
public:
    struct Call {
        std::string method;
        std::vector<int> ints;
        QStringList strings;
    };
    // An empty reply is "no answer".
    using Answer = std::function<Reply(const Call&)>;

    explicit AnsweringLink(Answer answer) : answer_(std::move(answer)) {}

    Reply call(const Ref&, const char* interface, const char* method, const Args& args = {}) override
    {
        Call call{method, {}, {}};
        if (args) {
            DBusMessage* message = dbus_message_new_method_call("app.test", "/field", interface, method);
            DBusMessageIter it;
            dbus_message_iter_init_append(message, &it);
            args(&it);
            if (dbus_message_iter_init(message, &it)) {
                do {
                    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_INT32) {
                        dbus_int32_t value = 0;
                        dbus_message_iter_get_basic(&it, &value);
                        call.ints.push_back(value);
                    } else if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
                        const char* value = nullptr;
                        dbus_message_iter_get_basic(&it, &value);
                        call.strings << QString::fromUtf8(value);
                    }
                } while (dbus_message_iter_next(&it));
            }
            dbus_message_unref(message);
        }
        calls.push_back(call);
        return answer_(calls.back());
    }

    std::vector<Call> calls;

private:
    Answer answer_;
};

// Replies as an application sends them.
inline Reply replyWith(const std::function<void(DBusMessageIter*)>& fill)
{
    DBusMessage* message = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
    DBusMessageIter it;
    dbus_message_iter_init_append(message, &it);
    fill(&it);
    return Reply(message);
}
inline Reply intsReply(std::initializer_list<dbus_int32_t> values)
{
    return replyWith([&](DBusMessageIter* it) {
        for (dbus_int32_t v : values)
            dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v);
    });
}
inline Reply boolReply(bool value)
{
    return replyWith([&](DBusMessageIter* it) {
        dbus_bool_t b = value;
        dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
    });
}
inline Reply textReply(const QByteArray& utf8)
{
    return replyWith([&](DBusMessageIter* it) {
        const char* s = utf8.constData();
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
    });
}
// A property's value, as org.freedesktop.DBus.Properties.Get gives it.
inline Reply intPropertyReply(dbus_int32_t value)
{
    return replyWith([&](DBusMessageIter* it) {
        DBusMessageIter variant;
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "i", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &value);
        dbus_message_iter_close_container(it, &variant);
    });
}
inline Reply namesReply(const std::vector<const char*>& names)
{
    return replyWith([&](DBusMessageIter* it) {
        DBusMessageIter array;
        dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &array);
        for (const char* name : names)
            dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &name);
        dbus_message_iter_close_container(it, &array);
    });
}

} // namespace platform::atspi
