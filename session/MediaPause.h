// MediaPause: pauses the media players that are playing while a take
// records, and plays them again afterwards.
//
// On this desktop the players are MPRIS players (platform/MediaControl.h),
// so each one is paused and resumed by name instead of with a shared
// play/pause key. At take start every player whose status is Playing is sent
// Pause, and a 0.5-second watch notes which of them change to Paused (for at
// most 10 seconds). At take end exactly those are sent Play again, unless the
// user resumed them or another player began playing during the take. A
// player that never changed to Paused is never sent Play: it could start
// playback the user never had on.
//
// The session, the single take and listen-and-return call takeStarted() once
// their recording has started and takeEnded() when it has stopped. Main
// thread only; timers come from the scheduler.
#pragma once

#include "platform/MediaControl.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class MediaPause {
public:
    explicit MediaPause(std::unique_ptr<platform::MediaControl> control = platform::mprisMediaControl(),
                        platform::Scheduler& scheduler = platform::Scheduler::shared());
    ~MediaPause();
    MediaPause(const MediaPause&) = delete;
    MediaPause& operator=(const MediaPause&) = delete;

    // Pausing is switched on (the setting pauseMedia).
    bool enabled = false;
    // Receives one line per decision; the program leaves it unset.
    std::function<void(const QString&)> onLog;

    void takeStarted();
    void takeEnded();

    // The players now playing, by bus name.
    QSet<QString> outputting();

    // What the current take did, for the owner's tests.
    const QSet<QString>& before() const { return before_; }
    const QSet<QString>& paused() const { return paused_; }
    bool pressed() const { return pressed_; }
    bool active() const { return active_; }
    bool watching() const { return bool(watch_); }

private:
    void watchTick();
    void endWatch();
    void log(const QString& line);

    std::unique_ptr<platform::MediaControl> control_;
    platform::Scheduler& scheduler_;
    QSet<QString> before_; // players playing when the take started
    bool pressed_ = false; // pause was sent and not yet undone
    QSet<QString> paused_; // players seen to change to Paused after the pause
    bool active_ = false;
    platform::TimerPtr watch_;
    double watchStarted_ = 0; // scheduler uptime
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
