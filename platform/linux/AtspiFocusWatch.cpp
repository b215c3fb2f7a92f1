// libatspi pulls in GLib, whose headers use "signals" as a name.
#undef signals
#include <atspi/atspi.h>

#include "AtspiFocusWatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

namespace platform {

namespace {

constexpr const char* kFocusEvent = "object:state-changed:focused";
// Applications come and go over a long run; those announced longest ago are
// forgotten first.
constexpr std::size_t kMaxApplications = 32;
// An application that floods the bus (thousands of new widgets) must not
// hold up the caller: what is left is handed over by the main loop, and the
// caller checks the element it gets in any case.
constexpr int kTakeBoundMs = 10;

// Set while the connection hands an announcement to us: taking in pending
// ones from there would dispatch the connection inside its own dispatch.
bool g_inEvent = false;

const char* busNameOf(AtspiAccessible* element)
{
    const AtspiApplication* app = element ? element->parent.app : nullptr;
    return app && app->bus_name ? app->bus_name : nullptr;
}

} // namespace

void keepOnlyInterfaces(AtspiAccessible* element)
{
    if (element && element->parent.app)
        element->parent.app->cache = ATSPI_CACHE_INTERFACES;
}

AtspiFocusWatch& AtspiFocusWatch::shared()
{
    static AtspiFocusWatch watch;
    return watch;
}

AtspiFocusWatch::AtspiFocusWatch()
    : listener_(atspi_event_listener_new(&AtspiFocusWatch::onEvent, this, nullptr))
{
}

AtspiFocusWatch::~AtspiFocusWatch()
{
    // Lives until the process exits; the bus connection may be gone by then,
    // so a listener still registered is left so.
    for (Entry& entry : entries_)
        g_object_unref(entry.element);
}

void AtspiFocusWatch::follow()
{
    if (holds_++ > 0 || !listener_)
        return;
    GError* error = nullptr;
    listening_ = atspi_event_listener_register(listener_, kFocusEvent, &error);
    // An error alone means the registry did not answer; the match rule is in
    // place all the same.
    if (error)
        g_error_free(error);
}

void AtspiFocusWatch::unfollow()
{
    if (holds_ == 0 || --holds_ > 0 || !listening_)
        return;
    GError* error = nullptr;
    atspi_event_listener_deregister(listener_, kFocusEvent, &error);
    if (error)
        g_error_free(error);
    listening_ = false;
    // What the programs announced is old news from now on.
    while (!entries_.empty())
        drop(entries_.size() - 1);
}

void AtspiFocusWatch::onEvent(AtspiEvent* event, void* watch)
{
    g_inEvent = true;
    static_cast<AtspiFocusWatch*>(watch)->take(event->source, event->detail1 != 0);
    g_inEvent = false;
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiFocusWatch::takePending()
{
    if (!listening_ || taking_ || g_inEvent)
        return;
    DBusConnection* bus = atspi_get_a11y_bus();
    if (!bus)
        return;
    taking_ = true;
    // Never blocks: reads what has arrived, then hands it to the listeners.
    dbus_connection_read_write(bus, 0);
    const QDeadlineTimer bound(kTakeBoundMs);
    while (!bound.hasExpired() && dbus_connection_get_dispatch_status(bus) == DBUS_DISPATCH_DATA_REMAINS)
        dbus_connection_dispatch(bus);
    taking_ = false;
}

void AtspiFocusWatch::take(AtspiAccessible* source, bool gained)
{
    const char* bus = busNameOf(source);
    if (!bus)
        return;
    ++announcements_;
    if (gained) {
        put(source);
        return;
    }
    // Only the element that lost the focus is forgotten: the one that gained
    // it may have been announced first.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].element == source) {
            drop(i);
            return;
        }
}

void AtspiFocusWatch::put(AtspiAccessible* element)
{
    const char* bus = busNameOf(element);
    if (!bus)
        return;
    keepOnlyInterfaces(element);
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.busName == bus; });
    if (same == entries_.end()) {
        if (entries_.size() >= kMaxApplications) {
            const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                                 [](const Entry& a, const Entry& b) { return a.order < b.order; });
            drop(std::size_t(oldest - entries_.begin()));
        }
        entries_.push_back(Entry{bus, nullptr, 0, -1});
        same = entries_.end() - 1;
    }
    g_object_ref(element);
    if (same->element)
        g_object_unref(same->element);
    same->element = element;
    same->order = ++order_;
}

void AtspiFocusWatch::drop(std::size_t i)
{
    g_object_unref(entries_[i].element);
    entries_.erase(entries_.begin() + qsizetype(i));
}

qint64 AtspiFocusWatch::pidOf(Entry& entry)
{
    // A connection's process never changes; the bus daemon answers, not the
    // application.
    if (entry.pid < 0) {
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(entry.element, &error);
        if (error) {
            g_error_free(error);
            entry.pid = 0; // gone from the bus
        } else {
            entry.pid = pid;
        }
    }
    return entry.pid;
}

AtspiAccessible* AtspiFocusWatch::lastIn(qint64 pid)
{
    Entry* best = nullptr;
    for (Entry& entry : entries_)
        if (pidOf(entry) == pid && (!best || entry.order > best->order))
            best = &entry;
    return best ? static_cast<AtspiAccessible*>(g_object_ref(best->element)) : nullptr;
}

AtspiAccessible* AtspiFocusWatch::latest()
{
    const qint64 own = QCoreApplication::applicationPid();
    Entry* best = nullptr;
    for (Entry& entry : entries_) {
        const qint64 pid = pidOf(entry);
        if (pid != 0 && pid != own && (!best || entry.order > best->order))
            best = &entry;
    }
    return best ? static_cast<AtspiAccessible*>(g_object_ref(best->element)) : nullptr;
}

void AtspiFocusWatch::remember(AtspiAccessible* element)
{
    if (listening_)
        put(element);
}

void AtspiFocusWatch::forget(AtspiAccessible* element)
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].element == element) {
            drop(i);
            return;
        }
}

} // namespace platform
