// Stops a program (SIGSTOP) the moment another program takes the clipboard.
// When Pellix pastes, that is as its paste chord goes out to the program in
// front: the chord then waits in the stopped program's queue, unread, as it
// does in a program that hangs just then, until the test lets it go on.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <thread>

namespace testing_e2e {

class StopAtThePaste {
public:
    explicit StopAtThePaste(qint64 pid);
    ~StopAtThePaste();
    StopAtThePaste(const StopAtThePaste&) = delete;
    StopAtThePaste& operator=(const StopAtThePaste&) = delete;

    // It watches the clipboard.
    bool ready() const { return watch_.joinable(); }
    // It has stopped the program.
    bool stopped() const { return stopped_; }

private:
    struct Display;
    void watch();

    qint64 pid_;
    std::unique_ptr<Display> display_;
    std::thread watch_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stopped_{false};
};

} // namespace testing_e2e
