// AudioFiles: reading audio files of any format the system's decoders know
// (WAV in any rate and sample type, MP3, M4A/AAC, FLAC, Ogg, AIFF, ...) and
// turning them into the engine's layout: a WAV file of 16,000 Hz, one
// channel, signed 16-bit integer PCM.
//
// Built on FFmpeg (libavformat, libavcodec, libswresample). Conversion
// streams the source, decoding and resampling one block at a time, so a
// long file never sits in memory whole. Stateless; call from any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace platform::audiofiles {

// The first audio stream's sample rate and channel count.
struct Format {
    int sampleRate = 0;
    int channels = 0;
};

// Opens the file with the audio reader; nullopt (and the reader's own
// description of what went wrong in *error) when it is not readable audio.
std::optional<Format> probe(const QString& path, QString* error = nullptr);

struct Conversion {
    enum class Outcome {
        done,
        unreadable,  // the source could not be opened, holds no audio or no sound
        failed       // decoding, resampling or writing failed
    };
    Outcome outcome = Outcome::done;
    // Why, for the user: the reader's or writer's description, or one of
    // "no converter for that format", "out of memory", "its sample rate or
    // channel count is not that of a recording", "it holds no sound" (it
    // decodes to no samples at all), "the conversion took too long", "the
    // recording is too long for one file".
    QString detail;
};

// What one conversion may take. A file claiming a sample rate or channel
// count no recording has is refused before any work (rates of 1 kHz to
// 768 kHz, 1 to 64 channels); beyond that a conversion ends after `seconds`
// of work or `maxFrames` of output, the most a WAV file can hold.
struct Limits {
    double seconds = 600;
    qint64 maxFrames = (0xFFFFFFFFLL - 36) / 2;
};

// Writes the source's first audio stream, mixed down to mono and resampled
// to 16 kHz, as a 16-bit WAV file at destination (replaced if present).
// The source is never changed, and a conversion that fails leaves nothing
// behind: the destination only changes when the whole file is written.
Conversion convertToEngineWav(const QString& source, const QString& destination, const Limits& limits = {});

} // namespace platform::audiofiles
