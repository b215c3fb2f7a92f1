// The strict reader of the recorder's WAV layout: 16 kHz, mono, 16-bit
// integer PCM. Anything else is refused rather than guessed at; other audio
// goes through AudioConvert first.
#include "audio/Engine.h"
#include "audio/HeldAudio.h"
#include "platform/Wav.h"

#include <QFile>

namespace Engine {

std::optional<std::vector<float>> samples(const QString& wavPath)
{
    // A recording the disk had no room for is in memory.
    if (auto held = HeldAudio::samples(wavPath))
        return held;
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    // A file of the bare header holds nothing to transcribe.
    if (bytes.size() <= qsizetype(wav::kHeaderSize))
        return std::nullopt;
    const auto layout = wav::parse(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!layout || !layout->format.isPcm16() || layout->format.channels != 1 || layout->format.sampleRate != 16000)
        return std::nullopt;
    return wav::decode(bytes.constData(), static_cast<std::size_t>(bytes.size()), *layout);
}

} // namespace Engine
