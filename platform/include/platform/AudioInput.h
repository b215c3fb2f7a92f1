// AudioInput: the default microphone, tapped in its own format.
//
// One input is made per recorder and reused for every take. format() reads
// the default input device (a sample rate of 0 or less means there is none);
// start() taps it: the tap runs on the capture thread with buffers of exactly
// kTapFrames frames of interleaved 32-bit float samples in that format, each
// with the wall-clock time (seconds since 1970) at which it was captured.
// stop() returns only when no tap call runs any more and none will follow.
//
// The change handler reports that the device the tap listens to was lost or
// changed (removed, another default chosen, the audio server gone, the stream
// moved or failed). It may be called on any thread, never from inside a tap
// call on the caller's stack; callers post it to their main thread.
//
// makePulseInput() is the real one (the PulseAudio default source, which
// PipeWire serves too; a sink's monitor is not taken for a microphone);
// FakeAudioInput (FakeAudioInput.h) is fed by tests.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class AudioInput {
public:
    static constexpr std::size_t kTapFrames = 4096;

    struct Format {
        double sampleRate = 0; // 0 or less: no input device
        int channels = 0;
        QString problem;       // without a device: why, when known (the audio server did not answer)
    };
    // samples holds frames × channels interleaved floats in [-1, 1].
    using Tap = std::function<void(const float* samples, std::size_t frames, double capturedAt)>;

    virtual ~AudioInput() = default;

    // The default input's format, looked up now.
    virtual Format format() = 0;
    // Starts tapping the default input in format(). Returns an empty string
    // once capture runs, otherwise the reason it could not start.
    virtual QString start(Tap tap) = 0;
    // Stops capture; idempotent. Never call it from the tap.
    virtual void stop() = 0;
    virtual void setOnChange(std::function<void()> handler) = 0;
};

// The default PulseAudio source. Connects lazily and again after the server
// went away; PULSE_SERVER and the other libpulse variables are honoured.
std::unique_ptr<AudioInput> makePulseInput();

// Converts tapped buffers to 16 kHz mono float: channels are averaged, then
// the rate is converted with state kept between buffers. At 16 kHz mono the
// samples pass through untouched.
class AudioConverter {
public:
    static constexpr double kTargetRate = 16000;

    // Nothing when no converter can be built for that format.
    static std::unique_ptr<AudioConverter> make(AudioInput::Format from);
    virtual ~AudioConverter() = default;

    // Replaces out with the converted samples; false on a conversion error.
    // A buffer may yield a few frames more or fewer than the rate ratio
    // while the resampler fills.
    virtual bool convert(const float* samples, std::size_t frames, std::vector<float>& out) = 0;
};

} // namespace platform
