// MediaControl: the media players of the desktop session and their play state.
//
// Real backend: MPRIS over D-Bus. Every name on the session bus that starts
// with "org.mpris.MediaPlayer2." is a player; its PlaybackStatus property
// ("Playing", "Paused", "Stopped") is its state, and Pause and Play on
// org.mpris.MediaPlayer2.Player change it. Players that belong to this
// process are left out. Each call waits at most a short bound for a player
// to answer; a player that does not answer is left out (or the call is lost),
// so a hung player never holds the caller for long.
// Fake: FakeMediaControl, a table of players and the calls made.
//
// Threading: one thread at a time (MediaPause calls it on its own queue);
// every call blocks for at most the bound.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <memory>

namespace platform {

struct MediaPlayer {
    enum class Status { playing, paused, stopped };
    QString id; // the player's bus name, "org.mpris.MediaPlayer2.<name>"
    Status status = Status::stopped;
};

class MediaControl {
public:
    virtual ~MediaControl() = default;
    // Every player that answers, in bus-name order.
    virtual QList<MediaPlayer> players() = 0;
    // Asks one player to pause or to play; false when it could not be asked.
    virtual bool pause(const QString& id) = 0;
    virtual bool play(const QString& id) = 0;
};

// MPRIS on a bus: the session bus unless another connection is given (tests).
std::unique_ptr<MediaControl> mprisMediaControl();
std::unique_ptr<MediaControl> mprisMediaControl(const QDBusConnection& bus);

} // namespace platform
