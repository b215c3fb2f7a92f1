#include "audio/Recorder.h"

#include "audio/Engine.h"
#include "audio/FreeCores.h"
#include "audio/HeldAudio.h"
#include "audio/WavWriter.h"

#include "AudioTestSupport.h"
#include "foundation/Paths.h"
#include "foundation/SoundGate.h"
#include "platform/FakeAudioInput.h"
#include "platform/FakeScheduler.h"
#include "support/FullDisk.h"
#include "support/HungPeer.h"
#include "support/TestSupport.h"

#include "../foundation/LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include <unistd.h>

using platform::FakeAudioInput;
using namespace audio_test;

namespace {

constexpr double kOrigin = 1'800'000'000.0; // capture clock of the fake input
constexpr double kBufferSeconds = 4096.0 / 16000.0;

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeldAudio::clearForTesting();
        SoundGate::until.store(0);
        SoundGate::silentUntil.store(0);
        auto in = std::make_unique<FakeAudioInput>();
        input = in.get();
        input->setClockOrigin(kOrigin);
        recorder = std::make_unique<Recorder>(std::move(in), &scheduler);
        recorder->onLevel = [this](float level) { levels.push_back(level); };
        recorder->onSpeechStart = [this] { events.push_back(QStringLiteral("speech")); };
        recorder->onInterrupted = [this] { events.push_back(QStringLiteral("interrupted")); };
        recorder->onSegment = [this](const QString& file, double gap) {
            // The consumer reads the file when it gets it.
            events.push_back(QStringLiteral("segment"));
            segments.push_back({file, gap, readWav(file)});
        };
    }
    void TearDown() override
    {
        recorder.reset();
        HeldAudio::clearForTesting();
        SoundGate::until.store(0);
        SoundGate::silentUntil.store(0);
        SoundGate::setPlayed({});
    }

    bool begin(bool continuous, double pause) { return startAndWait(*recorder, *input, continuous, pause); }

    // Runs the whole queued input through a take and stops it.
    std::optional<QString> take(bool continuous, double pause)
    {
        EXPECT_TRUE(begin(continuous, pause));
        input->pump();
        scheduler.runPending();
        auto last = recorder->stop();
        scheduler.runPending();
        return last;
    }

    QStringList logLines() const
    {
        return QString::fromUtf8(testing_support::readFile(support.file(QStringLiteral("session.log"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList scratchWavs() const
    {
        return QDir(Paths::scratch()).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    }

    struct Handed {
        QString file;
        double gap;
        Wav wav;
    };

    testing_support::TempSupport support;
    platform::FakeScheduler scheduler;
    FakeAudioInput* input = nullptr;
    std::unique_ptr<Recorder> recorder;
    std::vector<float> levels;
    QStringList events;
    std::vector<Handed> segments;
};

TEST_F(RecorderTest, FileFedTakeIsCutIntoTheSameSegmentsEveryRun)
{
    const auto speech = platform::FakeAudioInput::readWav(testing_support::fixture(QStringLiteral("jfk.wav")));
    ASSERT_TRUE(speech);
    // Two readings of the speech, 1.5 s apart.
    std::vector<float> audio(16000, 0.0f);
    append(audio, speech->samples);
    audio.resize(audio.size() + 24000, 0.0f);
    append(audio, speech->samples);
    audio.resize((audio.size() + 2 * 16000) / 4096 * 4096 + 4096, 0.0f); // whole tap buffers

    std::vector<std::vector<qint16>> firstRun;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        segments.clear();
        events.clear();
        input->append(audio);
        const auto last = take(true, 0.7);

        // Every handed-over file is a finished scratch WAV holding a stretch
        // of the input, in order, after its own speech start.
        ASSERT_EQ(segments.size(), 2u);
        std::size_t searchFrom = 0;
        std::vector<std::vector<qint16>> contents;
        for (const Handed& h : segments) {
            SCOPED_TRACE(h.file.toStdString());
            EXPECT_TRUE(QFileInfo(h.file).fileName().contains(QRegularExpression(QStringLiteral("^take-\\d{13}\\.wav$"))));
            expectScratchHeader(h.wav);
            const std::size_t at = findStretch(audio, h.wav.samples, searchFrom);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(at % 4096, 0u);
            searchFrom = at + h.wav.samples.size();
            contents.push_back(h.wav.samples);
        }
        EXPECT_DOUBLE_EQ(segments[0].gap, 0.0);
        for (std::size_t i = 1; i < segments.size(); ++i) {
            EXPECT_GT(segments[i].gap, 0.7);
            EXPECT_LT(QFileInfo(segments[i - 1].file).fileName(), QFileInfo(segments[i].file).fileName());
        }
        // Each segment was announced by its speech start.
        QStringList expectedEvents;
        for (std::size_t i = 0; i < segments.size(); ++i)
            expectedEvents << QStringLiteral("speech") << QStringLiteral("segment");
        EXPECT_EQ(events.mid(0, expectedEvents.size()), expectedEvents);

        // The trailing silence was cut off as a segment of its own or dropped.
        if (last) {
            const Wav tail = readWav(*last);
            expectScratchHeader(tail);
        }
        EXPECT_EQ(levels.back(), 0.0f);

        const QStringList log = logLines();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.first(), QStringLiteral("start continuous=true pause=0.7"));
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("stop speechSeconds=")) || log.last().startsWith(QStringLiteral("discarded:")));
        const QRegularExpression levelLine(QStringLiteral(
            "^rms=\\d\\.\\d{5} floor=\\d\\.\\d{5} pause=\\d\\.\\d{5} voice=\\d\\.\\d{5} speech=\\d+\\.\\d\\ds silence=\\d+\\.\\d\\ds$"));
        const QRegularExpression cutLine(QStringLiteral("^>>> CUT after \\d\\.\\d\\ds of silence$"));
        const QRegularExpression rotateLine(QStringLiteral("^rotate speechSeconds=\\d+\\.\\d\\d keep=(true|false)$"));
        int levelLines = 0, cuts = 0, kept = 0;
        for (const QString& line : log) {
            levelLines += levelLine.match(line).hasMatch();
            cuts += cutLine.match(line).hasMatch();
            kept += line.endsWith(QStringLiteral("keep=true"));
        }
        // One tap buffer is 0.256 s, so every buffer writes a level line.
        EXPECT_EQ(levelLines, static_cast<int>(audio.size() / 4096));
        EXPECT_EQ(cuts, log.filter(rotateLine).size());
        EXPECT_EQ(kept, static_cast<int>(segments.size()));

        if (run == 0)
            firstRun = contents;
        else
            EXPECT_EQ(contents, firstRun);
    }
}

TEST_F(RecorderTest, KeepsWhatHasEnoughVoice)
{
    struct Case {
        const char* name;
        bool continuous;
        std::vector<std::pair<float, double>> signal; // amplitude, seconds
        int segments;
        bool lastKept;
        const char* logged; // a line the take must log
    };
    const std::vector<Case> cases = {
        {"silence only", true, {{0.0f, 4.096}}, 0, false, "discarded: nothing above the noise floor"},
        // 0.256 s of voice, then a pause: cut, dropped, never handed over.
        {"a cough", true, {{0.0f, 0.512}, {0.1f, 0.256}, {0.0f, 1.024}}, 0, false,
         "segment discarded: nothing above the noise floor"},
        {"a phrase", true, {{0.0f, 0.512}, {0.1f, 1.024}, {0.0f, 1.024}}, 1, false, "rotate speechSeconds=1.02 keep=true"},
        {"a phrase still open at stop", true, {{0.0f, 0.512}, {0.1f, 1.024}, {0.0f, 0.512}}, 0, true,
         "stop speechSeconds=1.02"},
        {"a single take ignores pauses", false, {{0.1f, 0.512}, {0.0f, 2.048}, {0.1f, 0.512}}, 0, true,
         "stop speechSeconds=1.02"},
        {"a single take under 0.2 s of voice", false, {{0.0f, 1.024}}, 0, false,
         "discarded: nothing above the noise floor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        segments.clear();
        events.clear();
        std::vector<float> audio;
        for (const auto& [amplitude, seconds] : c.signal)
            append(audio, square(amplitude, seconds));
        input->append(audio);
        const auto last = take(c.continuous, 0.7);
        EXPECT_EQ(static_cast<int>(segments.size()), c.segments);
        EXPECT_EQ(last.has_value(), c.lastKept);
        EXPECT_TRUE(logLines().contains(QString::fromUtf8(c.logged))) << logLines().join(QLatin1Char('\n')).toStdString();
        // Nothing is left behind but what was handed over.
        QStringList handed;
        for (const Handed& h : segments)
            handed << QFileInfo(h.file).fileName();
        if (last)
            handed << QFileInfo(*last).fileName();
        EXPECT_EQ(scratchWavs(), handed);
        if (!c.continuous)
            EXPECT_FALSE(events.contains(QStringLiteral("speech")));
        for (const QString& f : handed)
            QFile::remove(Paths::scratch() + QLatin1Char('/') + f);
    }
}

// Speech, a short pause, then the program's sound (loud, but no louder than
// it played) during the pause, more pause, speech, in one take. The sound
// is measured as the quiet it stands for: no speech is counted in it, nor
// in the first buffer of speech after it, which its late echo could be as
// loud as. A sound is kept as captured (the user may be talking through it);
// a spoken line no louder than its echo can be is written as silence, so its
// words never reach a transcript.
TEST_F(RecorderTest, OwnSoundsAreKeptButNotMeasuredAndSpokenLinesAreSilenced)
{
    for (const bool line : {false, true}) {
        SCOPED_TRACE(line ? "a spoken line" : "a sound");
        SoundGate::until.store(0);
        SoundGate::silentUntil.store(0);
        levels.clear();
        std::vector<float> audio;
        append(audio, square(0.1f, 1.024));
        append(audio, square(0.0f, 0.256));
        append(audio, square(0.5f, 1.024)); // buffers 5 to 8
        append(audio, square(0.0f, 0.256));
        append(audio, square(0.1f, 1.024));
        input->setClockOrigin(kOrigin);
        input->append(audio);
        ASSERT_TRUE(begin(false, 0.7));
        EXPECT_FALSE(SoundGate::heard.load());
        input->pump(5);
        EXPECT_TRUE(SoundGate::heard.load()) << "the user has spoken";
        // The sound starts now; buffer i is captured at origin + (i + 1) × 0.256 s.
        // Played at full loudness, its echo is half of that.
        SoundGate::closeUntil(kOrigin + 9.5 * kBufferSeconds, line);
        SoundGate::setPlayed({{kOrigin + 5 * kBufferSeconds, kOrigin + 9.5 * kBufferSeconds, 1.0f}});
        input->pump();
        scheduler.runPending();
        const auto last = recorder->stop();
        EXPECT_FALSE(SoundGate::heard.load()) << "no take runs";
        EXPECT_TRUE(segments.empty());
        ASSERT_TRUE(last);
        const Wav wav = readWav(*last);
        expectScratchHeader(wav);
        ASSERT_EQ(wav.samples.size(), audio.size());
        for (std::size_t i = 0; i < wav.samples.size(); ++i) {
            const bool silenced = line && i >= 5 * 4096 && i < 9 * 4096;
            ASSERT_EQ(wav.samples[i], silenced ? 0 : WavWriter::toSample(audio[i])) << i;
        }
        // Gated buffers are measured as quiet: each sends a level and writes
        // a level line, none counts as speech.
        EXPECT_EQ(levels.size(), 14u + 1); // + the 0 at stop
        EXPECT_EQ(logLines().filter(QStringLiteral("rms=")).size(), 14);
        EXPECT_TRUE(logLines().contains(QStringLiteral("stop speechSeconds=1.79")));
        QFile::remove(*last);
    }
}

// The user says a whole line while the program's sound or spoken line
// plays, louder than the sound played: the line is heard as any speech (its
// voice counted, the segment cut at the pause after it and kept), a spoken
// line stops, and the words are in the segment as said. The echo of a sound
// that comes back after the sound ended is never taken for speech: the
// pause after the line is cut where it was said.
TEST_F(RecorderTest, ALineSaidOverTheProgramsSoundIsHeardAndItsLateEchoIsNot)
{
    static int hushed = 0;
    SoundGate::hush.store(+[] { ++hushed; });
    for (const bool line : {false, true}) {
        SCOPED_TRACE(line ? "a spoken line" : "a sound");
        SoundGate::until.store(0);
        SoundGate::silentUntil.store(0);
        segments.clear();
        hushed = 0;
        // Buffer i is captured at origin + (i + 1) × 0.256 s. The program's
        // sound (loudness 0.3) plays over buffers 1 to 6, its echo 0.1, and
        // comes back once more in buffer 7, after it ended.
        std::vector<float> audio;
        append(audio, square(0.0f, 0.256));
        append(audio, square(0.1f, 0.256));
        append(audio, square(0.4f, 1.024)); // the user, over the echo: buffers 2 to 5
        append(audio, square(0.1f, 0.512)); // the echo alone: buffers 6 and 7
        append(audio, square(0.0f, 1.024));
        input->setClockOrigin(kOrigin);
        input->append(audio);
        SoundGate::closeUntil(kOrigin + 7 * kBufferSeconds, line);
        SoundGate::setPlayed({{kOrigin + kBufferSeconds, kOrigin + 7 * kBufferSeconds, 0.3f}});
        const auto last = take(true, 0.7);
        EXPECT_FALSE(last) << "nothing after the cut";
        ASSERT_EQ(segments.size(), 1u) << "the line is kept, the echo after it is no speech";
        EXPECT_EQ(hushed, line ? 1 : 0);
        const std::vector<qint16>& samples = segments[0].wav.samples;
        ASSERT_GE(samples.size(), 6u * 4096);
        for (std::size_t i = 2 * 4096; i < 6 * 4096; ++i)
            ASSERT_EQ(samples[i], WavWriter::toSample(audio[i])) << i;
        EXPECT_TRUE(logLines().contains(QStringLiteral("rotate speechSeconds=1.02 keep=true"))) << logLines().join('\n').toStdString();
    }
    SoundGate::hush.store(nullptr);
}

// Through a headset the microphone hears the user and none of our sound, so
// a line that goes on while a sound plays is no louder than the sound. The
// segment the line started keeps what was said over it, whole; a sound with
// no speech of the user's around it never makes a segment of its own.
TEST_F(RecorderTest, ALineGoneOnOverTheProgramsSoundIsKeptAndTheSoundAloneIsNot)
{
    segments.clear();
    // Buffer i is captured at origin + (i + 1) × 0.256 s.
    std::vector<float> audio;
    append(audio, square(0.0f, 0.256));
    append(audio, square(0.1f, 1.024)); // the user: buffers 1 to 4, a sound over 2 to 4
    append(audio, square(0.0f, 1.024));
    append(audio, square(0.5f, 1.024)); // a sound alone, its echo: buffers 9 to 12
    append(audio, square(0.0f, 1.024));
    input->setClockOrigin(kOrigin);
    input->append(audio);
    SoundGate::closeUntil(kOrigin + 13.2 * kBufferSeconds);
    SoundGate::setPlayed({{kOrigin + 2.2 * kBufferSeconds, kOrigin + 5 * kBufferSeconds, 1.0f},
                          {kOrigin + 8.2 * kBufferSeconds, kOrigin + 12.5 * kBufferSeconds, 1.0f}});
    const auto last = take(true, 0.7);
    EXPECT_FALSE(last) << "the sound alone is no speech";
    ASSERT_EQ(segments.size(), 1u) << logLines().join('\n').toStdString();
    const std::vector<qint16>& samples = segments[0].wav.samples;
    ASSERT_GE(samples.size(), 5u * 4096);
    for (std::size_t i = 4096; i < 5 * 4096; ++i)
        ASSERT_EQ(samples[i], WavWriter::toSample(audio[i])) << i;
}

// A pause after the user's line, the program's sound in it, and then its
// echo coming back late and faint (above the quiet of a pause, below the
// voice): the pause goes on through them as the quiet they stand for, and
// the line is cut where the user stopped, not a pause later.
TEST_F(RecorderTest, TheLateEchoOfTheProgramsSoundNeverBreaksAPause)
{
    // Buffer i is captured at origin + (i + 1) × 0.256 s.
    std::vector<float> audio;
    append(audio, square(0.1f, 1.024)); // the user: buffers 0 to 3
    append(audio, square(0.0f, 0.512));
    append(audio, square(0.1f, 0.256)); // the sound's echo, buffer 6
    append(audio, square(0.004f, 0.256)); // its late echo, buffer 7
    append(audio, square(0.0f, 1.024));
    input->setClockOrigin(kOrigin);
    input->append(audio);
    ASSERT_TRUE(begin(true, 0.7));
    input->pump(6);
    SoundGate::closeUntil(kOrigin + 7.2 * kBufferSeconds);
    SoundGate::setPlayed({{kOrigin + 6 * kBufferSeconds, kOrigin + 7.2 * kBufferSeconds, 0.3f}});
    input->pump();
    scheduler.runPending();
    recorder->stop();
    scheduler.runPending();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].wav.samples.size(), 7u * 4096) << "cut after the pause's third quiet buffer, the echo's";
}

// The most our echo can be in a stretch of the microphone is what played
// at once in it: a sound cut off by the next one never adds to it, and a
// sound that ended as the stretch began, or starts as it ends, is not in it.
TEST(SoundGate, TheEchoIsBoundByWhatPlaysAtOnce)
{
    // Tink plays from 10 s until Funk cuts it off at 11 s; a spoken line
    // from 10.5 s to 13 s.
    SoundGate::setPlayed({{10, 11, 0.3f}, {11, 12, 0.2f}, {10.5, 13, 0.25f}});
    struct Row {
        double from, to;
        float most;
    };
    const Row rows[] = {
        {9, 10, 0}, {9, 10.2, 0.3f}, {10.8, 11.2, 0.55f}, {11.5, 12.5, 0.45f}, {12, 12.5, 0.25f}, {13, 14, 0},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(SoundGate::loudness(row.from, row.to), row.most) << row.from << " to " << row.to;
    SoundGate::setPlayed({});
}

// Something loud heard while the program's own sound plays counts as heard:
// it may be the user's first words.
TEST_F(RecorderTest, ALoudBufferUnderTheProgramsSoundCountsAsHeard)
{
    input->append(square(0.0f, 0.512));
    input->append(square(0.3f, 0.256));
    SoundGate::closeUntil(kOrigin + 10);
    ASSERT_TRUE(begin(true, 0.7));
    input->pump(2);
    EXPECT_FALSE(SoundGate::heard.load());
    input->pump(1);
    EXPECT_TRUE(SoundGate::heard.load());
    recorder->stop();
    scheduler.runPending();
    EXPECT_FALSE(SoundGate::heard.load());
}

// Two phrases; the microphone is lost in the second.
TEST_F(RecorderTest, LosingTheMicrophoneKeepsEveryFinishedSegment)
{
    std::vector<float> audio;
    append(audio, square(0.1f, 1.024));
    append(audio, square(0.0f, 1.024)); // cut after buffer 6
    append(audio, square(0.1f, 1.024));
    input->append(audio);
    ASSERT_TRUE(begin(true, 0.7));
    input->pump(11);
    input->loseDevice();
    scheduler.runPending();

    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(input->running());
    EXPECT_EQ(events, (QStringList{"speech", "segment", "speech", "segment", "interrupted"}));
    ASSERT_EQ(segments.size(), 2u);
    for (const Handed& h : segments)
        expectScratchHeader(h.wav);
    EXPECT_EQ(segments[0].wav.samples.size(), 7u * 4096);
    EXPECT_EQ(segments[1].wav.samples.size(), 4u * 4096);
    EXPECT_NEAR(segments[1].gap, 5 * kBufferSeconds, 1e-6); // last loud buffer 3, first loud buffer 8
    EXPECT_EQ(logLines().last(), QStringLiteral("interrupted speechSeconds=0.77 keep=true"));
    EXPECT_EQ(levels.back(), 0.0f);
    EXPECT_FALSE(recorder->stop());

    // The retry starts a fresh take.
    EXPECT_TRUE(recorder->start(true, 0.7).started);
    recorder->stop();
}

TEST_F(RecorderTest, LosingTheMicrophoneInASingleTakeOnlyReports)
{
    input->append(square(0.1f, 1.024));
    ASSERT_TRUE(begin(false, 0.7));
    input->pump();
    input->loseDevice();
    scheduler.runPending();
    EXPECT_EQ(events, QStringList{"interrupted"});
    EXPECT_TRUE(recorder->isRecording());
    const auto last = recorder->stop();
    ASSERT_TRUE(last);
    EXPECT_EQ(readWav(*last).samples.size(), 4u * 4096);
}

// The scratch folder goes away between two cuts: the next segment's file
// cannot be created. The take goes on in memory, without a break.
TEST_F(RecorderTest, AScratchFolderGoneKeepsTheTakeGoingInMemory)
{
    std::vector<float> phrase;
    append(phrase, square(0.1f, 1.024));
    append(phrase, square(0.0f, 1.024));
    input->append(phrase);
    ASSERT_TRUE(begin(true, 0.7));
    input->pump();
    scheduler.runPending();
    ASSERT_EQ(segments.size(), 1u);

    // The scratch folder goes away under the open segment.
    const QString scratch = Paths::scratch();
    const QString moved = scratch + QStringLiteral("-moved");
    ASSERT_TRUE(QDir().rename(scratch, moved));
    testing_support::writeFile(scratch, "not a folder");

    input->append(phrase);
    input->append(phrase);
    input->pump();
    scheduler.runPending();

    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(input->running());
    EXPECT_EQ(events, (QStringList{"speech", "segment", "speech", "segment", "speech", "segment"}));
    ASSERT_EQ(segments.size(), 3u);
    // The second segment was finished in the folder it was opened in.
    const Wav second = readWav(moved + QLatin1Char('/') + QFileInfo(segments[1].file).fileName());
    expectScratchHeader(second);
    EXPECT_EQ(second.samples.size(), 8u * 4096); // the rest of the first pause, then the phrase up to its cut
    // The third had no folder to go to.
    EXPECT_FALSE(QFileInfo::exists(segments[2].file));
    EXPECT_EQ(HeldAudio::length(segments[2].file), 8u * 4096);
    EXPECT_FALSE(recorder->stop());

    // A new take starts in memory too.
    EXPECT_TRUE(begin(true, 0.7));
    recorder->stop();
}

// The disk fills in the middle of a take: what the file could not take is
// kept in memory and handed over under the file's name, every sample as
// said, and the owner is told once. A continuous take goes on.
TEST_F(RecorderTest, AFullDiskKeepsTheSpeechInMemoryAndSaysSo)
{
    int told = 0;
    recorder->onDiskFull = [&] { ++told; };
    std::vector<float> audio;
    append(audio, square(0.1f, 1.024));
    append(audio, square(0.0f, 1.024));
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "single take");
        told = 0;
        segments.clear();
        events.clear();
        std::optional<QString> last;
        {
            testing_support::FullDisk disk(Paths::scratch());
            input->append(audio);
            ASSERT_TRUE(begin(continuous, 0.7));
            input->pump(2);
            disk.fill();
            input->pump();
            scheduler.runPending();
            last = recorder->stop();
            scheduler.runPending();
            disk.free();
            std::vector<QString> handed;
            for (const Handed& h : segments)
                handed.push_back(h.file);
            if (last)
                handed.push_back(*last);
            ASSERT_EQ(handed.size(), 1u);
            EXPECT_EQ(told, 1);
            EXPECT_FALSE(events.contains(QStringLiteral("interrupted")));

            const std::optional<std::vector<float>> held = Engine::samples(handed[0]);
            ASSERT_TRUE(held) << "nothing kept of the segment";
            // The single take is every buffer; the segment ends at its cut.
            ASSERT_EQ(held->size(), continuous ? 7u * 4096 : audio.size());
            for (std::size_t i = 0; i < held->size(); ++i)
                ASSERT_EQ(WavWriter::toSample((*held)[i]), WavWriter::toSample(audio[i])) << "sample " << i;
            EXPECT_DOUBLE_EQ(Recorder::duration(handed[0]), double(held->size()) / 16000);
            QFile::remove(handed[0]);
        }
        // Once its file is deleted, nothing of it is kept.
        EXPECT_FALSE(HeldAudio::holds(segments.empty() ? *last : segments[0].file));
    }
}

// What was handed over of a recording, from memory or from its file.
std::vector<qint16> handedSamples(const QString& file)
{
    std::vector<qint16> out;
    if (const std::optional<std::vector<float>> samples = Engine::samples(file))
        for (const float v : *samples)
            out.push_back(WavWriter::toSample(v));
    return out;
}

std::vector<qint16> quantised(const std::vector<float>& audio, std::size_t count)
{
    std::vector<qint16> out;
    for (std::size_t i = 0; i < count && i < audio.size(); ++i)
        out.push_back(WavWriter::toSample(audio[i]));
    return out;
}

// One run of the model below: tap buffer by tap buffer, loud or quiet, and
// whether the disk is full while it is captured.
struct DiskRun {
    std::vector<float> audio;
    std::vector<bool> full;
};

DiskRun plannedRun(unsigned seed)
{
    std::mt19937 random(seed);
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    DiskRun run;
    bool full = between(0, 1) == 1;
    const int phrases = between(1, 5);
    for (int p = 0; p < phrases; ++p) {
        // Two loud buffers are over 0.5 s of voice; three quiet ones a pause.
        for (const auto& [amplitude, buffers] : {std::pair{0.1f, between(2, 6)}, std::pair{0.0f, between(3, 6)}}) {
            for (int b = 0; b < buffers; ++b) {
                if (between(0, 5) == 0)
                    full = !full;
                append(run.audio, square(amplitude, kBufferSeconds));
                run.full.push_back(full);
            }
        }
    }
    return run;
}

// While the disk is full every segment is kept in memory, the one it filled
// in from where its file stopped and every later one whole, handed over in
// order as usual, and the take never breaks; once there is room again, the
// next segment is a file. Whenever the disk fills or frees, every sample
// said reaches the owner once, in order, and a segment is kept in memory
// exactly when the disk was full as it began or while it ran.
TEST_F(RecorderTest, WhateverTheDiskDoesEverySampleIsHandedOverOnceInOrder)
{
    testing_support::FullDisk disk(Paths::scratch());
    struct Kept {
        std::vector<qint16> samples;
        bool held;
        bool onDisk;
    };
    std::vector<Kept> kept;
    int told = 0;
    recorder->onDiskFull = [&] { ++told; };
    recorder->onSegment = [&](const QString& file, double) {
        events << QStringLiteral("segment");
        kept.push_back({handedSamples(file), HeldAudio::holds(file), QFileInfo::exists(file)});
        Recorder::release(file); // as the owner does once it is transcribed
    };

    // Five phrases of 8 buffers: the first on disk, the disk fills as the
    // second begins, stays full through the third, is freed early in the
    // fourth, and the fifth is a file again.
    DiskRun story;
    for (int phrase = 0; phrase < 5; ++phrase) {
        for (int b = 0; b < 8; ++b) {
            append(story.audio, square(b < 4 ? 0.1f : 0.0f, kBufferSeconds));
            story.full.push_back(phrase == 1 || phrase == 2 || (phrase == 3 && b < 2));
        }
    }
    const std::vector<unsigned> keptSeeds = {};
    constexpr unsigned kSeeds = 400;
    for (unsigned run = 0; run <= keptSeeds.size() + kSeeds; ++run) {
        const bool isStory = run == 0;
        const unsigned seed = run <= keptSeeds.size() ? (isStory ? 0 : keptSeeds[run - 1]) : 1000 + run;
        SCOPED_TRACE(isStory ? std::string("five phrases") : "seed " + std::to_string(seed));
        const DiskRun plan = isStory ? story : plannedRun(seed);
        kept.clear();
        events.clear();
        told = 0;

        // Kept full, as another program would keep it: a recording let go
        // of gives its room back, and the disk takes it again.
        const auto diskAs = [&](bool full) { full ? disk.fill() : disk.free(); };
        diskAs(plan.full[0]);
        input->append(plan.audio);
        ASSERT_TRUE(begin(true, 0.7));
        for (std::size_t b = 0; b < plan.full.size(); ++b) {
            diskAs(plan.full[b]);
            ASSERT_EQ(input->pump(1), 1u);
            scheduler.runPending();
        }
        ASSERT_TRUE(recorder->isRecording()) << "the take broke";
        const std::optional<QString> last = recorder->stop();
        scheduler.runPending();
        disk.free();
        ASSERT_FALSE(events.contains(QStringLiteral("interrupted")));

        // Every sample said, once, in order; after the last cut only quiet.
        std::vector<qint16> all;
        for (const Kept& k : kept)
            all.insert(all.end(), k.samples.begin(), k.samples.end());
        if (last) {
            const std::vector<qint16> tail = handedSamples(*last);
            all.insert(all.end(), tail.begin(), tail.end());
            Recorder::release(*last);
        }
        ASSERT_TRUE(all == quantised(plan.audio, all.size())) << "what was handed over is not what was said";
        for (std::size_t i = all.size(); i < plan.audio.size(); ++i)
            ASSERT_EQ(plan.audio[i], 0.0f) << "speech at sample " << i << " was lost";

        // Where each segment was kept: the disk as the segment began (at the
        // cut before it, or at the start) and while it was written. The
        // quiet after the last cut counts too, though it is dropped.
        std::size_t from = 0;
        bool anyHeld = false;
        const auto heldFrom = [&](std::size_t buffers) {
            bool full = plan.full[from == 0 ? 0 : from - 1];
            for (std::size_t b = from; b < from + buffers; ++b)
                full = full || plan.full[b];
            anyHeld = anyHeld || full;
            return full;
        };
        for (std::size_t k = 0; k < kept.size(); ++k) {
            SCOPED_TRACE("segment " + std::to_string(k));
            ASSERT_EQ(kept[k].samples.size() % 4096, 0u);
            const std::size_t buffers = kept[k].samples.size() / 4096;
            EXPECT_EQ(kept[k].onDisk, !plan.full[from == 0 ? 0 : from - 1]);
            EXPECT_EQ(kept[k].held, heldFrom(buffers));
            from += buffers;
        }
        heldFrom(plan.full.size() - from);
        if (isStory)
            EXPECT_EQ(kept.size(), 5u);
        EXPECT_EQ(told, anyHeld ? 1 : 0) << "told once a take";
        EXPECT_EQ(HeldAudio::total(), 0u) << "nothing is held once let go of";
        ASSERT_TRUE(scratchWavs().isEmpty());
    }
}

// Memory keeps ten minutes of speech for the disk's sake. At that bound
// nothing more is kept and the owner is told once; every segment before it
// was handed over, and the take's last one, up to the bound, comes from
// stop(). With no room left in memory and none on the disk a take is
// refused as that; with room on the disk it records there as always.
TEST_F(RecorderTest, MemoryKeepsTenMinutesAtMostAndSaysWhenItIsFull)
{
    static_assert(Recorder::kHeldSeconds >= 300, "several minutes of speech");
    constexpr std::size_t kBound = std::size_t(Recorder::kHeldSeconds * 16000);
    constexpr std::size_t kKept = kBound / 4096 * 4096; // whole tap buffers
    testing_support::FullDisk disk(Paths::scratch());
    int heldFull = 0;
    recorder->onHeldFull = [&] { ++heldFull; };
    std::vector<QString> kept;
    recorder->onSegment = [&](const QString& file, double) { kept.push_back(file); };

    for (const bool continuous : {true, false}) {
        SCOPED_TRACE(continuous ? "continuous" : "single take");
        heldFull = 0;
        kept.clear();
        // Phrases of 8 loud buffers and 4 quiet ones; the bound falls inside one.
        std::vector<float> audio;
        while (audio.size() < kBound + 16000) {
            append(audio, square(0.1f, 8 * kBufferSeconds));
            append(audio, square(0.0f, 4 * kBufferSeconds));
        }
        disk.fill();
        input->append(audio);
        ASSERT_TRUE(begin(continuous, 0.7));
        input->pump();
        scheduler.runPending();
        EXPECT_EQ(heldFull, 1);
        EXPECT_TRUE(recorder->isRecording()) << "the owner ends the take";
        const std::optional<QString> last = recorder->stop();
        ASSERT_TRUE(last);
        kept.push_back(*last);
        EXPECT_EQ(kept.size() > 1, continuous);
        EXPECT_TRUE(logLines().contains(QStringLiteral("memory full: 599.81s held, nothing more is kept")))
            << logLines().join('\n').toStdString();

        std::vector<qint16> all;
        for (const QString& file : kept) {
            const std::vector<qint16> samples = handedSamples(file);
            all.insert(all.end(), samples.begin(), samples.end());
        }
        EXPECT_EQ(all.size(), kKept);
        EXPECT_TRUE(all == quantised(audio, kKept)) << "every sample before the bound, in order";
        EXPECT_EQ(HeldAudio::total(), kKept);

        // Memory full and the disk too: refused, as that.
        const Recorder::StartResult refused = recorder->start(true, 0.7);
        EXPECT_FALSE(refused.started);
        ASSERT_TRUE(refused.error);
        EXPECT_TRUE(refused.error->noRoom()) << refused.error->description.toStdString();
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_TRUE(scratchWavs().isEmpty());
        // With room on the disk it records there.
        disk.free();
        input->append(square(0.1f, 1.024));
        ASSERT_TRUE(begin(false, 0.7));
        input->pump();
        const std::optional<QString> onDisk = recorder->stop();
        ASSERT_TRUE(onDisk);
        EXPECT_FALSE(HeldAudio::holds(*onDisk));
        EXPECT_EQ(readWav(*onDisk).samples.size(), 4u * 4096);
        Recorder::release(*onDisk);

        for (const QString& file : kept)
            Recorder::release(file);
        EXPECT_EQ(HeldAudio::total(), 0u);
    }
}

TEST_F(RecorderTest, StartErrorsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        platform::AudioInput::Format format;
        QString refusal;
        QString domain;
        int code;
        QString description;
        QString lastLog;
    };
    const std::vector<Case> cases = {
        {"no input device", {0, 0}, {}, "Pellix", 1, "No microphone input available.", "start continuous=true pause=1.5"},
        {"no converter", {16000, 0}, {}, "Pellix", 2, "Could not build audio converter.", "start continuous=true pause=1.5"},
        {"the input refuses", {16000, 1}, "Device busy", "AudioInput", 0, "Device busy",
         "engine failed to start: Device busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input->setFormat(c.format);
        if (!c.refusal.isEmpty())
            input->failNextStart(c.refusal);
        std::optional<Recorder::Error> failed;
        recorder->onStartFailed = [&](const Recorder::Error& error) { failed = error; };
        const auto result = recorder->start(true, 1.5);
        // The device's answer is waited for only a moment: on a busy machine
        // it may come after start() returned, and the take ends then.
        if (result.started)
            EXPECT_TRUE(testing_support::waitUntil([&] {
                scheduler.runPending();
                return failed.has_value();
            }));
        else
            failed = result.error;
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->domain, c.domain);
        EXPECT_EQ(failed->code, c.code);
        EXPECT_EQ(failed->description, c.description);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_TRUE(scratchWavs().isEmpty());
        EXPECT_EQ(logLines().last(), result.started ? "engine failed to start: " + c.description : c.lastLog);
        recorder->onStartFailed = nullptr;
    }
}

// Finding and starting the device is the audio server's business: a press
// never waits on a server that does not answer. What the device says when
// it does answer decides the take.
TEST_F(RecorderTest, AnInputThatHangsNeverHoldsTheMainThread)
{
    testing_support::HungPeer peer;
    input->onCall = [&] { peer.enter(); };
    std::optional<Recorder::Error> failed;
    recorder->onStartFailed = [&](const Recorder::Error& error) { failed = error; };
    const auto settle = [&] {
        return testing_support::waitUntil([&] {
            scheduler.runPending();
            return peer.entered() == peer.answered();
        });
    };

    // It answers late and well: the take records.
    peer.hang();
    auto started = recorder->start(true, 1.5);
    EXPECT_TRUE(started.started);
    EXPECT_FALSE(started.error);
    EXPECT_EQ(peer.answered(), 0) << "start() returned while the input hung";
    EXPECT_TRUE(recorder->isRecording());
    peer.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return input->running(); }));
    ASSERT_TRUE(input->appendWav(testing_support::fixture(QStringLiteral("jfk.wav"))));
    input->pump();
    scheduler.runPending();
    const std::optional<QString> kept = recorder->stop();
    ASSERT_TRUE(kept) << "what was said after the late answer is kept";
    QFile::remove(*kept); // the consumer's to delete

    // It answers late with a refusal: the take ends, its file goes, and the
    // owner learns why.
    peer.hang();
    input->failNextStart(QStringLiteral("Audio server: no answer."));
    started = recorder->start(true, 1.5);
    EXPECT_TRUE(started.started);
    peer.release();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(testing_support::waitUntil([&] {
        scheduler.runPending();
        return failed.has_value();
    }));
    EXPECT_EQ(failed->description, "Audio server: no answer.");
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(scratchWavs().isEmpty());
    EXPECT_EQ(logLines().last(), "engine failed to start: Audio server: no answer.");
    EXPECT_FALSE(events.contains(QStringLiteral("interrupted")));

    // Stopped before it answered: nothing is left running or on disk.
    failed.reset();
    peer.hang();
    ASSERT_TRUE(recorder->start(false, 0.7).started);
    EXPECT_FALSE(recorder->stop());
    peer.release();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !input->running(); }));
    EXPECT_TRUE(scratchWavs().isEmpty());
    EXPECT_FALSE(failed);
    EXPECT_EQ(peer.onMain(), 0);
}

TEST_F(RecorderTest, StartAndStopOnlyActInTheirState)
{
    EXPECT_FALSE(recorder->stop());
    EXPECT_FALSE(QFileInfo::exists(support.file(QStringLiteral("session.log"))));

    ASSERT_TRUE(recorder->start(false, 0.7).started);
    const auto again = recorder->start(true, 2.0);
    EXPECT_FALSE(again.started);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(logLines(), QStringList{"start continuous=false pause=0.7"});
    EXPECT_EQ(scratchWavs().size(), 1);
    recorder->stop();

    // A second take empties the log.
    ASSERT_TRUE(recorder->start(true, 2.0).started);
    EXPECT_EQ(logLines(), QStringList{"start continuous=true pause=2.0"});
    recorder->stop();
}

// The run after the stop sizes its threads from a look at the cores taken
// while recording, and does not wait for a fresh one.
TEST_F(RecorderTest, RecordingKeepsALookAtTheCoresForTheRunAfterIt)
{
    FreeCores::forgetForTesting();
    const int kept = FreeCores::readingsKept();
    ASSERT_TRUE(recorder->start(true, 2.0).started);
    ASSERT_TRUE(testing_support::waitUntil([&] { return FreeCores::readingsKept() != kept; })) << "nothing read the cores";
    // The reading is old enough to measure from (at least the shortest window).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    recorder->stop();
    const int waited = FreeCores::samplesWaitedFor();
    FreeCores::now();
    EXPECT_EQ(FreeCores::samplesWaitedFor(), waited);
}

TEST_F(RecorderTest, ConvertsTheInputToSixteenKilohertzMono)
{
    // 48 kHz stereo: a 1 kHz tone on both channels, 4096-frame taps of 85 ms.
    input->setFormat({48000, 2});
    std::vector<float> audio(48000 * 2 * 2);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * double(i / 2) / 48000.0));
    input->append(audio);
    const auto last = take(false, 0.7);
    ASSERT_TRUE(last);
    const Wav wav = readWav(*last);
    expectScratchHeader(wav);
    // 23 taps of 4096 frames at 48 kHz hold 31402 frames at 16 kHz, less what
    // the resampler still holds.
    EXPECT_NEAR(double(wav.samples.size()), 23 * 4096 / 3.0, 64);
    EXPECT_NEAR(Recorder::duration(*last), wav.samples.size() / 16000.0, 1e-9);
    double sum = 0;
    const std::size_t settled = 1000;
    for (std::size_t i = settled; i < wav.samples.size(); ++i)
        sum += double(wav.samples[i]) * wav.samples[i];
    const double rms = std::sqrt(sum / double(wav.samples.size() - settled)) / 32768.0;
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01);
    // Each 85 ms tap was measured on its own.
    EXPECT_EQ(levels.size(), 23u + 1);
}

// The same take with the input on a capture thread of its own, delivering
// as fast as it can, while this thread only drains what was posted.
TEST_F(RecorderTest, CaptureThreadGivesTheSameSegments)
{
    std::vector<float> audio;
    for (int phrase = 0; phrase < 3; ++phrase) {
        append(audio, square(0.1f, 0.768 + 0.256 * phrase));
        append(audio, square(0.0f, 1.024));
    }
    input->append(audio);
    take(true, 0.7);
    ASSERT_EQ(segments.size(), 3u);
    const std::vector<Handed> manual = segments;
    segments.clear();

    auto threaded = std::make_unique<FakeAudioInput>(platform::AudioInput::Format{16000, 1}, FakeAudioInput::Pace::fastest);
    FakeAudioInput* feeder = threaded.get();
    Recorder other(std::move(threaded), &scheduler);
    other.onSegment = recorder->onSegment;
    ASSERT_TRUE(other.start(true, 0.7).started);
    ASSERT_TRUE(testing_support::waitUntil([&] { return feeder->running(); }));
    feeder->append(audio);
    feeder->waitUntilDrained();
    EXPECT_FALSE(other.stop());
    scheduler.runPending();
    ASSERT_EQ(segments.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(segments[i].wav.samples, manual[i].wav.samples) << i;
}

// The last buffers before a stop closed a segment whose hand-over is still
// posted: stop() hands it over first, so it is neither lost to a consumer
// that lets go of onSegment at the stop nor overtaken by the last file.
TEST_F(RecorderTest, StopHandsOverASegmentStillOnItsWay)
{
    std::vector<float> audio;
    append(audio, square(0.1f, 1.024));
    append(audio, square(0.0f, 1.024));
    append(audio, square(0.1f, 1.024));
    input->append(audio);
    ASSERT_TRUE(begin(true, 0.7));
    input->pump();
    const auto last = recorder->stop();
    recorder->onSegment = nullptr;
    scheduler.runPending();

    ASSERT_EQ(segments.size(), 1u);
    EXPECT_TRUE(QFile::exists(segments[0].file));
    ASSERT_TRUE(last);
    EXPECT_LT(QFileInfo(segments[0].file).fileName(), QFileInfo(*last).fileName());
}

TEST_F(RecorderTest, HandOverWithoutTakerDeletesTheSegment)
{
    std::vector<float> phrase;
    append(phrase, square(0.1f, 1.024));
    append(phrase, square(0.0f, 1.024));
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "recorder gone" : "no onSegment");
        input->append(phrase);
        ASSERT_TRUE(begin(true, 0.7));
        input->pump();
        ASSERT_EQ(scratchWavs().size(), 2); // the closed segment and the open file
        if (destroy)
            recorder.reset();
        else
            recorder->onSegment = nullptr;
        scheduler.runPending();
        EXPECT_EQ(scratchWavs().size(), 1); // only the file the take was writing
        EXPECT_TRUE(segments.empty());
        if (!destroy) {
            recorder->stop();
            EXPECT_TRUE(scratchWavs().isEmpty());
        }
    }
}

TEST(RecorderFiles, SweepAndDuration)
{
    testing_support::TempSupport support;
    const QString scratch = Paths::scratch();
    const auto left = [&] {
        QStringList names = QDir(scratch).entryList(QDir::Files | QDir::System);
        names.sort();
        return names;
    };
    // Only this user's recordings go: another program's sounds, another
    // user's recording, and a link in a recording's name stay.
    for (const char* name : {"take-1.wav", "take-1734000000000.wav", "take-2.wav", "loud.WAV", "notes.wav.txt",
                             "other.txt", "interview.wav", "take-one.wav", "take-3.wav.part"})
        testing_support::writeFile(scratch + QLatin1Char('/') + QLatin1String(name), "x");
    ASSERT_TRUE(QFile::link(scratch + QStringLiteral("/interview.wav"), scratch + QStringLiteral("/take-4.wav")));
    QStringList stay{"interview.wav", "loud.WAV", "notes.wav.txt", "other.txt", "take-3.wav.part", "take-4.wav",
                     "take-one.wav"};
    if (::geteuid() == 0) {
        testing_support::writeFile(scratch + QStringLiteral("/take-5.wav"), "x");
        ASSERT_EQ(::chown(QFile::encodeName(scratch + QStringLiteral("/take-5.wav")).constData(), 65534, 65534), 0);
        stay << "take-5.wav";
    }
    QStringList withTheOneInUse = stay + QStringList{"take-2.wav"};
    stay.sort();
    withTheOneInUse.sort();
    Recorder::sweepScratch({scratch + QStringLiteral("/take-2.wav")});
    EXPECT_EQ(left(), withTheOneInUse);
    Recorder::sweepScratch();
    EXPECT_EQ(left(), stay);

    const std::vector<std::pair<qsizetype, double>> sizes = {{10, 0}, {44, 0}, {32044, 1.0}, {48044, 1.5}};
    for (const auto& [size, seconds] : sizes) {
        const QString file = scratch + QStringLiteral("/d.wav");
        testing_support::writeFile(file, QByteArray(size, '\0'));
        EXPECT_DOUBLE_EQ(Recorder::duration(file), seconds) << size;
    }
    EXPECT_EQ(Recorder::duration(scratch + QStringLiteral("/missing.wav")), 0);
}

} // namespace
