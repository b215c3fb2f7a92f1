#include "presentation/Feedback.h"

#include "foundation/Paths.h"
#include "foundation/Permissions.h"
#include "foundation/SoundGate.h"
#include "platform/Scheduler.h"
#include "platform/SystemLog.h"
#include "presentation/HUD.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

constexpr double kMessageSeconds = 4.0;

double wallSeconds()
{
    return double(platform::Scheduler::shared().now().toMSecsSinceEpoch()) / 1000.0;
}

// Every sound and line started, with when it ends as planned. The gate stays
// closed until the latest end of those still playing; one that was cut off
// (a newer sound or line stopped it) only holds it for a short echo. What
// played is told to the gate a little longer, for buffers the microphone
// captured before now, each sound for all of its length: a long one's end
// is past its gate, but its echo may still be in the microphone.
struct Started {
    std::weak_ptr<platform::Sound> sound;
    double from = 0;
    double ends = 0;
    float loudness = 0;
    bool line = false;
    std::optional<double> stoppedAt;
    double plays = 0; // when all of it has played: its echo is told that long
};
std::vector<Started> g_started; // main thread only

constexpr double kEcho = 0.1;
constexpr double kToldAfter = 2.0;

void gateFollowsWhatPlays()
{
    const double now = wallSeconds();
    double until = 0;
    double silent = 0;
    std::vector<SoundGate::Played> played;
    std::erase_if(g_started, [&](Started& s) {
        const platform::SoundPtr sound = s.sound.lock();
        const bool playing = sound && sound->isPlaying();
        if (!playing && !s.stoppedAt)
            s.stoppedAt = now;
        const double ends = playing ? s.ends : std::min(s.ends, *s.stoppedAt + kEcho);
        if (ends > now) {
            until = std::max(until, ends);
            if (s.line)
                silent = std::max(silent, ends);
        }
        if (std::max(ends, s.plays) + kToldAfter <= now)
            return true;
        played.push_back({s.from, playing ? s.plays : std::min(s.plays, *s.stoppedAt), s.loudness});
        return false;
    });
    SoundGate::until.store(until);
    SoundGate::silentUntil.store(silent);
    SoundGate::setPlayed(std::move(played));
}

// The user talks over a line: it stops at once.
void hushLines()
{
    for (const Started& s : g_started) {
        if (!s.line)
            continue;
        if (const platform::SoundPtr sound = s.sound.lock(); sound && sound->isPlaying())
            sound->stop();
    }
    gateFollowsWhatPlays();
}

void started(const platform::SoundPtr& sound, double ends, bool line)
{
    SoundGate::hush.store(&hushLines);
    const double now = wallSeconds();
    g_started.push_back({sound, now, ends, sound->loudness(), line, std::nullopt,
                         std::max(ends, now + sound->duration() + kEcho)});
    gateFollowsWhatPlays();
}

} // namespace

void Feedback::resetForTesting()
{
    g_started.clear();
    gateFollowsWhatPlays();
}

std::optional<Feedback::Speech> Feedback::speechFrom(const QString& raw)
{
    if (raw == QLatin1String("off"))
        return Speech::off;
    if (raw == QLatin1String("refusals"))
        return Speech::refusals;
    if (raw == QLatin1String("refusalsAndState"))
        return Speech::refusalsAndState;
    return std::nullopt;
}

Feedback::Speech Feedback::speechSetting(const QString& raw)
{
    return speechFrom(raw).value_or(Speech::refusals);
}

Feedback::Voice Feedback::voiceSetting(const QString& raw)
{
    return raw == QLatin1String("male") ? Voice::male : Voice::female;
}

QString Feedback::soundOf(Tone tone) const
{
    switch (tone) {
    case Tone::opening:
        return startSound;
    case Tone::closing:
        return stopSound;
    case Tone::confirm:
        return QStringLiteral("Tink");
    case Tone::refusal:
        return QStringLiteral("Funk");
    case Tone::failure:
    case Tone::alarm:
        return QStringLiteral("Basso");
    case Tone::question:
        return QStringLiteral("Purr");
    case Tone::silent:
        break;
    }
    return {};
}

void Feedback::play(Tone tone)
{
    if (soundsOn)
        play(soundOf(tone));
}

void Feedback::play(const QString& named)
{
    if (named.isEmpty())
        return;
    const std::optional<QString> file = soundFile(named);
    if (!file)
        return;
    platform::SoundPtr sound = platform::SoundPlayer::shared().open(*file);
    if (!sound)
        return;
    if (playing)
        playing->stop();
    sound->stop();
    sound->play();
    playing = sound;
    // The newest sound cut the last one off; a spoken line may still play.
    started(sound, wallSeconds() + std::min(sound->duration(), 0.8) + kEcho, false);
    Permissions::log(QStringLiteral("sound: ") + named);
}

void Feedback::announce(const QString& text, Tone tone, const std::optional<QString>& spoken)
{
    if (hud)
        hud->flash(text, kMessageSeconds);
    announceShown(tone, spoken);
}

void Feedback::announceShown(Tone tone, const std::optional<QString>& spoken)
{
    play(tone);
    if (speech == Speech::refusalsAndState && spoken)
        speakLine(*spoken);
}

void Feedback::tell(const QString& sound, const QString& text, const QString& spoken)
{
    if (soundsOn)
        play(sound);
    if (hud)
        hud->flash(text, kMessageSeconds);
    if (speech != Speech::off)
        speakLine(spoken);
}

bool Feedback::speakLine(const QString& line)
{
    // The user is talking: a line now would talk over them, and the
    // microphone would have to be deaf to it for as long. What it says
    // is in the pill.
    if (SoundGate::heard.load())
        return false;
    return speak(line, voice, player);
}

void Feedback::takeStarted()
{
    // A line from before would talk over the user's first words.
    if (player && player->isPlaying())
        player->stop();
    gateFollowsWhatPlays();
}

void Feedback::failed(const QString& text, const QString& spoken)
{
    tell(QStringLiteral("Basso"), text, spoken);
}

void Feedback::refuse(const QString& text, const QString& spoken)
{
    tell(QStringLiteral("Funk"), text, spoken);
}

void Feedback::ask(const QString& spoken)
{
    if (soundsOn)
        play(QStringLiteral("Purr"));
    if (speech != Speech::off)
        speakLine(spoken);
}

QString Feedback::clipName(const QString& line)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char c : line.toUtf8()) {
        h ^= quint64(static_cast<unsigned char>(c));
        h *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(h, 16, 16, QLatin1Char('0'));
}

std::optional<QString> Feedback::clip(const QString& line, Voice voice)
{
    const QString file = Paths::resources() + QStringLiteral("/voice/")
        + (voice == Voice::male ? QStringLiteral("male/") : QStringLiteral("female/")) + clipName(line)
        + QStringLiteral(".wav");
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

std::optional<QString> Feedback::soundFile(const QString& name)
{
    // A name is a plain file stem, never a path.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString file = Paths::resources() + QStringLiteral("/sounds/") + name + QStringLiteral(".wav");
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

bool Feedback::speak(const QString& line, Voice voice, platform::SoundPtr& slot)
{
    if (slot)
        slot->stop();
    const std::optional<QString> file = clip(line, voice);
    platform::SoundPtr sound = file ? platform::SoundPlayer::shared().open(*file) : nullptr;
    if (!sound) {
        platform::systemLog(QStringLiteral("Pellix: no recording for a spoken line"));
        gateFollowsWhatPlays(); // the line stopped above no longer holds it
        return false;
    }
    slot = sound;
    sound->play();
    // The microphone may be open while the line plays: its words are kept
    // out of the recording.
    started(sound, wallSeconds() + sound->duration() + kEcho, true);
    return true;
}
