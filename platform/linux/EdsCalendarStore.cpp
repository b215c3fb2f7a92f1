// The calendar store on Evolution Data Server: the desktop's calendar and
// task apps read the same store, show what is added here and alert at its
// alarms. Every call opens its own registry and client, so nothing stale is
// kept between requests and a store started later is found.
//
// libecal pulls in GLib, whose headers use "signals" as a name.
#undef signals
#include <libecal/libecal.h>

#include "platform/CalendarStore.h"

#include <atomic>
#include <memory>

namespace platform {

namespace {

// How long a list may take to come on line (local lists are at once).
constexpr guint32 kConnectSeconds = 10;

template <typename T>
struct GUnref {
    void operator()(T* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

QString take(GError* error, const QString& otherwise)
{
    if (!error)
        return otherwise;
    QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

struct Connection {
    GPtr<ECalClient> client;
    QString error;
};

Connection connect(CalendarStore::List list)
{
    GError* error = nullptr;
    GPtr<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &error));
    if (!registry)
        return {nullptr, take(error, QStringLiteral("The calendar store does not answer."))};
    const bool tasks = list == CalendarStore::List::tasks;
    GPtr<ESource> source(tasks ? e_source_registry_ref_default_task_list(registry.get())
                               : e_source_registry_ref_default_calendar(registry.get()));
    if (!source)
        return {nullptr, QStringLiteral("The calendar store has no default list.")};
    EClient* client = e_cal_client_connect_sync(
        source.get(), tasks ? E_CAL_CLIENT_SOURCE_TYPE_TASKS : E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kConnectSeconds,
        nullptr, &error);
    if (!client)
        return {nullptr, take(error, QStringLiteral("The default list could not be opened."))};
    GPtr<ECalClient> calendar(E_CAL_CLIENT(client));
    if (e_client_is_readonly(client))
        return {nullptr, QStringLiteral("The default list is read-only.")};
    return {std::move(calendar), QString()};
}

ICalTime* utcTime(const QDateTime& t)
{
    return i_cal_time_new_from_timet_with_zone(t.toSecsSinceEpoch(), 0, i_cal_timezone_get_utc_timezone());
}

ICalTime* dayTime(const QDate& day)
{
    ICalTime* t = i_cal_time_new_null_time();
    i_cal_time_set_date(t, day.year(), day.month(), day.day());
    i_cal_time_set_is_date(t, TRUE);
    return t;
}

// Takes the time.
void setDate(ECalComponent* comp, ICalTime* time,
             void (*setter)(ECalComponent*, const ECalComponentDateTime*))
{
    ECalComponentDateTime* value = e_cal_component_datetime_new_take(time, nullptr);
    setter(comp, value);
    e_cal_component_datetime_free(value);
}

GPtr<ECalComponent> component(ECalComponentVType type, const QString& summary)
{
    GPtr<ECalComponent> comp(e_cal_component_new());
    e_cal_component_set_new_vtype(comp.get(), type);
    gchar* uid = e_util_generate_uid();
    e_cal_component_set_uid(comp.get(), uid);
    g_free(uid);
    const QByteArray text = summary.toUtf8();
    ECalComponentText* value = e_cal_component_text_new(text.constData(), nullptr);
    e_cal_component_set_summary(comp.get(), value);
    e_cal_component_text_free(value);
    return comp;
}

std::optional<QString> save(CalendarStore::List list, ECalComponent* comp)
{
    Connection connection = connect(list);
    if (!connection.client)
        return connection.error;
    GError* error = nullptr;
    gchar* uid = nullptr;
    const gboolean saved = e_cal_client_create_object_sync(connection.client.get(),
                                                           e_cal_component_get_icalcomponent(comp),
                                                           E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error);
    g_free(uid);
    if (!saved)
        return take(error, QStringLiteral("The item was not saved."));
    return std::nullopt;
}

class EdsCalendarStore final : public CalendarStore {
public:
    bool reachable(List list) override { return connect(list).client != nullptr; }

    std::optional<QString> addTask(const Task& task) override
    {
        GPtr<ECalComponent> comp = component(E_CAL_COMPONENT_TODO, task.summary);
        if (task.due) {
            setDate(comp.get(), utcTime(*task.due), e_cal_component_set_due);
            ECalComponentAlarm* alarm = e_cal_component_alarm_new();
            e_cal_component_alarm_set_action(alarm, E_CAL_COMPONENT_ALARM_DISPLAY);
            const QByteArray text = task.summary.toUtf8();
            e_cal_component_alarm_take_description(alarm, e_cal_component_text_new(text.constData(), nullptr));
            ICalTime* at = utcTime(*task.due);
            e_cal_component_alarm_take_trigger(alarm, e_cal_component_alarm_trigger_new_absolute(at));
            g_object_unref(at);
            e_cal_component_add_alarm(comp.get(), alarm);
            e_cal_component_alarm_free(alarm);
        }
        return save(List::tasks, comp.get());
    }

    std::optional<QString> addEvent(const Event& event) override
    {
        GPtr<ECalComponent> comp = component(E_CAL_COMPONENT_EVENT, event.summary);
        if (event.day) {
            setDate(comp.get(), dayTime(*event.day), e_cal_component_set_dtstart);
            setDate(comp.get(), dayTime(event.day->addDays(1)), e_cal_component_set_dtend);
        } else {
            setDate(comp.get(), utcTime(event.start), e_cal_component_set_dtstart);
            setDate(comp.get(), utcTime(event.end), e_cal_component_set_dtend);
        }
        return save(List::events, comp.get());
    }
};

std::atomic<CalendarStore*> g_installed{nullptr};

} // namespace

CalendarStore& CalendarStore::shared()
{
    if (CalendarStore* store = g_installed.load())
        return *store;
    static EdsCalendarStore real;
    return real;
}

CalendarStore* CalendarStore::install(CalendarStore* store)
{
    return g_installed.exchange(store);
}

} // namespace platform
