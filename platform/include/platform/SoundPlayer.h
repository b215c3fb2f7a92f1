// SoundPlayer: plays short audio files (the named sounds and the recorded
// spoken lines) through the desktop's audio server.
//
// open() loads a 16-bit PCM WAV file and gives a Sound, or nullptr when the
// file is missing or not such a file. A Sound knows its length before it
// plays; play() starts it from the beginning (cutting itself off when it
// already plays), stop() ends it. Playback needs no caller-side polling.
//
// The real player streams to PulseAudio (or PipeWire's PulseAudio service)
// from its own thread and plays every sound to its last sample; an
// unreachable server plays nothing. No call waits for the server: the
// player connects as soon as it is made, a sound asked for while the
// connection is still being made starts once it is ready, and one that
// cannot start within a quarter of a second (a server that hangs) is
// dropped. FakeSoundPlayer records what was played.
// Main thread only.
#pragma once

#include <QString>

#include <memory>

namespace platform {

class Sound {
public:
    virtual ~Sound() = default;
    // Length in seconds, read from the file.
    virtual double duration() const = 0;
    // The loudest RMS over 20 ms of the file, 0 to 1: the most of it that
    // can reach a microphone in any moment.
    virtual float loudness() const = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};
using SoundPtr = std::shared_ptr<Sound>;

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual SoundPtr open(const QString& path) = 0;

    // The process-wide player; the Qt one unless another was installed.
    static SoundPlayer& shared();
    // Installs a player for the process (tests); nullptr restores the default.
    // Returns the one it replaces, for the caller to put back.
    static SoundPlayer* install(SoundPlayer* player);
};

// Length in seconds of a PCM WAV file's data, or a negative number when the
// file is not a readable 16-bit PCM WAV file.
double wavDuration(const QString& path);

} // namespace platform
