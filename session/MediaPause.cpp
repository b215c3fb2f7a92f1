#include "session/MediaPause.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr double kWatchEvery = 0.5;
constexpr double kWatchFor = 10;

QString listed(const QSet<QString>& ids)
{
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    return QLatin1Char('[') + sorted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QStringList sortedList(const QSet<QString>& ids)
{
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    return sorted;
}

} // namespace

MediaPause::MediaPause(std::unique_ptr<platform::MediaControl> control, platform::Scheduler& scheduler)
    : control_(std::move(control)), scheduler_(scheduler)
{
}

MediaPause::~MediaPause()
{
    *alive_ = false;
    endWatch();
}

void MediaPause::log(const QString& line)
{
    if (onLog)
        onLog(line);
}

QSet<QString> MediaPause::outputting()
{
    QSet<QString> ids;
    if (!control_)
        return ids;
    for (const platform::MediaPlayer& p : control_->players())
        if (p.status == platform::MediaPlayer::Status::playing)
            ids.insert(p.id);
    return ids;
}

void MediaPause::takeStarted()
{
    if (!enabled || active_)
        return;
    pressed_ = false;
    paused_.clear();
    active_ = true;
    before_ = outputting();
    if (before_.isEmpty()) {
        log(QStringLiteral("media: nothing playing"));
        return;
    }
    log(QStringLiteral("media: pressing pause; playing ") + listed(before_));
    pressed_ = true;
    for (const QString& id : sortedList(before_))
        control_->pause(id);
    watchStarted_ = scheduler_.uptime();
    endWatch();
    std::weak_ptr<bool> alive = alive_;
    watch_ = scheduler_.every(kWatchEvery, [this, alive] {
        if (auto a = alive.lock(); a && *a)
            watchTick();
    });
}

void MediaPause::watchTick()
{
    QList<platform::MediaPlayer> now = control_->players();
    std::sort(now.begin(), now.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const platform::MediaPlayer& p : now) {
        if (before_.contains(p.id) && !paused_.contains(p.id) && p.status == platform::MediaPlayer::Status::paused) {
            log(QStringLiteral("media: paused ") + p.id);
            paused_.insert(p.id);
        }
    }
    if (paused_.size() == before_.size()) {
        endWatch();
        return;
    }
    if (scheduler_.uptime() - watchStarted_ > kWatchFor) {
        log(QStringLiteral("media: no visible effect after %1s").arg(kWatchFor));
        endWatch();
    }
}

void MediaPause::endWatch()
{
    if (watch_)
        watch_->cancel();
    watch_.reset();
}

void MediaPause::takeEnded()
{
    if (!active_)
        return;
    active_ = false;
    // A take shorter than the first tick still gets one look at the players.
    if (watch_ && pressed_)
        watchTick();
    endWatch();
    if (!pressed_)
        return;
    pressed_ = false;

    QSet<QString> playing;
    QSet<QString> pausedNow;
    for (const platform::MediaPlayer& p : control_->players()) {
        if (p.status == platform::MediaPlayer::Status::playing)
            playing.insert(p.id);
        else if (p.status == platform::MediaPlayer::Status::paused)
            pausedNow.insert(p.id);
    }
    const QSet<QString> started = playing - before_;
    if (!started.isEmpty()) {
        log(QStringLiteral("media: ") + listed(started) + QStringLiteral(" started during the take; leaving it"));
        return;
    }
    // Only players seen to change to Paused are played again: one that never
    // paused could start playback the user never had on.
    if (paused_.isEmpty()) {
        log(QStringLiteral("media: nothing was seen to pause; leaving it"));
        return;
    }
    for (const QString& id : sortedList(paused_)) {
        if (playing.contains(id)) {
            log(QStringLiteral("media: ") + id + QStringLiteral(" resumed by the user; leaving it"));
        } else if (pausedNow.contains(id)) {
            log(QStringLiteral("media: resuming ") + id);
            control_->play(id);
        } else {
            log(QStringLiteral("media: ") + id + QStringLiteral(" stopped or quit; leaving it"));
        }
    }
}
