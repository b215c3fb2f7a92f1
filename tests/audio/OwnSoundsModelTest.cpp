// The program's own sounds and spoken lines against the user's speech, over
// thousands of seeded takes: the user talks in runs and pauses; sounds,
// refusals, failures, questions and announcements come at any moment, a
// line from before may still play when the take starts, and the microphone
// hears the program (speakers, its echo at most half as loud as the sound)
// or not (a headset). After every take:
// 1. no line starts once the microphone has heard anything loud in the take;
// 2. every buffer of the user's speech is in the recording as said, a line
//    playing over it or not (the line stops);
// 3. no buffer that holds a line's words and not the user's is in it but as
//    silence;
// 4. no segment is handed over without the user's speech in it.
// The model puts a sound's echo in every buffer its playing time overlaps;
// events come between buffers, and what the program does about a buffer
// happens once it was captured.
#include "AudioTestSupport.h"
#include "audio/Recorder.h"
#include "audio/SegmentCutter.h"
#include "audio/WavWriter.h"
#include "foundation/SoundGate.h"
#include "platform/FakeAudioInput.h"
#include "platform/FakeScheduler.h"
#include "platform/FakeSoundPlayer.h"
#include "presentation/Feedback.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

using namespace audio_test;

namespace {

constexpr std::size_t kFrames = 4096;
constexpr double kBuffer = double(kFrames) / 16000.0;

double epoch(const platform::FakeScheduler& clock)
{
    return double(clock.now().toMSecsSinceEpoch()) / 1000.0;
}

struct Playing {
    QString path;
    bool line = false;
    double from = 0;
    double to = 0;
    float loudness = 0;
};

class OwnSoundsModel : public ::testing::Test {
protected:
    OwnSoundsModel()
    {
        // Lengths the recorder's tap buffers (0.256 s here, 0.085 s at 48 kHz)
        // and the gate's echo margin cover, as they do at the real rate.
        for (const auto& [name, seconds] : std::initializer_list<std::pair<QString, double>>{
                 {"Tink", 0.2}, {"Pop", 0.25}, {"Funk", 0.45}, {"Purr", 0.5}, {"Basso", 0.7}})
            add(*Feedback::soundFile(name), seconds);
        for (const auto& [line, seconds] : lines)
            for (auto voice : {Feedback::Voice::female, Feedback::Voice::male})
                add(*Feedback::clip(line, voice), seconds);
    }
    ~OwnSoundsModel() override
    {
        SoundGate::until.store(0);
        SoundGate::silentUntil.store(0);
        SoundGate::heard.store(false);
        SoundGate::setPlayed({});
    }

    void add(const QString& path, double seconds, float loudness = 0.25f)
    {
        sounds.add(path, seconds, loudness);
        lengths.insert(path, seconds);
        loudnesses.insert(path, loudness);
    }

    // Each seed plays its sounds and lines at loudnesses of its own.
    void loudnessesFor(std::mt19937& rng)
    {
        std::uniform_real_distribution<float> loudness(0.1f, 0.3f);
        for (auto it = lengths.cbegin(); it != lengths.cend(); ++it)
            add(it.key(), it.value(), loudness(rng));
    }

    // What the player did since the last look, at the clock's time.
    void follow()
    {
        const double now = epoch(clock);
        const QStringList& log = sounds.log();
        for (; seen < log.size(); ++seen) {
            const QString& entry = log[seen];
            if (entry.startsWith("play ")) {
                const QString path = entry.mid(5);
                playing.push_back({path, path.contains("/voice/"), now, now + lengths.value(path), loudnesses.value(path)});
            } else if (entry.startsWith("stop ")) {
                const QString path = entry.mid(5);
                for (auto it = playing.rbegin(); it != playing.rend(); ++it)
                    if (it->path == path && it->to > now) {
                        it->to = now;
                        break;
                    }
            }
        }
    }

    // A random message, as the delivery and the session give them.
    void message(Feedback& f, std::mt19937& rng)
    {
        switch (rng() % 7) {
        case 0:
            f.refuse("Nothing was typed", "Nothing was typed. Your words will be handed back.");
            break;
        case 6:
            f.refuse("Nothing was typed", "Nothing was typed. Your words are on the clipboard.");
            break;
        case 1:
            f.failed("Couldn’t start recording", "I couldn't start recording.");
            break;
        case 2:
            f.ask("Still there? Keep talking to carry on.");
            break;
        case 3:
            f.announce("Listening again", Feedback::Tone::opening, QString("Listening again."));
            break;
        case 4:
            f.speakLine("Unlocked.");
            break;
        default:
            f.play("Tink");
        }
        follow();
    }

    const std::vector<std::pair<QString, double>> lines{
        {"Nothing was typed. Your words will be handed back.", 3.5},
        {"Nothing was typed. Your words are on the clipboard.", 3.5},
        {"I couldn't start recording.", 2.0},
        {"Still there? Keep talking to carry on.", 2.5},
        {"Listening again.", 1.5},
        {"Listening.", 0.75},
        {"Unlocked.", 0.75},
    };
    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeSoundPlayer sounds;
    QHash<QString, double> lengths;
    QHash<QString, float> loudnesses;
    qsizetype seen = 0;
    std::vector<Playing> playing;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::SoundPlayer> withSounds{sounds};
};

// Times are whole milliseconds on a clock far from 0: a sound that starts
// or ends where a buffer does is not in it.
bool overlaps(const Playing& p, double capturedAt)
{
    constexpr double kMs = 0.001;
    return p.from < capturedAt - kMs && p.to > capturedAt - kBuffer + kMs;
}

// The user's speech is in a chunk when a sample is as loud as the voice:
// the echo alone never is.
bool holdsVoice(const std::vector<qint16>& samples, float voice)
{
    const int least = WavWriter::toSample(voice) - 1;
    return std::any_of(samples.begin(), samples.end(), [&](qint16 s) { return std::abs(int(s)) >= least; });
}

} // namespace

TEST_F(OwnSoundsModel, TheProgramNeverCostsTheUsersSpeechNorTypesItsOwn)
{
    constexpr int kSeeds = 2000;
    constexpr int kBuffers = 40;
    int checkedFiles = 0;
    int talkedOver = 0; // takes where the user spoke while a line played
    for (int seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const bool speakers = rng() % 2;
        const bool continuous = rng() % 2;
        const float gain = speakers ? std::uniform_real_distribution<float>(0.1f, 0.45f)(rng) : 0.0f;
        const float voiceLevel = std::uniform_real_distribution<float>(0.32f, 0.4f)(rng);
        loudnessesFor(rng);
        Feedback f;
        f.startSound = "Pop";
        f.speech = rng() % 2 ? Feedback::Speech::refusals : Feedback::Speech::refusalsAndState;
        playing.clear();
        seen = sounds.log().size();
        SoundGate::heard.store(false);

        // A line from before may still play.
        clock.advance(10);
        if (rng() % 3 == 0) {
            f.refuse("Nothing was typed", "Nothing was typed. Your words will be handed back.");
            follow();
            clock.advance(0.256 * (rng() % 4));
        }

        auto owned = std::make_unique<platform::FakeAudioInput>();
        platform::FakeAudioInput* input = owned.get();
        const double origin = epoch(clock);
        input->setClockOrigin(origin);
        std::vector<QString> handed;
        Recorder recorder(std::move(owned), &clock);
        recorder.onSegment = [&](const QString& file, double) { handed.push_back(file); };
        ASSERT_TRUE(startAndWait(recorder, *input, continuous, 0.7));
        // The take's cue, as the session and the single take give it.
        f.takeStarted();
        if (continuous)
            f.announce("Listening", Feedback::Tone::opening, QString("Listening."));
        else
            f.play(Feedback::Tone::opening);
        follow();

        // The user: quiet, then runs of speech and pauses long enough to cut.
        std::vector<bool> voice(kBuffers + 1, false);
        for (int k = 1 + int(rng() % 4); k <= kBuffers;) {
            const int run = 3 + int(rng() % 6);
            for (int i = 0; i < run && k <= kBuffers; ++i)
                voice[k++] = true;
            k += 3 + int(rng() % 4);
        }

        std::vector<float> said;
        std::optional<int> firstLoud;
        bool spokeOverALine = false;
        for (int k = 1; k <= kBuffers; ++k) {
            const double capturedAt = origin + k * kBuffer;
            if (k > 1 && rng() % 5 == 0) {
                const std::size_t before = playing.size();
                message(f, rng);
                for (std::size_t i = before; i < playing.size(); ++i)
                    EXPECT_FALSE(playing[i].line && firstLoud) << "a line started after buffer " << *firstLoud;
            }
            float echo = 0;
            for (const Playing& p : playing) {
                if (speakers && overlaps(p, capturedAt))
                    echo += gain * p.loudness;
                spokeOverALine = spokeOverALine || (voice[k] && p.line && overlaps(p, capturedAt));
            }
            const float amplitude = (voice[k] ? voiceLevel : 0.0f) + echo;
            std::vector<float> buffer(kFrames);
            for (std::size_t i = 0; i < kFrames; ++i)
                buffer[i] = i % 2 ? -amplitude : amplitude;
            // Loud for the recorder: at its threshold over the quietest room.
            if (!firstLoud && (voice[k] || echo >= SegmentCutter::voiceThreshold(SegmentCutter::kStartFloor)))
                firstLoud = k;
            said.insert(said.end(), buffer.begin(), buffer.end());
            input->append(buffer);
            ASSERT_EQ(input->pump(1), 1u);
            // What the program does about the buffer comes once it was captured.
            clock.advance(kBuffer);
            clock.runPending();
            follow();
        }
        talkedOver += spokeOverALine;
        const std::optional<QString> last = recorder.stop();
        clock.runPending();

        // Every kept segment holds the user's speech.
        if (last)
            handed.push_back(*last);
        for (const QString& file : handed)
            EXPECT_TRUE(holdsVoice(readWav(file).samples, voiceLevel)) << "a segment of the program's own sound";
        // A single take is one file of every buffer: the user's speech is
        // there as said, a line's words alone are not.
        if (!continuous && last) {
            ++checkedFiles;
            const Wav wav = readWav(*last);
            ASSERT_EQ(wav.samples.size(), said.size());
            for (int k = 1; k <= kBuffers; ++k) {
                const double capturedAt = origin + k * kBuffer;
                bool underLine = false;
                for (const Playing& p : playing)
                    underLine = underLine || (p.line && overlaps(p, capturedAt));
                const std::size_t from = std::size_t(k - 1) * kFrames;
                const bool silent = std::all_of(wav.samples.begin() + long(from), wav.samples.begin() + long(from + kFrames),
                                                [](qint16 s) { return s == 0; });
                if (underLine && speakers && !voice[k])
                    EXPECT_TRUE(silent) << "a line's words in buffer " << k;
                if (voice[k])
                    for (std::size_t i = from; i < from + kFrames; ++i)
                        ASSERT_EQ(wav.samples[i], WavWriter::toSample(said[i])) << "buffer " << k << (underLine ? ", under a line" : "");
            }
        }
        for (const QString& file : handed)
            QFile::remove(file);
        if (::testing::Test::HasFailure())
            break; // the seed above is the one to keep
    }
    EXPECT_GT(checkedFiles, kSeeds / 5);
    EXPECT_GT(talkedOver, kSeeds / 20) << "the user seldom spoke over a line";
}
