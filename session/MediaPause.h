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
// their recording has started and takeEnded() when it has stopped, on the
// main thread. A player may take its time to answer over D-Bus, so every
// question to the players, and every decision on what they answered, runs
// on a serial queue of its own ("pellix.media") in the order of the calls;
// the main thread only hands them over. Timers come from the scheduler.
#pragma once

#include "platform/MediaControl.h"
#include "platform/Scheduler.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class MediaPause {
public:
    explicit MediaPause(std::unique_ptr<platform::MediaControl> control = platform::mprisMediaControl(),
                        platform::Scheduler& scheduler = platform::Scheduler::shared());
    // Work already handed over still runs: a pending take end still plays
    // again what was paused.
    ~MediaPause();
    MediaPause(const MediaPause&) = delete;
    MediaPause& operator=(const MediaPause&) = delete;

    // Pausing is switched on (the setting pauseMedia); read by takeStarted().
    bool enabled = false;
    // Receives one line per decision, on the media queue; the program leaves
    // it unset. Taken at each takeStarted() and takeEnded().
    std::function<void(const QString&)> onLog;

    void takeStarted();
    void takeEnded();

    // What the current take did, once the queue has caught up, for the
    // owner's tests.
    QSet<QString> before() const;
    QSet<QString> paused() const;
    bool pressed() const;
    bool active() const;
    bool watching() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    platform::QueuePtr queue_;
};
