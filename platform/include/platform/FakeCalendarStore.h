// FakeCalendarStore: an in-memory CalendarStore for tests. It answers at
// once, keeps what was added, and can be told to refuse access or saving.
#pragma once

#include "platform/CalendarStore.h"

#include <mutex>

namespace platform {

class FakeCalendarStore final : public CalendarStore {
public:
    bool answers = true;                 // false: no store runs (access refused)
    std::optional<QString> saveError;    // set: every save fails with it
    QList<Task> tasks;
    QList<Event> events;
    int accessAsked = 0;

    bool reachable(List) override
    {
        std::lock_guard lock(mutex_);
        ++accessAsked;
        return answers;
    }
    std::optional<QString> addTask(const Task& task) override
    {
        std::lock_guard lock(mutex_);
        if (saveError)
            return saveError;
        tasks.append(task);
        return std::nullopt;
    }
    std::optional<QString> addEvent(const Event& event) override
    {
        std::lock_guard lock(mutex_);
        if (saveError)
            return saveError;
        events.append(event);
        return std::nullopt;
    }

private:
    std::mutex mutex_;
};

} // namespace platform
