// Converting audio files of other formats to the engine's WAV layout, with
// FFmpeg's own command-line tool making the sources from the fixture.
#include "audio/AudioConvert.h"
#include "audio/Engine.h"
#include "platform/AudioFiles.h"
#include "platform/Wav.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class AudioConvertTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Encodes the fixture's first `seconds` with extra ffmpeg arguments.
    QString make(const QString& name, const QStringList& args, double seconds = 3.0)
    {
        const QString path = dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y", "-t", QString::number(seconds), "-i",
                                           testing_support::fixture("jfk.wav")}
                                   + args + QStringList{path});
        ffmpeg.waitForFinished(-1);
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        return path;
    }
};

} // namespace

TEST_F(AudioConvertTest, OtherFormatsBecomeSixteenKilohertzMonoWav)
{
    struct Case {
        const char* name;
        QStringList args;
    } cases[] = {
        {"stereo.mp3", {"-ar", "44100", "-ac", "2"}},
        {"stereo.m4a", {"-ar", "44100", "-ac", "2", "-c:a", "aac"}},
        {"voice.flac", {"-ar", "48000"}},
        {"voice.ogg", {"-ar", "22050", "-c:a", "libvorbis"}},
        {"voice.opus", {"-c:a", "libopus"}},
        {"cd.wav", {"-ar", "44100", "-ac", "2"}},
        {"float.wav", {"-c:a", "pcm_f32le", "-ar", "8000"}},
        {"mono16k.aiff", {}},  // right rate and channels, but not a WAV file
        {"mono16k-float.w64", {"-c:a", "pcm_f32le"}},
    };
    for (const auto& c : cases) {
        const QString source = make(c.name, c.args);
        const QByteArray before = testing_support::readFile(source);
        const QString destination = dir.filePath(QString(c.name) + ".engine.wav");
        const auto result = AudioConvert::toEngineWAV(source, destination);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.failure->errorDescription().toStdString();
        EXPECT_EQ(result.destination, destination);
        const auto samples = Engine::samples(destination);
        ASSERT_TRUE(samples) << c.name;
        // About the same duration (codecs add a few milliseconds of padding).
        EXPECT_NEAR(double(samples->size()) / 16000.0, 3.0, 0.08) << c.name;
        EXPECT_EQ(testing_support::readFile(source), before) << c.name;
        EXPECT_TRUE(AudioConvert::isReady(destination));
    }
}

TEST_F(AudioConvertTest, ReadyFilesAreCopiedUnchanged)
{
    // 16 kHz mono, float samples, extension in capitals: copied as it is.
    const QString source = make("float.WAV", {"-c:a", "pcm_f32le"});
    EXPECT_TRUE(AudioConvert::isReady(source));
    const QString destination = dir.filePath("out.wav");
    testing_support::writeFile(destination, "an older file");
    ASSERT_TRUE(AudioConvert::toEngineWAV(source, destination).ok());
    EXPECT_EQ(testing_support::readFile(destination), testing_support::readFile(source));

    struct Case {
        QString path;
        bool ready;
    } cases[] = {
        {testing_support::fixture("jfk.wav"), true},
        {make("mono16k.aiff", {}), false},
        {make("cd.wav", {"-ar", "44100"}), false},
        {make("stereo16k.wav", {"-ac", "2"}), false},
        {dir.filePath("missing.wav"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioConvert::isReady(c.path), c.ready) << c.path.toStdString();
}

TEST_F(AudioConvertTest, UnreadableSourcesSayWhy)
{
    const QString text = dir.filePath("notes.txt");
    testing_support::writeFile(text, "This is not audio at all, just words.\n");
    const QString garbage = dir.filePath("noise.mp3");
    testing_support::writeFile(garbage, QByteArray(4096, '\x5a'));
    for (const QString& source : {text, garbage, dir.filePath("missing.m4a")}) {
        const auto result = AudioConvert::toEngineWAV(source, dir.filePath("out.wav"));
        ASSERT_FALSE(result.ok()) << source.toStdString();
        EXPECT_EQ(result.failure->kind, AudioConvert::Failure::Kind::unreadable);
        EXPECT_TRUE(result.failure->errorDescription().startsWith("That audio could not be read. "));
        EXPECT_GT(result.failure->errorDescription().size(), 30);
    }

    const QString source = make("voice.flac", {});
    const auto result = AudioConvert::toEngineWAV(source, dir.filePath("no-such-folder/out.wav"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure->kind, AudioConvert::Failure::Kind::conversionFailed);
    EXPECT_TRUE(result.failure->errorDescription().startsWith("That audio could not be converted. "));
}

TEST_F(AudioConvertTest, ASourceNameIsNeverReadAsAProtocol)
{
    // Read as FFmpeg's "concat:" protocol this would open the real file.
    const QString source = make("voice.flac", {});
    const auto result = AudioConvert::toEngineWAV("concat:" + source, dir.filePath("out.wav"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure->kind, AudioConvert::Failure::Kind::unreadable);
    EXPECT_FALSE(QFile::exists(dir.filePath("out.wav")));
}

TEST_F(AudioConvertTest, ADamagedStretchIsSkippedNotFatal)
{
    const QString source = make("damaged.mp3", {"-ar", "44100", "-ac", "2"});
    QByteArray bytes = testing_support::readFile(source);
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
        bytes[i] = char(i * 37);
    testing_support::writeFile(source, bytes);
    const auto result = AudioConvert::toEngineWAV(source, dir.filePath("out.wav"));
    ASSERT_TRUE(result.ok()) << result.failure->errorDescription().toStdString();
    const auto samples = Engine::samples(dir.filePath("out.wav"));
    ASSERT_TRUE(samples);
    EXPECT_GT(samples->size(), 16000u * 2);
}

TEST_F(AudioConvertTest, ConvertingOntoTheSourceKeepsItWhole)
{
    const QString source = make("cd.wav", {"-ar", "44100", "-ac", "2"});
    ASSERT_TRUE(AudioConvert::toEngineWAV(source, source).ok());
    const auto samples = Engine::samples(source);
    ASSERT_TRUE(samples);
    EXPECT_NEAR(double(samples->size()) / 16000.0, 3.0, 0.02);
}

TEST_F(AudioConvertTest, HeadersNoRecordingHasAreRefusedBeforeAnyWork)
{
    // A few bytes whose header claims a rate or a channel count no recording
    // has; resampling from such a rate once took minutes and gigabytes.
    struct Case {
        const char* name;
        quint32 rate;
        quint16 channels;
    } cases[] = {
        {"fast.wav", 1828724544u, 1},
        {"slow.wav", 10, 1},
        {"wide.wav", 16000, 100},
    };
    for (const auto& c : cases) {
        const auto header = wav::header(c.rate, c.channels, 64);
        QByteArray bytes(header.data(), qsizetype(header.size()));
        bytes.append(QByteArray(65, '\x11'));
        const QString source = dir.filePath(c.name);
        testing_support::writeFile(source, bytes);
        const QString destination = dir.filePath(QString(c.name) + ".engine.wav");
        const auto result = AudioConvert::toEngineWAV(source, destination);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.failure->kind, AudioConvert::Failure::Kind::unreadable) << c.name;
        EXPECT_EQ(result.failure->errorDescription(),
                  "That audio could not be read. its sample rate or channel count is not that of a recording");
        EXPECT_FALSE(QFile::exists(destination)) << c.name;
    }
}

TEST_F(AudioConvertTest, AFileThatDecodesToNoSoundIsRefused)
{
    // A well-formed header over no samples at all: the engine would refuse the result.
    const auto header = wav::header(44100, 2, 0);
    const QString source = dir.filePath("empty.wav");
    testing_support::writeFile(source, QByteArray(header.data(), qsizetype(header.size())));
    const QString destination = dir.filePath("out.wav");
    const auto result = AudioConvert::toEngineWAV(source, destination);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure->errorDescription(), "That audio could not be read. it holds no sound");
    EXPECT_FALSE(QFile::exists(destination));
}

TEST_F(AudioConvertTest, AFormatChangeMidwayConvertsBothParts)
{
    // Two Ogg streams back to back: stereo at 44.1 kHz, then mono at 22.05 kHz.
    QByteArray chained = testing_support::readFile(make("a.ogg", {"-ar", "44100", "-ac", "2", "-c:a", "libvorbis"}, 2));
    chained += testing_support::readFile(make("b.ogg", {"-ar", "22050", "-ac", "1", "-c:a", "libvorbis"}, 2));
    const QString source = dir.filePath("chained.ogg");
    testing_support::writeFile(source, chained);
    const auto result = AudioConvert::toEngineWAV(source, dir.filePath("out.wav"));
    ASSERT_TRUE(result.ok()) << result.failure->errorDescription().toStdString();
    const auto samples = Engine::samples(dir.filePath("out.wav"));
    ASSERT_TRUE(samples);
    EXPECT_NEAR(double(samples->size()) / 16000.0, 4.0, 0.08);
}

TEST_F(AudioConvertTest, AConversionStopsAtItsLimitsAndLeavesNothing)
{
    const QString source = make("voice.flac", {}, 3);
    struct Case {
        const char* why;
        platform::audiofiles::Limits limits;
        const char* detail;
    } cases[] = {
        {"output", {600, 16000}, "the recording is too long for one file"},
        {"time", {0, 1 << 30}, "the conversion took too long"},
    };
    const QString destination = dir.filePath("out.wav");
    testing_support::writeFile(destination, "an older file");
    for (const auto& c : cases) {
        const auto conversion = platform::audiofiles::convertToEngineWav(source, destination, c.limits);
        EXPECT_NE(conversion.outcome, platform::audiofiles::Conversion::Outcome::done) << c.why;
        EXPECT_EQ(conversion.detail, QString::fromUtf8(c.detail)) << c.why;
        EXPECT_EQ(testing_support::readFile(destination), "an older file") << c.why;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{"out.wav", "voice.flac"}))
            << c.why;
    }
}
