// WavWriter: streams 16 kHz mono float audio into the scratch WAV layout
// (RIFF/WAVE, PCM, one channel, 16000 Hz, 16-bit little-endian, the plain
// 44-byte header). The two size fields are filled in by close(), so a file
// holds only its header and samples while it is written and memory does not
// grow with its length.
#pragma once

#include <QFile>
#include <QString>

#include <cstddef>
#include <vector>

class WavWriter {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kHeaderSize = 44;

    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates a new file (0600); an existing file is never replaced. False,
    // with the reason in error, when it cannot be created.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return path_; }

    // Scales each sample by 32768, rounds to nearest and clamps to 16 bits.
    // False when the write failed; samplesWritten() counts what the file took.
    bool write(const float* samples, std::size_t count);
    // Writes the sizes into the header and closes; harmless when closed.
    bool close();

    std::size_t samplesWritten() const { return samples_; }

    // The 44-byte header for that many samples.
    static QByteArray header(std::size_t samples);
    // Float to the 16-bit sample the file holds.
    static qint16 toSample(float value);

private:
    QFile file_;
    QString path_;
    std::size_t samples_ = 0;
    std::vector<char> scratch_;
};
