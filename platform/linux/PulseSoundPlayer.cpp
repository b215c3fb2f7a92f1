// The real SoundPlayer: one PulseAudio playback stream per sound, fed from
// memory and drained to its end, so a short sound is heard whole from the
// first one after launch on (works with PipeWire's PulseAudio service too).
//
// One threaded main loop and context serve the process; every call into
// libpulse from the main thread holds the loop's lock.
#include "platform/SoundPlayer.h"

#include "PulseWait.h"
#include "platform/Wav.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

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

// The process's connection to the audio server.
class Server {
public:
    static Server& shared()
    {
        static Server server;
        return server;
    }

    pa_threaded_mainloop* loop() const { return loop_; }

    // The context when the server answers (connecting first if needed);
    // nullptr otherwise. Call with the loop locked.
    pa_context* ready()
    {
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY)
            return context_;
        if (context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
            return nullptr; // still connecting
        // A failed server is asked again at most every two seconds.
        if (context_ && retry_.isValid() && retry_.elapsed() < 2000)
            return nullptr;
        retry_.start();
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Pellix");
        if (!context_)
            return nullptr;
        pa_context_set_state_callback(
            context_, [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return nullptr;
        // A local server answers (or refuses) at once. One that hangs gets
        // two seconds.
        pulse::waitUntil(loop_, 2000, [this] {
            const pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        pa_context* out = pa_context_get_state(context_) == PA_CONTEXT_READY ? context_ : nullptr;
        return out;
    }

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

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    QElapsedTimer retry_;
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
    PulseSound(QByteArray pcm, const Wav& wav) : pcm_(std::move(pcm)), wav_(wav) {}
    ~PulseSound() override { stop(); }

    double duration() const override { return double(pcm_.size()) / double(wav_.byteRate); }

    void play() override
    {
        pa_threaded_mainloop* loop = Server::shared().loop();
        if (!loop)
            return;
        Locked lock(loop);
        endStream();
        pa_context* context = Server::shared().ready();
        if (!context || pcm_.isEmpty())
            return;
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

    void stop() override
    {
        pa_threaded_mainloop* loop = Server::shared().loop();
        if (!loop)
            return;
        Locked lock(loop);
        endStream();
    }

    bool isPlaying() const override { return playing_; }

private:
    // Loop locked.
    void endStream()
    {
        playing_ = false;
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

    QByteArray pcm_;
    Wav wav_;
    pa_stream* stream_ = nullptr;
    size_t offset_ = 0;
    bool draining_ = false;
    pa_operation* drain_ = nullptr;
    std::atomic<bool> playing_{false};
};

class PulseSoundPlayer final : public SoundPlayer {
public:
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

void SoundPlayer::install(SoundPlayer* player)
{
    g_installed.store(player);
}

} // namespace platform
