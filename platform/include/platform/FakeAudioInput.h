// FakeAudioInput: a microphone fed by tests.
//
// Samples are queued (generated, or read from WAV files) in the input's own
// format and captured in whole tap buffers of AudioInput::kTapFrames frames;
// a remainder shorter than one buffer stays queued. Three paces:
// - manual: nothing is captured until the test calls pump(), which runs the
//   tap on the calling thread, so a whole take is deterministic;
// - fastest and realTime: a capture thread of its own delivers the queue as
//   fast as possible or at the input's rate, then waits for more.
// Each buffer's capture time is the clock origin plus the frames captured
// before it, so times follow the audio, not the machine.
// format() and start() run `onCall` first (a test makes the server hang there).
#pragma once

#include "platform/AudioInput.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

class FakeAudioInput final : public AudioInput {
public:
    enum class Pace { manual, fastest, realTime };

    explicit FakeAudioInput(Format format = {16000, 1}, Pace pace = Pace::manual);
    ~FakeAudioInput() override;

    Format format() override;
    QString start(Tap tap) override;
    void stop() override;
    void setOnChange(std::function<void()> handler) override;

    // A rate of 0 stands for "no input device".
    void setFormat(Format format);
    // The next start() fails with this reason.
    void failNextStart(const QString& reason);
    // Wall-clock time of the first captured frame of a take; by default the
    // time start() was called.
    void setClockOrigin(double secondsSince1970);

    // Interleaved samples in the current format.
    void append(const std::vector<float>& samples);
    void appendSilence(double seconds);
    // Appends a WAV file's samples (PCM 8/16/24/32-bit or 32-bit float); its
    // rate and channels must match the current format.
    bool appendWav(const QString& path, QString* error = nullptr);

    struct Wav {
        Format format;
        std::vector<float> samples; // interleaved
    };
    static std::optional<Wav> readWav(const QString& path, QString* error = nullptr);

    // Manual pace: captures up to `buffers` whole buffers on this thread and
    // returns how many it captured (0 when not started).
    std::size_t pump(std::size_t buffers = SIZE_MAX);
    // Threaded paces: blocks until less than a buffer is left (or stopped).
    void waitUntilDrained();
    // Calls the change handler, as a lost or changed device would.
    void loseDevice();

    bool running() const;
    std::size_t queuedFrames() const;

    // Set before the input is used.
    std::function<void()> onCall;
    // What else the microphone hears: called with each buffer and its
    // capture time before the tap gets it (the room's echo of a speaker).
    std::function<void(float* samples, std::size_t frames, double capturedAt)> hears;
    std::size_t capturedBuffers() const;

private:
    Format current() const;
    void loop();
    bool captureOne(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Format format_;
    Pace pace_;
    std::deque<float> queue_;
    Tap tap_;
    std::function<void()> onChange_;
    QString failure_;
    std::optional<double> origin_;
    double takeOrigin_ = 0;
    std::size_t takeFrames_ = 0;
    std::size_t captured_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    bool inTap_ = false;
    std::thread thread_;
    std::vector<float> buffer_;
};

} // namespace platform
