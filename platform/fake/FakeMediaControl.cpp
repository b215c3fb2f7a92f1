#include "platform/FakeMediaControl.h"

namespace platform {

void FakeMediaControl::set(const QString& id, MediaPlayer::Status status)
{
    for (MediaPlayer& p : table) {
        if (p.id == id) {
            p.status = status;
            return;
        }
    }
    table.append({id, status});
}

void FakeMediaControl::remove(const QString& id)
{
    table.removeIf([&](const MediaPlayer& p) { return p.id == id; });
}

QList<MediaPlayer> FakeMediaControl::players()
{
    if (onCall)
        onCall();
    return table;
}

bool FakeMediaControl::pause(const QString& id)
{
    if (onCall)
        onCall();
    calls << QStringLiteral("pause ") + id;
    if (!ignoring.contains(id))
        for (MediaPlayer& p : table)
            if (p.id == id && p.status == MediaPlayer::Status::playing)
                p.status = MediaPlayer::Status::paused;
    return true;
}

bool FakeMediaControl::play(const QString& id)
{
    if (onCall)
        onCall();
    calls << QStringLiteral("play ") + id;
    if (!ignoring.contains(id))
        for (MediaPlayer& p : table)
            if (p.id == id)
                p.status = MediaPlayer::Status::playing;
    return true;
}

} // namespace platform
