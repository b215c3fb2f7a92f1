#include "audio/WavWriter.h"
#include "platform/Wav.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

QByteArray WavWriter::header(std::size_t samples)
{
    const auto h = wav::header(kSampleRate, 1, quint64(samples) * 2);
    return QByteArray(h.data(), qsizetype(h.size()));
}

qint16 WavWriter::toSample(float value)
{
    const float scaled = value * 32768.0f;
    if (!(scaled > -32768.0f)) // also NaN
        return std::isnan(scaled) ? 0 : -32768;
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<qint16>(std::lrint(scaled));
}

bool WavWriter::open(const QString& path, QString* error)
{
    close();
    file_.setFileName(path);
    // Unbuffered: a write that fails fails at once, and what it reports
    // written is in the file.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = QStringLiteral("Could not create %1: %2").arg(path, file_.errorString());
        return false;
    }
    path_ = path;
    samples_ = 0;
    const QByteArray h = header(0);
    if (file_.write(h) != h.size()) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2").arg(path, file_.errorString());
        file_.close();
        QFile::remove(path);
        return false;
    }
    return true;
}

bool WavWriter::write(const float* samples, std::size_t count)
{
    if (!file_.isOpen())
        return false;
    scratch_.resize(count * 2);
    char* p = scratch_.data();
    for (std::size_t i = 0; i < count; ++i)
        qToLittleEndian(toSample(samples[i]), p + i * 2);
    const auto bytes = static_cast<qint64>(count * 2);
    const qint64 written = file_.write(p, bytes);
    if (written > 0)
        samples_ += static_cast<std::size_t>(written) / 2;
    return written == bytes;
}

bool WavWriter::close()
{
    if (!file_.isOpen())
        return true;
    bool ok = file_.seek(0);
    const QByteArray h = header(samples_);
    ok = ok && file_.write(h) == h.size();
    ok = file_.flush() && ok;
    file_.close();
    return ok && file_.error() == QFileDevice::NoError;
}
