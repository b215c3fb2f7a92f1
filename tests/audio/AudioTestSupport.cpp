#include "AudioTestSupport.h"

#include "audio/Recorder.h"
#include "audio/WavWriter.h"
#include "platform/FakeAudioInput.h"
#include "support/TestSupport.h"

#include "../foundation/LocalHttpServer.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace audio_test {

bool startAndWait(Recorder& recorder, platform::FakeAudioInput& input, bool continuous, double pause)
{
    const Recorder::StartResult started = recorder.start(continuous, pause);
    EXPECT_FALSE(started.error);
    return started.started && testing_support::waitUntil([&] { return !recorder.deviceBusy() && input.running(); });
}

Wav readWav(const QString& path)
{
    Wav wav;
    const QByteArray bytes = testing_support::readFile(path);
    wav.fileSize = bytes.size();
    if (bytes.size() < 44)
        return wav;
    wav.read = true;
    wav.header = bytes.left(44);
    const qsizetype count = (bytes.size() - 44) / 2;
    wav.samples.resize(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        wav.samples[static_cast<std::size_t>(i)] = qFromLittleEndian<qint16>(bytes.constData() + 44 + i * 2);
    return wav;
}

void expectScratchHeader(const Wav& wav)
{
    ASSERT_TRUE(wav.read);
    const char* h = wav.header.constData();
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(h + at); };
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(h + at); };
    EXPECT_EQ(wav.header.mid(0, 4), "RIFF");
    EXPECT_EQ(u32(4), quint32(wav.fileSize - 8));
    EXPECT_EQ(wav.header.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);      // PCM
    EXPECT_EQ(u16(22), 1u);      // mono
    EXPECT_EQ(u32(24), 16000u);
    EXPECT_EQ(u32(28), 32000u);
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(wav.header.mid(36, 4), "data");
    EXPECT_EQ(u32(40), quint32(wav.fileSize - 44));
}

std::size_t findStretch(const std::vector<float>& audio, const std::vector<qint16>& samples, std::size_t from)
{
    for (std::size_t at = from; at + samples.size() <= audio.size(); at += 4096) {
        bool same = true;
        for (std::size_t i = 0; same && i < samples.size(); ++i)
            same = WavWriter::toSample(audio[at + i]) == samples[i];
        if (same)
            return at;
    }
    return std::string::npos;
}

std::vector<float> square(float amplitude, double seconds, int rate, int channels)
{
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = ((i / static_cast<std::size_t>(channels)) % 2 ? -amplitude : amplitude);
    return out;
}

void append(std::vector<float>& to, const std::vector<float>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace audio_test
