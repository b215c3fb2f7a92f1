#include "session/MediaPause.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>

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

// Everything below runs on the media queue; the mutex only lets the owner's
// tests read the fields from another thread.
struct MediaPause::State {
    State(std::unique_ptr<platform::MediaControl> c, platform::Scheduler& s) : control(std::move(c)), scheduler(s) {}

    std::unique_ptr<platform::MediaControl> control;
    platform::Scheduler& scheduler;
    std::weak_ptr<platform::SerialQueue> queue;
    std::function<void(const QString&)> onLog;

    mutable std::mutex mutex;
    QSet<QString> before; // players playing when the take started
    bool pressed = false; // pause was sent and not yet undone
    QSet<QString> paused; // players seen to change to Paused after the pause
    bool active = false;
    platform::TimerPtr watch;
    double watchStarted = 0; // scheduler uptime
    // A look at the players is queued: a player slower than the watch's
    // beat does not pile looks up behind it.
    std::atomic<bool> lookQueued{false};

    void log(const QString& line)
    {
        if (onLog)
            onLog(line);
    }

    QSet<QString> outputting()
    {
        QSet<QString> ids;
        if (!control)
            return ids;
        for (const platform::MediaPlayer& p : control->players())
            if (p.status == platform::MediaPlayer::Status::playing)
                ids.insert(p.id);
        return ids;
    }

    void started(const std::shared_ptr<State>& self)
    {
        if (active)
            return;
        const QSet<QString> playing = outputting();
        {
            std::lock_guard guard(mutex);
            pressed = false;
            paused.clear();
            active = true;
            before = playing;
        }
        if (playing.isEmpty()) {
            log(QStringLiteral("media: nothing playing"));
            return;
        }
        log(QStringLiteral("media: pressing pause; playing ") + listed(playing));
        {
            std::lock_guard guard(mutex);
            pressed = true;
        }
        for (const QString& id : sortedList(playing))
            control->pause(id);
        watchStarted = scheduler.uptime();
        endWatch();
        // The beat runs on the main thread and only queues a look.
        std::weak_ptr<State> weak = self;
        platform::TimerPtr timer = scheduler.every(kWatchEvery, [weak] {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || state->lookQueued.exchange(true))
                return;
            if (const platform::QueuePtr q = state->queue.lock())
                q->async([state] {
                    state->lookQueued = false;
                    if (state->watching())
                        state->watchTick();
                });
            else
                state->lookQueued = false;
        });
        std::lock_guard guard(mutex);
        watch = std::move(timer);
    }

    void watchTick()
    {
        QList<platform::MediaPlayer> now = control->players();
        std::sort(now.begin(), now.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        for (const platform::MediaPlayer& p : now) {
            if (before.contains(p.id) && !paused.contains(p.id) && p.status == platform::MediaPlayer::Status::paused) {
                log(QStringLiteral("media: paused ") + p.id);
                std::lock_guard guard(mutex);
                paused.insert(p.id);
            }
        }
        if (paused.size() == before.size()) {
            endWatch();
            return;
        }
        if (scheduler.uptime() - watchStarted > kWatchFor) {
            log(QStringLiteral("media: no visible effect after %1s").arg(kWatchFor));
            endWatch();
        }
    }

    bool watching() const
    {
        std::lock_guard guard(mutex);
        return bool(watch);
    }

    void endWatch()
    {
        std::lock_guard guard(mutex);
        if (watch)
            watch->cancel();
        watch.reset();
    }

    void ended()
    {
        if (!active)
            return;
        {
            std::lock_guard guard(mutex);
            active = false;
        }
        // A take shorter than the first look still gets one look at the players.
        if (watching() && pressed)
            watchTick();
        endWatch();
        if (!pressed)
            return;
        {
            std::lock_guard guard(mutex);
            pressed = false;
        }

        QSet<QString> playing;
        QSet<QString> pausedNow;
        for (const platform::MediaPlayer& p : control->players()) {
            if (p.status == platform::MediaPlayer::Status::playing)
                playing.insert(p.id);
            else if (p.status == platform::MediaPlayer::Status::paused)
                pausedNow.insert(p.id);
        }
        const QSet<QString> startedSince = playing - before;
        if (!startedSince.isEmpty()) {
            log(QStringLiteral("media: ") + listed(startedSince) + QStringLiteral(" started during the take; leaving it"));
            return;
        }
        // Only players seen to change to Paused are played again: one that never
        // paused could start playback the user never had on.
        if (paused.isEmpty()) {
            log(QStringLiteral("media: nothing was seen to pause; leaving it"));
            return;
        }
        for (const QString& id : sortedList(paused)) {
            if (playing.contains(id)) {
                log(QStringLiteral("media: ") + id + QStringLiteral(" resumed by the user; leaving it"));
            } else if (pausedNow.contains(id)) {
                log(QStringLiteral("media: resuming ") + id);
                control->play(id);
            } else {
                log(QStringLiteral("media: ") + id + QStringLiteral(" stopped or quit; leaving it"));
            }
        }
    }
};

MediaPause::MediaPause(std::unique_ptr<platform::MediaControl> control, platform::Scheduler& scheduler)
    : state_(std::make_shared<State>(std::move(control), scheduler)),
      queue_(scheduler.makeQueue(QStringLiteral("pellix.media")))
{
    state_->queue = queue_;
}

MediaPause::~MediaPause()
{
    // What is queued runs out first; then no watch is left behind.
    queue_.reset();
    state_->endWatch();
}

void MediaPause::takeStarted()
{
    if (!enabled)
        return;
    queue_->async([state = state_, log = onLog] {
        state->onLog = log;
        state->started(state);
    });
}

void MediaPause::takeEnded()
{
    queue_->async([state = state_, log = onLog] {
        state->onLog = log;
        state->ended();
    });
}

QSet<QString> MediaPause::before() const
{
    std::lock_guard guard(state_->mutex);
    return state_->before;
}

QSet<QString> MediaPause::paused() const
{
    std::lock_guard guard(state_->mutex);
    return state_->paused;
}

bool MediaPause::pressed() const
{
    std::lock_guard guard(state_->mutex);
    return state_->pressed;
}

bool MediaPause::active() const
{
    std::lock_guard guard(state_->mutex);
    return state_->active;
}

bool MediaPause::watching() const
{
    return state_->watching();
}
