#include "platform/FakeSoundPlayer.h"

namespace platform {

namespace {

class FakeSound final : public Sound {
public:
    FakeSound(QString path, std::pair<double, float> sound, std::shared_ptr<QStringList> log)
        : path_(std::move(path)), seconds_(sound.first), loudness_(sound.second), log_(std::move(log)) {}
    double duration() const override { return seconds_; }
    float loudness() const override { return loudness_; }
    void play() override
    {
        playing_ = true;
        *log_ << QStringLiteral("play ") + path_;
    }
    void stop() override
    {
        if (playing_)
            *log_ << QStringLiteral("stop ") + path_;
        playing_ = false;
    }
    bool isPlaying() const override { return playing_; }

private:
    QString path_;
    double seconds_;
    float loudness_;
    std::shared_ptr<QStringList> log_;
    bool playing_ = false;
};

} // namespace

SoundPtr FakeSoundPlayer::open(const QString& path)
{
    const auto it = durations_.constFind(path);
    if (it == durations_.constEnd())
        return nullptr;
    *log_ << QStringLiteral("open ") + path;
    return std::make_shared<FakeSound>(path, *it, log_);
}

QStringList FakeSoundPlayer::played() const
{
    QStringList out;
    for (const QString& line : *log_) {
        if (line.startsWith(QLatin1String("play ")))
            out << line.mid(5);
    }
    return out;
}

} // namespace platform
