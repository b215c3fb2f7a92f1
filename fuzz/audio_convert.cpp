// Audio conversion through FFmpeg, as uploads and file transcription use it:
// the input is any file. A conversion that succeeds writes a WAV the engine
// reads (16 kHz, one channel, 16-bit samples, whole frames); one that fails
// leaves nothing behind, not even the file that stood at the destination.
#include "Fuzz.h"

#include "audio/Engine.h"
#include "platform/AudioFiles.h"
#include "platform/Wav.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir* g_dir = nullptr;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QDir dir(g_dir->path());
    dir.removeRecursively();
    QDir().mkpath(g_dir->path());
    const QString source = dir.filePath(QStringLiteral("upload.incoming"));
    const QString destination = dir.filePath(QStringLiteral("upload.wav"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QByteArray earlier("an earlier file");
    {
        QFile file(destination);
        if (file.open(QIODevice::WriteOnly))
            file.write(earlier);
    }

    // Short limits keep each input quick; the real ones only differ in size.
    platform::audiofiles::Limits limits;
    limits.seconds = 5;
    limits.maxFrames = 16000 * 60;
    const auto conversion = platform::audiofiles::convertToEngineWav(source, destination, limits);

    FUZZ_CHECK(readFile(source) == QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringList left = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    FUZZ_CHECK(left == (QStringList{QStringLiteral("upload.incoming"), QStringLiteral("upload.wav")}));
    const QByteArray out = readFile(destination);
    if (conversion.outcome != platform::audiofiles::Conversion::Outcome::done) {
        FUZZ_CHECK(out == earlier);
        FUZZ_CHECK(!conversion.detail.isEmpty());
        return 0;
    }
    const auto layout = wav::parse(out.constData(), size_t(out.size()));
    FUZZ_CHECK(layout);
    FUZZ_CHECK(layout->format.isPcm16() && layout->format.channels == 1 && layout->format.sampleRate == 16000);
    FUZZ_CHECK(layout->dataOffset == wav::kHeaderSize && layout->dataBytes == size_t(out.size()) - wav::kHeaderSize);
    FUZZ_CHECK(layout->dataBytes / 2 <= size_t(limits.maxFrames));
    const auto samples = Engine::samples(destination);
    FUZZ_CHECK(samples && samples->size() == layout->dataBytes / 2);
    return 0;
}
