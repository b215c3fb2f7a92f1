// The real SoundPlayer: one PulseAudio playback stream per sound, fed from
// memory and drained to its end, so a short sound is heard whole from the
// first one after launch on (works with PipeWire's PulseAudio service too).
//
// One threaded main loop and context serve the process; every call into
// libpulse from the main thread holds the loop's lock, and none of them
// waits for the server: a server that hangs costs a sound, never the caller.
#include "platform/SoundPlayer.h"

#include "platform/Wav.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Wav {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint32_t byteRate = 0;
};

// The samples and layout of a 16-bit PCM WAV file (sounds and spoken lines
// are small); nullopt for anything else.
std::optional<std::pair<QByteArray, Wav>> readWav(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    const auto layout = wav::parse(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!layout || !layout->format.isPcm16() || layout->format.byteRate == 0 || layout->format.sampleRate == 0
        || layout->format.channels == 0 || layout->format.channels > 8)
        return std::nullopt;
    Wav out{layout->format.sampleRate, layout->format.channels, layout->format.byteRate};
    return std::make_pair(bytes.mid(qsizetype(layout->dataOffset), qsizetype(layout->dataBytes)), out);
}

class PulseSound;

// The process's connection to the audio server. Connecting never waits: a
// sound asked to play while the connection is still being made starts once
// it is ready, unless that took so long that it would start late.
class Server {
public:
    static Server& shared()
    {
        static Server server;
        return server;
    }

    pa_threaded_mainloop* loop() const { return loop_; }

    // The context when the server answers; otherwise nullptr, and a
    // connection is made (again) when none is under way. Loop locked.
    pa_context* context()
    {
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY)
            return context_;
        // A server that took the connection and never answered counts as failed.
        if (context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) && attempt_.elapsed() < kAnswerMs)
            return nullptr;
        // A failed server is asked again at most every two seconds.
        if (context_ && attempt_.isValid() && attempt_.elapsed() < kRetryMs)
            return nullptr;
        attempt_.start();
        drop();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Pellix");
        if (!context_)
            return nullptr;
        pa_context_set_state_callback(context_, &Server::onState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            drop();
        return nullptr;
    }

    // A connection is being made, and may still answer. Loop locked.
    bool connecting() const
    {
        return context_ && pa_context_get_state(context_) != PA_CONTEXT_READY
               && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) && attempt_.elapsed() < kAnswerMs;
    }

    // The sound hears connected() once the connection is ready or failed.
    // Loop locked.
    void await(PulseSound* sound) { waiting_.push_back(sound); }
    void forget(PulseSound* sound) { std::erase(waiting_, sound); }

    static constexpr int kAnswerMs = 2000;
    static constexpr int kRetryMs = 2000;

private:
    Server()
    {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ && pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }
    // Lives for the process: the loop thread is never stopped under a running stream.

    void drop()
    {
        if (!context_)
            return;
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
        answer(nullptr);
    }

    // On the loop's thread, locked.
    static void onState(pa_context* context, void* self)
    {
        auto* server = static_cast<Server*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            server->answer(context);
        else if (!PA_CONTEXT_IS_GOOD(state))
            server->answer(nullptr);
    }

    inline void answer(pa_context* ready);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    QElapsedTimer attempt_; // the latest connection attempt
    std::vector<PulseSound*> waiting_;
};

class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }

private:
    pa_threaded_mainloop* loop_;
};

class PulseSound final : public Sound {
public:
    // A sound that cannot start within this after play() is dropped: it
    // would be heard after the sound gate has reopened the microphone.
    static constexpr int kStartWithinMs = 250;

    PulseSound(QByteArray pcm, const Wav& wav) : pcm_(std::move(pcm)), wav_(wav), loudness_(loudestOf(pcm_, wav_)) {}
    ~PulseSound() override { stop(); }

    double duration() const override { return double(pcm_.size()) / double(wav_.byteRate); }
    float loudness() const override { return loudness_; }

    void play() override
    {
        pa_threaded_mainloop* loop = Server::shared().loop();
        if (!loop)
            return;
        Locked lock(loop);
        endStream();
        if (pcm_.isEmpty())
            return;
        asked_.start();
        if (pa_context* context = Server::shared().context()) {
            startStream(context);
            return;
        }
        if (!Server::shared().connecting())
            return;
        // Started by connected() once the server answers; until then it counts as playing.
        waiting_ = true;
        playing_ = true;
        Server::shared().await(this);
        // A server that never answers gets no say: the sound gives up on its own.
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        timeval deadline;
        pa_timeval_add(pa_gettimeofday(&deadline), pa_usec_t(kStartWithinMs) * PA_USEC_PER_MSEC);
        giveUp_ = api->time_new(
            api, &deadline, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
                static_cast<PulseSound*>(self)->endStream();
            },
            this);
    }

    void stop() override
    {
        pa_threaded_mainloop* loop = Server::shared().loop();
        if (!loop)
            return;
        Locked lock(loop);
        endStream();
    }

    bool isPlaying() const override { return playing_; }

    // The connection this sound waited for is ready (or failed: nullptr).
    // On the loop's thread, locked.
    void connected(pa_context* context)
    {
        waiting_ = false;
        dropGiveUp();
        if (!context || asked_.elapsed() > kStartWithinMs) {
            playing_ = false;
            return;
        }
        startStream(context);
    }

private:
    // Loop locked.
    void startStream(pa_context* context)
    {
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = wav_.rate;
        spec.channels = uint8_t(wav_.channels);
        if (!pa_sample_spec_valid(&spec))
            return;
        stream_ = pa_stream_new(context, "Pellix sound", &spec, nullptr);
        if (!stream_)
            return;
        offset_ = 0;
        draining_ = false;
        playing_ = true;
        pa_stream_set_write_callback(stream_, &PulseSound::onWritable, this);
        pa_stream_set_state_callback(stream_, &PulseSound::onState, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(60 * 1000, &spec)); // short: a sound starts at once
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
            endStream();
        }
    }

    // Loop locked.
    void dropGiveUp()
    {
        if (!giveUp_)
            return;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(Server::shared().loop());
        api->time_free(giveUp_);
        giveUp_ = nullptr;
    }

    // Loop locked.
    void endStream()
    {
        playing_ = false;
        if (waiting_) {
            Server::shared().forget(this);
            waiting_ = false;
        }
        dropGiveUp();
        // The server still answers a pending drain after the stream is gone;
        // cancelled, it calls nothing back on a sound that may be freed by then.
        if (drain_) {
            pa_operation_cancel(drain_);
            pa_operation_unref(drain_);
            drain_ = nullptr;
        }
        if (!stream_)
            return;
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // On the loop's thread.
    static void onWritable(pa_stream* s, size_t bytes, void* self)
    {
        auto* sound = static_cast<PulseSound*>(self);
        const size_t left = size_t(sound->pcm_.size()) - sound->offset_;
        const size_t n = std::min(bytes, left);
        if (n > 0) {
            pa_stream_write(s, sound->pcm_.constData() + sound->offset_, n, nullptr, 0, PA_SEEK_RELATIVE);
            sound->offset_ += n;
        }
        if (sound->offset_ >= size_t(sound->pcm_.size()) && !sound->draining_) {
            sound->draining_ = true;
            // The sound ends once the server has played every byte.
            sound->drain_ = pa_stream_drain(s, &PulseSound::onDrained, sound);
        }
    }
    static void onState(pa_stream* s, void* self)
    {
        auto* sound = static_cast<PulseSound*>(self);
        if (sound->stream_ == s && !PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            sound->playing_ = false;
    }
    static void onDrained(pa_stream* s, int, void* self)
    {
        auto* sound = static_cast<PulseSound*>(self);
        if (sound->drain_) {
            pa_operation_unref(sound->drain_);
            sound->drain_ = nullptr;
        }
        if (sound->stream_ == s)
            sound->playing_ = false;
    }

    // The loudest RMS over windows of 20 ms, every channel counted.
    static float loudestOf(const QByteArray& pcm, const Wav& wav)
    {
        const std::size_t count = std::size_t(pcm.size()) / 2;
        const std::size_t window = std::max<std::size_t>(std::size_t(wav.rate) * wav.channels / 50, 1);
        double loudest = 0;
        for (std::size_t from = 0; from < count; from += window) {
            const std::size_t to = std::min(count, from + window);
            double sum = 0;
            for (std::size_t i = from; i < to; ++i) {
                const double v = double(qFromLittleEndian<qint16>(pcm.constData() + 2 * i)) / 32768.0;
                sum += v * v;
            }
            loudest = std::max(loudest, sum / double(to - from));
        }
        return float(std::sqrt(loudest));
    }

    QByteArray pcm_;
    Wav wav_;
    float loudness_ = 0;
    pa_stream* stream_ = nullptr;
    size_t offset_ = 0;
    bool draining_ = false;
    pa_operation* drain_ = nullptr;
    bool waiting_ = false;          // for the connection; loop locked
    QElapsedTimer asked_;           // since play(); loop locked
    pa_time_event* giveUp_ = nullptr; // loop locked
    std::atomic<bool> playing_{false};
};

void Server::answer(pa_context* ready)
{
    // connected() may start streams, never wait: the list is taken first.
    const std::vector<PulseSound*> waiting = std::exchange(waiting_, {});
    for (PulseSound* sound : waiting)
        sound->connected(ready);
}

class PulseSoundPlayer final : public SoundPlayer {
public:
    // Connects now, without waiting, so that the first sound finds the
    // server ready.
    PulseSoundPlayer()
    {
        if (pa_threaded_mainloop* loop = Server::shared().loop()) {
            Locked lock(loop);
            Server::shared().context();
        }
    }
    SoundPtr open(const QString& path) override
    {
        auto read = readWav(path);
        if (!read)
            return nullptr;
        return std::make_shared<PulseSound>(std::move(read->first), read->second);
    }
};

std::atomic<SoundPlayer*> g_installed{nullptr};

} // namespace

double wavDuration(const QString& path)
{
    const auto read = readWav(path);
    if (!read)
        return -1;
    return double(read->first.size()) / double(read->second.byteRate);
}

SoundPlayer& SoundPlayer::shared()
{
    if (SoundPlayer* p = g_installed.load())
        return *p;
    static PulseSoundPlayer real;
    return real;
}

SoundPlayer* SoundPlayer::install(SoundPlayer* player)
{
    return g_installed.exchange(player);
}

} // namespace platform
