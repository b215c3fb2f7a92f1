// What the audio tests share: reading back scratch WAV files and signals.
#pragma once

#include <QString>

#include <optional>

#include <cstddef>
#include <ostream>
#include <vector>

class Recorder;
namespace platform {
class FakeAudioInput;
}

namespace audio_test {

// Starts a take and waits until the input runs for it: the device is opened
// on the recorder's own thread, which a busy machine may take up only after
// start() returned. False when the take did not start.
bool startAndWait(Recorder& recorder, platform::FakeAudioInput& input, bool continuous, double pause);

struct Wav {
    bool read = false;
    qint64 fileSize = 0;
    QByteArray header; // the first 44 bytes
    std::vector<qint16> samples;
};

Wav readWav(const QString& path);
// Checks the 44-byte header of a finished scratch file.
void expectScratchHeader(const Wav& wav);
// Where the samples stand in audio (as the file writer quantises it), from
// sample `from` on, at tap-buffer steps; npos when nowhere.
std::size_t findStretch(const std::vector<float>& audio, const std::vector<qint16>& samples, std::size_t from);
// A stretch of constant RMS (alternating ±amplitude).
std::vector<float> square(float amplitude, double seconds, int rate = 16000, int channels = 1);
void append(std::vector<float>& to, const std::vector<float>& more);

} // namespace audio_test

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
