// FakeSoundPlayer: an in-memory SoundPlayer for tests. Files "exist" when
// their path was given a duration (and a loudness) with add(); every open,
// play and stop is written to log() as "open <path>", "play <path>", "stop <path>".
#pragma once

#include "platform/SoundPlayer.h"

#include <QHash>
#include <QStringList>

#include <utility>

namespace platform {

class FakeSoundPlayer final : public SoundPlayer {
public:
    void add(const QString& path, double seconds, float loudness = 0.25f) { durations_.insert(path, {seconds, loudness}); }
    SoundPtr open(const QString& path) override;

    QStringList& log() { return *log_; }
    // The paths played, in order, without the opens and stops.
    QStringList played() const;

private:
    QHash<QString, std::pair<double, float>> durations_;
    std::shared_ptr<QStringList> log_ = std::make_shared<QStringList>();
};

} // namespace platform
