// FakeMediaControl: players in a table for tests. pause() and play() are
// recorded in `calls` ("pause <id>", "play <id>") and change the player's
// status at once unless the player is in `ignoring` (a player that ignores us).
// Every call runs `onCall` first (a test makes the players hang there).
#pragma once

#include "platform/MediaControl.h"

#include <QSet>
#include <QStringList>

#include <functional>

namespace platform {

class FakeMediaControl final : public MediaControl {
public:
    QList<MediaPlayer> players() override;
    bool pause(const QString& id) override;
    bool play(const QString& id) override;

    // Sets (or adds) a player's status without recording a call.
    void set(const QString& id, MediaPlayer::Status status);
    void remove(const QString& id);

    QList<MediaPlayer> table;
    QSet<QString> ignoring; // players that take the call but do not change
    QStringList calls;
    std::function<void()> onCall;
};

} // namespace platform
