#include "AtspiLink.h"

#include <dbus/dbus.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::atspi {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kFocusEvent = "object:state-changed:focused";
constexpr const char* kFocusMatch =
    "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'";
// Without a bus, connecting is tried again after this long.
constexpr auto kRetry = std::chrono::seconds(2);
// Applications come and go over a long run; those announced longest ago are
// forgotten first.
constexpr std::size_t kMaxApplications = 32;
// What the bus daemon and the registry are asked is remembered per
// connection; a long run meets many short-lived programs.
constexpr std::size_t kMaxRemembered = 512;
// A program flooding the bus with announcements must not hold up the jobs.
constexpr int kTakeBoundMs = 10;

const char* const kRoleNames[] = {
    "invalid", "accelerator label", "alert", "animation", "arrow", "calendar", "canvas", "check box",
    "check menu item", "color chooser", "column header", "combo box", "date editor", "desktop icon",
    "desktop frame", "dial", "dialog", "directory pane", "drawing area", "file chooser", "filler",
    "focus traversable", "font chooser", "frame", "glass pane", "html container", "icon", "image",
    "internal frame", "label", "layered pane", "list", "list item", "menu", "menu bar", "menu item",
    "option pane", "page tab", "page tab list", "panel", "password text", "popup menu", "progress bar",
    "push button", "radio button", "radio menu item", "root pane", "row header", "scroll bar", "scroll pane",
    "separator", "slider", "spin button", "split pane", "status bar", "table", "table cell",
    "table column header", "table row header", "tearoff menu item", "terminal", "text", "toggle button",
    "tool bar", "tool tip", "tree", "tree table", "unknown", "viewport", "window", "extended", "header",
    "footer", "paragraph", "ruler", "application", "autocomplete", "editbar", "embedded", "entry", "chart",
    "caption", "document frame", "heading", "page", "section", "redundant object", "form", "link",
    "input method window", "table row", "tree item", "document spreadsheet", "document presentation",
    "document text", "document web", "document email", "comment", "list box", "grouping", "image map",
    "notification", "info bar", "level bar", "title bar", "block quote", "audio", "video", "definition",
    "article", "landmark", "log", "marquee", "math", "rating", "timer", "static", "math fraction", "math root",
    "subscript", "superscript", "description list", "description term", "description value", "footnote",
    "content deletion", "content insertion", "mark", "suggestion", "push button menu",
};

double seconds()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::string key(const Ref& object)
{
    return object.bus + '\n' + object.path;
}

// The first argument of a reply as a basic value of the given type.
template <typename T>
bool first(const Reply& reply, int type, T* out)
{
    DBusMessageIter it;
    if (!reply || !dbus_message_iter_init(reply.get(), &it) || dbus_message_iter_get_arg_type(&it) != type)
        return false;
    dbus_message_iter_get_basic(&it, out);
    return true;
}

// An object reference "(so)" at the iterator.
std::optional<Ref> refAt(DBusMessageIter* it)
{
    if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRUCT)
        return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(it, &fields);
    const char* bus = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING)
        return std::nullopt;
    dbus_message_iter_get_basic(&fields, &bus);
    dbus_message_iter_next(&fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH)
        return std::nullopt;
    dbus_message_iter_get_basic(&fields, &path);
    Ref out{bus, path};
    // The bus's way of saying "no object".
    if (out.path == "/org/a11y/atspi/null")
        return Ref{};
    return out;
}

// A list of object references "a(so)" as the reply's first argument.
std::vector<Ref> refsOf(const Reply& reply)
{
    std::vector<Ref> out;
    DBusMessageIter it;
    if (!reply || !dbus_message_iter_init(reply.get(), &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return out;
    DBusMessageIter items;
    dbus_message_iter_recurse(&it, &items);
    while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT) {
        if (auto ref = refAt(&items); ref && !ref->empty())
            out.push_back(*ref);
        dbus_message_iter_next(&items);
    }
    return out;
}

void appendInts(DBusMessageIter* it, std::initializer_list<dbus_int32_t> values)
{
    DBusMessageIter array;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "i", &array);
    for (dbus_int32_t v : values)
        dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &v);
    dbus_message_iter_close_container(it, &array);
}

void appendInt(DBusMessageIter* it, dbus_int32_t value)
{
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &value);
}

// The accessibility bus's address: from the environment, or from its
// launcher on the session bus (asked on a connection of our own, closed again).
std::string busAddress()
{
    if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env)
        return env;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!session) {
        dbus_error_free(&error);
        return {};
    }
    dbus_connection_set_exit_on_disconnect(session, FALSE);
    std::string address;
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    if (call) {
        Reply reply(dbus_connection_send_with_reply_and_block(session, call, kCallMs, &error));
        dbus_message_unref(call);
        const char* value = nullptr;
        if (first(reply, DBUS_TYPE_STRING, &value) && value)
            address = value;
    }
    dbus_error_free(&error);
    dbus_connection_close(session);
    dbus_connection_unref(session);
    return address;
}

} // namespace

QString roleName(quint32 role)
{
    if (role < std::size(kRoleNames))
        return QString::fromLatin1(kRoleNames[role]);
    return QStringLiteral("unknown");
}

Reply& Reply::operator=(Reply&& other) noexcept
{
    if (this != &other) {
        if (message_)
            dbus_message_unref(message_);
        message_ = other.message_;
        other.message_ = nullptr;
    }
    return *this;
}

Reply::~Reply()
{
    if (message_)
        dbus_message_unref(message_);
}

bool Reply::is(const char* signature) const
{
    return message_ && dbus_message_has_signature(message_, signature);
}

Link::~Link()
{
    drop();
}

void Link::drop()
{
    if (!connection_)
        return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
    listening_ = false;
    pids_.clear();
    toolkits_.clear();
    interfaces_.clear();
    entries_.clear();
}

bool Link::up()
{
    if (connection_ && dbus_connection_get_is_connected(connection_))
        return true;
    drop();
    if (Clock::now() < retryAt_)
        return false;
    retryAt_ = Clock::now() + kRetry;
    const std::string address = busAddress();
    if (address.empty())
        return false;
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    if (!connection_) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    if (!dbus_bus_register(connection_, &error)) {
        dbus_error_free(&error);
        drop();
        return false;
    }
    if (holds_ > 0)
        listen();
    return true;
}

bool Link::hung(const std::string& bus)
{
    return held_.held(bus, seconds());
}

bool Link::askAgainIfHung(const Ref& object)
{
    return held_.askAgain(object.bus, seconds(), [&] { return answersAgain(object, kAskAgainMs); });
}

Reply Link::call(const Ref& object, const char* interface, const char* method, const Args& args)
{
    unanswered_ = false;
    if (object.empty() || !up() || hung(object.bus))
        return {};
    DBusMessage* message = dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(), interface, method);
    if (!message)
        return {};
    if (args) {
        DBusMessageIter it;
        dbus_message_iter_init_append(message, &it);
        args(&it);
    }
    DBusError error;
    dbus_error_init(&error);
    Reply reply(dbus_connection_send_with_reply_and_block(connection_, message, kCallMs, &error));
    dbus_message_unref(message);
    if (!reply && (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT))) {
        unanswered_ = true;
        markHung(object.bus);
    }
    dbus_error_free(&error);
    return reply;
}

void Link::markHung(const std::string& bus)
{
    held_.letPass(bus, seconds());
}

bool Link::answersAgain(const Ref& object, int boundMs)
{
    if (object.empty() || !up())
        return false;
    // Asked even while it counts as hung: this is how it stops counting so.
    DBusMessage* message =
        dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(), "org.freedesktop.DBus.Properties", "Get");
    if (!message)
        return false;
    const char* interface = kAccessible;
    const char* name = "ChildCount";
    dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    const Reply reply(dbus_connection_send_with_reply_and_block(connection_, message, std::max(boundMs, 1), &error));
    dbus_message_unref(message);
    bool answered = bool(reply);
    if (!reply) {
        const bool silent =
            dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT);
        const bool gone = dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN)
                          || dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER)
                          || dbus_error_has_name(&error, DBUS_ERROR_DISCONNECTED);
        // An error the application sent itself is an answer too.
        answered = !silent && !gone && dbus_error_is_set(&error);
        if (silent)
            markHung(object.bus);
    }
    dbus_error_free(&error);
    if (answered)
        held_.answered(object.bus);
    return answered;
}

std::optional<quint32> Link::role(const Ref& object)
{
    dbus_uint32_t value = 0;
    const Reply reply = call(object, kAccessible, "GetRole");
    if (!reply.is("u") || !first(reply, DBUS_TYPE_UINT32, &value))
        return std::nullopt;
    return value;
}

std::optional<States> Link::states(const Ref& object)
{
    const Reply reply = call(object, kAccessible, "GetState");
    if (!reply.is("au"))
        return std::nullopt;
    DBusMessageIter it;
    DBusMessageIter words;
    dbus_message_iter_init(reply.get(), &it);
    dbus_message_iter_recurse(&it, &words);
    const dbus_uint32_t* word = nullptr;
    int count = 0;
    dbus_message_iter_get_fixed_array(&words, &word, &count);
    if (count < 2)
        return std::nullopt;
    return States{quint64(word[1]) << 32 | word[0]};
}

std::optional<int> Link::intProperty(const Ref& object, const char* interface, const char* name)
{
    const Reply reply = call(object, "org.freedesktop.DBus.Properties", "Get", [&](DBusMessageIter* it) {
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &interface);
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &name);
    });
    DBusMessageIter it;
    if (!reply.is("v") || !dbus_message_iter_init(reply.get(), &it))
        return std::nullopt;
    DBusMessageIter variant;
    dbus_message_iter_recurse(&it, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_INT32)
        return std::nullopt;
    dbus_int32_t value = 0;
    dbus_message_iter_get_basic(&variant, &value);
    return value;
}

std::string Link::toolkitOf(const std::string& bus)
{
    if (const auto it = toolkits_.find(bus); it != toolkits_.end())
        return it->second;
    const char* interface = "org.a11y.atspi.Application";
    const char* name = "ToolkitName";
    const Reply reply = call(Ref{bus, "/org/a11y/atspi/accessible/root"}, "org.freedesktop.DBus.Properties", "Get",
                             [&](DBusMessageIter* it) {
                                 dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &interface);
                                 dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &name);
                             });
    DBusMessageIter it;
    if (!reply.is("v") || !dbus_message_iter_init(reply.get(), &it))
        return {}; // asked again next time
    DBusMessageIter variant;
    dbus_message_iter_recurse(&it, &variant);
    std::string toolkit;
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
        const char* value = nullptr;
        dbus_message_iter_get_basic(&variant, &value);
        toolkit = value ? value : "";
    }
    if (toolkits_.size() > kMaxRemembered)
        toolkits_.clear();
    toolkits_[bus] = toolkit;
    return toolkit;
}

std::optional<int> Link::childCount(const Ref& object)
{
    return intProperty(object, kAccessible, "ChildCount");
}

std::optional<Ref> Link::childAt(const Ref& object, int index)
{
    const Reply reply = call(object, kAccessible, "GetChildAtIndex", [&](DBusMessageIter* it) { appendInt(it, index); });
    DBusMessageIter it;
    if (!reply.is("(so)") || !dbus_message_iter_init(reply.get(), &it))
        return std::nullopt;
    auto child = refAt(&it);
    if (!child || child->empty())
        return std::nullopt;
    return child;
}

bool Link::offers(const Ref& object, const char* interface)
{
    const std::string id = key(object);
    auto known = interfaces_.find(id);
    if (known == interfaces_.end()) {
        const Reply reply = call(object, kAccessible, "GetInterfaces");
        if (!reply.is("as"))
            return false; // not remembered: the next question asks again
        std::vector<std::string> names;
        DBusMessageIter it;
        DBusMessageIter items;
        dbus_message_iter_init(reply.get(), &it);
        dbus_message_iter_recurse(&it, &items);
        while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING) {
            const char* name = nullptr;
            dbus_message_iter_get_basic(&items, &name);
            names.emplace_back(name);
            dbus_message_iter_next(&items);
        }
        if (interfaces_.size() > kMaxRemembered)
            interfaces_.clear();
        known = interfaces_.emplace(id, std::move(names)).first;
    }
    return std::find(known->second.begin(), known->second.end(), interface) != known->second.end();
}

qint64 Link::pidOf(const std::string& bus)
{
    if (const auto it = pids_.find(bus); it != pids_.end())
        return it->second;
    const Reply reply = call(Ref{"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", [&](DBusMessageIter* it) {
                                 const char* name = bus.c_str();
                                 dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &name);
                             });
    dbus_uint32_t pid = 0;
    if (!reply.is("u") || !first(reply, DBUS_TYPE_UINT32, &pid))
        return 0; // gone, or the daemon did not answer: asked again next time
    if (pids_.size() > kMaxRemembered)
        pids_.clear();
    pids_[bus] = pid;
    return pid;
}

std::vector<Ref> Link::applications()
{
    return refsOf(call(Ref{kRegistry, "/org/a11y/atspi/accessible/root"}, kAccessible, "GetChildren"));
}

std::optional<std::optional<Ref>> Link::matchFocused(const Ref& root)
{
    if (!offers(root, "org.a11y.atspi.Collection"))
        return std::nullopt;
    // The match rule "(aiia{ss}iaiiasib)": every element whose states
    // include "focused", whatever its attributes, roles and interfaces.
    const quint64 focused = quint64(1) << ATSPI_STATE_FOCUSED;
    const Reply reply = call(root, "org.a11y.atspi.Collection", "GetMatches", [&](DBusMessageIter* it) {
        DBusMessageIter rule;
        dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &rule);
        appendInts(&rule, {dbus_int32_t(focused & 0xffffffffu), dbus_int32_t(focused >> 32)});
        appendInt(&rule, ATSPI_Collection_MATCH_ALL);
        DBusMessageIter attributes;
        dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "{ss}", &attributes);
        dbus_message_iter_close_container(&rule, &attributes);
        appendInt(&rule, ATSPI_Collection_MATCH_NONE);
        appendInts(&rule, {0, 0, 0, 0});
        appendInt(&rule, ATSPI_Collection_MATCH_NONE);
        DBusMessageIter interfaces;
        dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "s", &interfaces);
        dbus_message_iter_close_container(&rule, &interfaces);
        appendInt(&rule, ATSPI_Collection_MATCH_NONE);
        dbus_bool_t invert = FALSE;
        dbus_message_iter_append_basic(&rule, DBUS_TYPE_BOOLEAN, &invert);
        dbus_message_iter_close_container(it, &rule);
        dbus_uint32_t sort = ATSPI_Collection_SORT_ORDER_CANONICAL;
        dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &sort);
        appendInt(it, 1);
        dbus_bool_t traverse = TRUE;
        dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &traverse);
    });
    if (!reply.is("a(so)"))
        return std::nullopt;
    const std::vector<Ref> found = refsOf(reply);
    if (found.empty())
        return std::optional<Ref>();
    return std::optional<Ref>(found.front());
}

void Link::listen()
{
    if (listening_ || !connection_)
        return;
    // No reply is waited for: the rule is in place before the next call returns.
    dbus_bus_add_match(connection_, kFocusMatch, nullptr);
    // The registry tells the applications that somebody listens; until then
    // they announce nothing.
    call(Ref{kRegistry, "/org/a11y/atspi/registry"}, kRegistry, "RegisterEvent", [](DBusMessageIter* it) {
        const char* event = kFocusEvent;
        const char* anyApplication = "";
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &event);
        DBusMessageIter properties;
        dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &properties);
        dbus_message_iter_close_container(it, &properties);
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &anyApplication);
    });
    listening_ = true;
}

void Link::follow()
{
    if (holds_++ > 0)
        return;
    if (up())
        listen();
}

void Link::unfollow()
{
    if (holds_ == 0 || --holds_ > 0)
        return;
    if (listening_ && connection_) {
        call(Ref{kRegistry, "/org/a11y/atspi/registry"}, kRegistry, "DeregisterEvent", [](DBusMessageIter* it) {
            const char* event = kFocusEvent;
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &event);
        });
        dbus_bus_remove_match(connection_, kFocusMatch, nullptr);
    }
    listening_ = false;
    // What the programs announced is old news from now on.
    entries_.clear();
    takeAnnouncements();
}

void Link::takeAnnouncements()
{
    if (!connection_)
        return;
    // Never blocks: reads what has arrived and takes it off the queue.
    dbus_connection_read_write(connection_, 0);
    const QDeadlineTimer bound(kTakeBoundMs);
    while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        if (listening_ && dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "StateChanged")) {
            DBusMessageIter it;
            const char* kind = nullptr;
            dbus_int32_t gained = 0;
            if (dbus_message_iter_init(message, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
                dbus_message_iter_get_basic(&it, &kind);
                dbus_message_iter_next(&it);
                if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_INT32)
                    dbus_message_iter_get_basic(&it, &gained);
            }
            const char* sender = dbus_message_get_sender(message);
            const char* path = dbus_message_get_path(message);
            if (kind && std::strcmp(kind, "focused") == 0 && sender && path)
                take(Ref{sender, path}, gained != 0);
        } else if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL && !dbus_message_get_no_reply(message)) {
            // Nothing is offered here; a caller gets its answer at once.
            if (DBusMessage* error = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "nothing here")) {
                dbus_connection_send(connection_, error, nullptr);
                dbus_message_unref(error);
            }
        }
        dbus_message_unref(message);
        if (bound.hasExpired())
            break;
    }
}

void Link::take(const Ref& element, bool gained)
{
    ++announcements_;
    if (gained) {
        remember(element);
        return;
    }
    // Only the element that lost the focus is forgotten: the one that gained
    // it may have been announced first.
    forget(element);
}

void Link::remember(const Ref& element)
{
    if (!following() || element.empty())
        return;
    auto same = std::find_if(entries_.begin(), entries_.end(),
                             [&](const Entry& e) { return e.element.bus == element.bus; });
    if (same == entries_.end()) {
        if (entries_.size() >= kMaxApplications)
            entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                            [](const Entry& a, const Entry& b) { return a.order < b.order; }));
        entries_.push_back(Entry{element, 0, -1});
        same = entries_.end() - 1;
    }
    same->element = element;
    same->order = ++order_;
}

void Link::forget(const Ref& element)
{
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.element == element; }),
                   entries_.end());
}

void Link::learnPids()
{
    // Asking the bus daemon can find the bus gone, and dropping the link
    // clears the entries: no entry is held across a question.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].pid >= 0)
            continue;
        const std::string bus = entries_[i].element.bus;
        const qint64 pid = pidOf(bus);
        if (i < entries_.size() && entries_[i].element.bus == bus)
            entries_[i].pid = pid;
    }
}

std::optional<Ref> Link::newest(const std::function<bool(qint64)>& wanted)
{
    learnPids();
    const Entry* best = nullptr;
    for (const Entry& entry : entries_) {
        if (wanted(entry.pid) && (!best || entry.order > best->order))
            best = &entry;
    }
    return best ? std::optional(best->element) : std::nullopt;
}

std::optional<Ref> Link::lastIn(qint64 pid)
{
    return newest([pid](qint64 entryPid) { return entryPid == pid; });
}

std::optional<Ref> Link::latest(qint64 ownPid)
{
    return newest([ownPid](qint64 pid) { return pid != 0 && pid != ownPid; });
}

} // namespace platform::atspi
