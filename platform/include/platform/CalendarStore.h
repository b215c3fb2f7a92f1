// CalendarStore: the desktop's own store of tasks and events, where
// reminders and calendar events go so that the desktop's calendar and task
// apps show them and alert at their time.
//
// The real store is Evolution Data Server through libecal
// (linux/EdsCalendarStore.cpp): a task is a VTODO in the default task list,
// an event a VEVENT in the default calendar, both written in UTC. "Access"
// means the store answers on the session bus and its default list of that
// kind is writable. FakeCalendarStore keeps items in memory for tests.
//
// Threading: every call may block on D-Bus for seconds; call it off the main
// thread. Safe from any thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

class CalendarStore {
public:
    enum class List { tasks, events };

    struct Task {
        QString summary;
        std::optional<QDateTime> due; // with an alarm at that time
    };
    struct Event {
        QString summary;
        QDateTime start; // timed events
        QDateTime end;
        std::optional<QDate> day; // an all-day event on this day instead
    };

    virtual ~CalendarStore() = default;

    // True when the store answers and the default list of that kind takes new items.
    virtual bool reachable(List list) = 0;
    // Adds the item to the default list; nullopt when it was saved, else the reason.
    virtual std::optional<QString> addTask(const Task& task) = 0;
    virtual std::optional<QString> addEvent(const Event& event) = 0;

    // The process-wide store; Evolution Data Server unless another was installed.
    static CalendarStore& shared();
    // Installs a store for the process (tests); nullptr restores the real one.
    // Returns the one it replaces, for the caller to put back.
    static CalendarStore* install(CalendarStore* store);
};

} // namespace platform
