// Recorder: the microphone into 16 kHz mono 16-bit WAV files in the scratch
// folder, "take-<ms since 1970>.wav".
//
// A single take (continuous false) writes one file, returned by stop(). In
// continuous mode the take is cut at pauses (SegmentCutter): every closed
// segment with enough voice is handed to onSegment with the quiet time
// before it, and stop() returns the last one. While the program's own
// sounds play (SoundGate), and while their echo may still come back, the
// recorder keeps the audio but measures only what is louder than that echo
// can be (the user), and writes silence while a spoken line plays, until the
// user talks over it: then the line stops and what the microphone hears is
// kept. It tells the gate once the user has spoken in the take.
// "session.log" in the support folder tells how the latest take went.
//
// Threads: start, stop and every callback run on the main thread (callbacks
// are posted through the scheduler without waiting). Conversion, writing,
// metering and cutting run on the input's capture thread, each buffer under
// the capture gate; the main thread touches that state only while the gate
// is shut. Every call to the input itself (finding the device, starting and
// stopping it) runs on the recorder's own device thread, so an audio server
// that does not answer never holds the main thread: start() waits for the
// device only a moment and, when it is still opening then, reports the take
// as started; should it fail after all, the take ends and onStartFailed
// (else onInterrupted) is told why.
//
// A take or segment the disk has no room for goes on in memory: the one
// whose file filled up from where the file stopped, and every one whose
// file cannot be made at all (the take starts so, too). It is handed over
// as usual, its samples kept in HeldAudio under its file's name, and
// onDiskFull is told once a take. Every cut tries a file again, so once
// there is room segments go back to the disk. What memory holds for the
// disk's sake is bounded (kHeldSeconds, all recordings together): at the
// bound nothing more is kept, onHeldFull is told, and stop() still gives
// the last segment whole up to there.
#pragma once

#include "audio/FreeCores.h"
#include "audio/SegmentCutter.h"
#include "audio/SessionLog.h"
#include "audio/WavWriter.h"

#include "platform/AudioInput.h"
#include "platform/Scheduler.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class Recorder {
public:
    // An error of start(): the program's own domain "Pellix" with code 1 (no
    // input device), 2 (no converter) or 3 (no room on the disk, and memory
    // already holds all it may), or the input's refusal to start.
    struct Error {
        QString domain;
        int code = 0;
        QString description;
        // Refused for want of room, not for anything the microphone did.
        bool noRoom() const;
    };
    struct StartResult {
        bool started = false;        // false without error: a take already runs
        std::optional<Error> error;
    };

    // Takes the real microphone when input is null; posts to the scheduler
    // given, or to the process-wide one.
    explicit Recorder(std::unique_ptr<platform::AudioInput> input = nullptr,
                      platform::Scheduler* scheduler = nullptr);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    StartResult start(bool continuous, double pause);
    // Ends the take; the last file, or nothing when idle or when the take
    // had too little voice (then the file is deleted).
    std::optional<QString> stop();

    bool isRecording() const { return isRecording_; }
    // A call to the device (opening or stopping it) is still on its way:
    // start() returns once the device thread has been busy with it for a
    // moment, which on a busy machine may be before the device is open.
    bool deviceBusy() const { return deviceCalls_.load() > 0; }
    // Quiet seconds before the current segment's speech (0 for the first);
    // read right after stop() to go with the last segment.
    double gap() const { return cutter_.gap(); }

    std::function<void(float)> onLevel;
    std::function<void(const QString& file, double gap)> onSegment;
    std::function<void()> onSpeechStart;
    // Speech goes on (continuous takes): told about once a second of audio
    // while the user's voice is heard, also in a stretch that has no pause
    // for minutes and so hands over no segment.
    std::function<void()> onSpeaking;
    std::function<void()> onInterrupted;
    // The disk had no room for the take (once a take): what is said is kept
    // in memory and handed over under the file's name (HeldAudio).
    std::function<void()> onDiskFull;
    // Memory holds all it may for the disk's sake: nothing more of the take
    // is kept; its owner ends it.
    std::function<void()> onHeldFull;
    // The device failed to open after start() had reported the take started;
    // the take is over and its file gone.
    std::function<void(const Error&)> onStartFailed;

    // How long start() waits for the device once the device thread has
    // taken its call (a local audio server answers well within it).
    static constexpr double kDeviceWait = 0.04;
    // The most of a spoken line's loudness its echo brings back through a
    // headset or a laptop's speakers: louder is the user talking over it.
    static constexpr float kEchoShare = 0.5f;
    // The most audio kept in memory when the disk has no room: ten minutes
    // of speech, 19.2 MB.
    static constexpr double kHeldSeconds = 600;

    // How late our sound may still reach the microphone after it ended: the
    // output plays what it was given from its own buffers.
    static constexpr double kEchoLate = 0.3;
    // Seconds of audio between two onSpeaking calls, at the least.
    static constexpr double kSpeakingInterval = 1.0;

    // The owner is done with a recording: its file and whatever memory
    // holds of it go.
    static void release(const QString& wav);

    // Deletes this user's recordings ("take-<ms>.wav") in the scratch
    // folder but the ones in `inUse` (at launch: all of them).
    static void sweepScratch(const QStringList& inUse = {});
    // The file the take going on is written to.
    std::optional<QString> recordingFile() const { return isRecording_ ? url_ : std::nullopt; }
    // A scratch file's length from its size: (size − 44) / 32000 seconds;
    // for a recording held in memory, from what is held.
    static double duration(const QString& wavPath);

private:
    // What posted work holds instead of the recorder: gone with it.
    struct Anchor {
        Recorder* recorder = nullptr;
        std::atomic<unsigned> take{0};
    };

    platform::Scheduler& scheduler() const;
    void post(std::function<void(Recorder&)> job);
    // On the device thread: finds the device and starts it for the take.
    std::optional<Error> openDevice(unsigned take);
    void startFailed(unsigned take, const Error& error);
    void discardFile();
    // Shuts the capture gate and stops the input on the device thread.
    void stopInput();
    // A name for the next take file, neither on disk nor held in memory.
    QString nextName();
    // Opens the next take file; where the disk has no room for it, the
    // take goes on in memory under its name: false, with the reason.
    bool openSegment(QString* why);
    // Writes the converted buffer to the take's file, or to memory once
    // the disk had no room for it.
    void write();
    // The first `count` samples of the file being written.
    std::vector<qint16> readBack(std::size_t count) const;
    void diskFull(const QString& why);
    // Memory may hold `more` samples beside what it holds.
    bool heldRoom(std::size_t more) const;
    void heldFull();
    // Closes the take's file and gives its name; a segment held in memory
    // is handed to HeldAudio under that name.
    std::optional<QString> closeFile();
    void capture(const float* samples, std::size_t frames, double capturedAt);
    static float rms(const std::vector<float>& samples);
    void markHeard();
    double voicedOf(double speech) const;
    void rotate();
    // Hands over up to `most` closed segments, oldest first.
    void handOverClosed(std::size_t most = SIZE_MAX);
    void handleChange(unsigned take);
    void tearDownForInterruption();

    std::unique_ptr<platform::AudioInput> input_;
    platform::Scheduler* scheduler_;
    std::shared_ptr<Anchor> anchor_;
    // Every call to input_ runs here, one after another.
    platform::QueuePtr device_;
    std::atomic<int> deviceCalls_{0}; // given to device_ and not finished

    // The capture gate: a buffer is taken only while it holds the take the
    // input was started for (0: shut).
    std::mutex gateLock_;
    unsigned gateTake_ = 0;
    unsigned gateWanted_ = 0; // the take the device may still open the gate for

    // Main thread.
    bool isRecording_ = false;
    // Keeps a recent look at the cores while recording, so the transcription
    // after the stop sizes its threads without waiting for a sample.
    std::unique_ptr<FreeCores::Watch> coresWatch_;
    bool handingOver_ = false;
    SessionLog log_;

    // Kept segments closed on the capture thread, waiting for the main
    // thread; stop() hands them over first, so none is lost or overtaken
    // by the last file.
    std::mutex closedLock_;
    std::deque<std::pair<QString, double>> closed_;

    // Capture thread while a take runs.
    std::unique_ptr<platform::AudioConverter> converter_;
    WavWriter file_;
    std::optional<QString> url_;
    SegmentCutter cutter_;
    std::vector<float> converted_;
    std::vector<float> quiet_; // what is measured in place of our echo
    // Capture time of the last voice onSpeaking was told of.
    std::optional<double> spokeAt_;
    // Seconds of this segment loud enough for speech but no louder than our
    // sound: the user or our echo, there is no telling which.
    double underSound_ = 0;
    qint64 lastNameMs_ = 0;
    bool heldFull_ = false; // memory holds all it may: nothing more is kept
    std::atomic<bool> toldDiskFull_{false}; // told by start() or the capture thread
    // The segment being recorded, once the disk had no room for it.
    std::optional<std::vector<qint16>> held_;
    bool heard_ = false; // the user has spoken in this take (SoundGate::heard)
    bool talkedOver_ = false; // the user spoke over a line: nothing more is silenced
};
