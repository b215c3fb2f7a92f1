// AudioInput over libpulse: a record stream on the default source at the
// source's own rate and channels, in 32-bit float, re-cut into tap buffers
// of kTapFrames frames. Everything runs on one threaded main loop, whose
// thread is the capture thread; stop() takes the loop's lock, so it waits
// for a tap call in progress.
#include "platform/AudioInput.h"

#include "PulseWait.h"

#include <QDateTime>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

// A local server answers at once; one that hangs is given up on after this.
constexpr int kAnswerMs = 2000;

double wallNow()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

class PulseInput final : public AudioInput {
public:
    PulseInput() = default;
    ~PulseInput() override
    {
        stop();
        if (loop_) {
            pa_threaded_mainloop_lock(loop_);
            dropContext();
            pa_threaded_mainloop_unlock(loop_);
            pa_threaded_mainloop_stop(loop_);
            pa_threaded_mainloop_free(loop_);
        }
    }

    Format format() override
    {
        known_ = {};
        silent_ = false;
        if (!connect())
            return none();
        Locked lock(loop_);
        std::string name;
        if (!defaultSource(name) || name.empty())
            return none();
        struct Found {
            PulseInput* self;
            bool done = false;
            pa_sample_spec spec{};
            bool ok = false;
        } found{this};
        pa_operation* op = pa_context_get_source_info_by_name(
            ctx_, name.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* f = static_cast<Found*>(data);
                // What a sink plays is no microphone: a monitor counts as none.
                if (eol == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX) {
                    f->spec = info->sample_spec;
                    f->ok = true;
                }
                if (eol != 0)
                    f->done = true;
                pa_threaded_mainloop_signal(f->self->loop_, 0);
            },
            &found);
        wait(op);
        if (!found.ok || found.spec.rate == 0 || found.spec.channels == 0)
            return none();
        source_ = name;
        known_ = {static_cast<double>(found.spec.rate), static_cast<int>(found.spec.channels)};
        return known_;
    }

    QString start(Tap tap) override
    {
        // The format the caller was told, so its converter fits the stream.
        const Format f = known_.sampleRate > 0 ? known_ : format();
        known_ = {};
        if (!(f.sampleRate > 0))
            return QStringLiteral("No audio input device.");
        if (!connect())
            return error();
        Locked lock(loop_);
        if (stream_)
            return QStringLiteral("The input is already running.");
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(f.sampleRate),
                            static_cast<uint8_t>(f.channels)};
        stream_ = pa_stream_new(ctx_, "Pellix dictation", &spec, nullptr);
        if (!stream_)
            return error();
        channels_ = static_cast<std::size_t>(f.channels);
        pending_.clear();
        tap_ = std::move(tap);
        started_ = false;
        reported_ = false;
        pa_stream_set_state_callback(stream_, &PulseInput::onStreamState, this);
        pa_stream_set_read_callback(stream_, &PulseInput::onRead, this);
        pa_stream_set_moved_callback(stream_, [](pa_stream*, void* self) { static_cast<PulseInput*>(self)->report(); }, this);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.fragsize = static_cast<uint32_t>(kTapFrames * channels_ * sizeof(float));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream_, source_.c_str(), &attr, flags) < 0) {
            const QString reason = error();
            dropStream();
            return reason;
        }
        const bool settled = pulse::waitUntil(loop_, kAnswerMs, [this] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            const QString reason = settled ? error() : QStringLiteral("Audio server: no answer.");
            dropStream();
            return reason;
        }
        sourceIndex_ = pa_stream_get_device_index(stream_);
        started_ = true;
        return {};
    }

    void stop() override
    {
        if (!loop_)
            return;
        Locked lock(loop_);
        dropStream();
    }

    void setOnChange(std::function<void()> handler) override
    {
        std::lock_guard lock(handlerMutex_);
        onChange_ = std::move(handler);
    }

private:
    struct Locked {
        explicit Locked(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
        ~Locked() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop* loop;
    };

    // No device; said so when the server did not answer in time.
    Format none() const
    {
        Format f;
        if (silent_)
            f.problem = QStringLiteral("The audio server did not answer.");
        return f;
    }

    QString error() const
    {
        return QStringLiteral("Audio server: %1").arg(QString::fromUtf8(pa_strerror(ctx_ ? pa_context_errno(ctx_) : PA_ERR_CONNECTIONREFUSED)));
    }

    // Connected and ready, connecting (again) when needed. Called unlocked.
    bool connect()
    {
        if (!loop_) {
            loop_ = pa_threaded_mainloop_new();
            if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
                if (loop_)
                    pa_threaded_mainloop_free(loop_);
                loop_ = nullptr;
                return false;
            }
        }
        Locked lock(loop_);
        if (ctx_ && pa_context_get_state(ctx_) == PA_CONTEXT_READY)
            return true;
        if (stream_)
            return false; // the running take will be reported as lost
        dropContext();
        ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Pellix");
        if (!ctx_)
            return false;
        pa_context_set_state_callback(ctx_, &PulseInput::onContextState, this);
        if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            return false;
        }
        if (!pulse::waitUntil(loop_, kAnswerMs, [this] {
                const pa_context_state_t state = pa_context_get_state(ctx_);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            }))
            silent_ = true;
        if (pa_context_get_state(ctx_) != PA_CONTEXT_READY) {
            dropContext();
            return false;
        }
        pa_context_set_subscribe_callback(ctx_, &PulseInput::onEvent, this);
        pa_operation* op = pa_context_subscribe(
            ctx_, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
            nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
        return true;
    }

    // The server's default source name. Locked.
    bool defaultSource(std::string& name)
    {
        struct Query {
            PulseInput* self;
            std::string name;
            bool ok = false;
        } q{this, {}, false};
        pa_operation* op = pa_context_get_server_info(
            ctx_,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* q = static_cast<Query*>(data);
                if (info && info->default_source_name) {
                    q->name = info->default_source_name;
                    q->ok = true;
                }
                pa_threaded_mainloop_signal(q->self->loop_, 0);
            },
            &q);
        wait(op);
        name = q.name;
        return q.ok;
    }

    // A query that gets no answer in time is cancelled, so its callback
    // never sees the caller's data again.
    void wait(pa_operation* op)
    {
        if (!op)
            return;
        if (!pulse::waitUntil(loop_, kAnswerMs, [op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; })) {
            pa_operation_cancel(op);
            silent_ = true;
        }
        pa_operation_unref(op);
    }

    void dropStream()
    {
        if (!stream_)
            return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_moved_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        started_ = false;
        tap_ = nullptr;
        pending_.clear();
    }

    void dropContext()
    {
        dropStream();
        if (!ctx_)
            return;
        pa_context_set_state_callback(ctx_, nullptr, nullptr);
        pa_context_set_subscribe_callback(ctx_, nullptr, nullptr);
        pa_context_disconnect(ctx_);
        pa_context_unref(ctx_);
        ctx_ = nullptr;
    }

    // The device under a running take was lost or changed: say so once.
    void report()
    {
        if (!started_ || reported_)
            return;
        reported_ = true;
        std::function<void()> handler;
        {
            std::lock_guard lock(handlerMutex_);
            handler = onChange_;
        }
        if (handler)
            handler();
    }

    static void onContextState(pa_context* c, void* data)
    {
        auto* self = static_cast<PulseInput*>(data);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            self->report();
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void onStreamState(pa_stream* s, void* data)
    {
        auto* self = static_cast<PulseInput*>(data);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            self->report();
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void onEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* data)
    {
        auto* self = static_cast<PulseInput*>(data);
        if (!self->started_)
            return;
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE
            && index == self->sourceIndex_) {
            self->report();
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            // Another default source counts as a changed route.
            pa_operation* op = pa_context_get_server_info(
                c,
                [](pa_context*, const pa_server_info* info, void* data) {
                    auto* self = static_cast<PulseInput*>(data);
                    if (info && info->default_source_name && self->source_ != info->default_source_name)
                        self->report();
                },
                self);
            if (op)
                pa_operation_unref(op);
        }
    }

    static void onRead(pa_stream* s, size_t, void* data)
    {
        auto* self = static_cast<PulseInput*>(data);
        const void* bytes = nullptr;
        size_t size = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &bytes, &size) < 0 || size == 0)
                return;
            const std::size_t count = size / sizeof(float);
            const std::size_t old = self->pending_.size();
            if (bytes) {
                self->pending_.resize(old + count);
                std::memcpy(self->pending_.data() + old, bytes, count * sizeof(float));
            } else {
                self->pending_.resize(old + count, 0.0f); // a hole: keep the time line
            }
            pa_stream_drop(s);
            self->deliver();
        }
    }

    void deliver()
    {
        const std::size_t chunk = kTapFrames * channels_;
        std::size_t at = 0;
        while (tap_ && pending_.size() - at >= chunk) {
            tap_(pending_.data() + at, kTapFrames, wallNow());
            at += chunk;
        }
        if (at)
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* ctx_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string source_;
    Format known_;
    bool silent_ = false; // the server let a question go unanswered
    uint32_t sourceIndex_ = PA_INVALID_INDEX;
    std::size_t channels_ = 1;
    std::vector<float> pending_;
    Tap tap_;
    bool started_ = false;
    bool reported_ = false;
    std::mutex handlerMutex_;
    std::function<void()> onChange_;
};

} // namespace

std::unique_ptr<AudioInput> makePulseInput()
{
    return std::make_unique<PulseInput>();
}

} // namespace platform
