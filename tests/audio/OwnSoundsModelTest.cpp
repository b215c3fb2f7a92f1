// The program's own sounds and spoken lines against the user's speech, over
// thousands of seeded takes: the user talks in runs and pauses; sounds,
// refusals, failures, questions and announcements come at any moment, a
// line from before may still play when the take starts, and the microphone
// hears the program (speakers) or not (a headset). After every take:
// 1. no line starts once the microphone has heard anything loud in the take;
// 2. every buffer of the user's speech from then on is in the recording as
//    said, unless a line that started before still played over it;
// 3. no buffer that holds a line's words is in it but as silence;
// 4. no segment is handed over without the user's speech in it.
// The model puts a sound's echo in every buffer its playing time overlaps;
// events come between buffers.
#include "AudioTestSupport.h"
#include "audio/Recorder.h"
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
constexpr float kVoice = 0.2f;
constexpr float kEcho = 0.1f;

double epoch(const platform::FakeScheduler& clock)
{
    return double(clock.now().toMSecsSinceEpoch()) / 1000.0;
}

struct Playing {
    QString path;
    bool line = false;
    double from = 0;
    double to = 0;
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
    }

    void add(const QString& path, double seconds)
    {
        sounds.add(path, seconds);
        lengths.insert(path, seconds);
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
                playing.push_back({path, path.contains("/voice/"), now, now + lengths.value(path)});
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
        switch (rng() % 6) {
        case 0:
            f.refuse("Nothing was typed", "Nothing was typed. Your words will be handed back.");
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
    qsizetype seen = 0;
    std::vector<Playing> playing;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::SoundPlayer> withSounds{sounds};
};

bool overlaps(const Playing& p, double capturedAt)
{
    return p.from < capturedAt && p.to > capturedAt - kBuffer;
}

// The user's speech is in a chunk when a sample is louder than an echo alone.
bool holdsVoice(const std::vector<qint16>& samples, std::size_t from, std::size_t to)
{
    const int echo = WavWriter::toSample(kEcho);
    for (std::size_t i = from; i < to; ++i)
        if (std::abs(int(samples[i])) > echo + 1)
            return true;
    return false;
}

} // namespace

TEST_F(OwnSoundsModel, TheProgramNeverCostsTheUsersSpeechNorTypesItsOwn)
{
    constexpr int kSeeds = 1200;
    constexpr int kBuffers = 40;
    int checkedFiles = 0;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const bool speakers = rng() % 2;
        const bool continuous = rng() % 2;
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
        ASSERT_TRUE(recorder.start(continuous, 0.7).started);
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
        for (int k = 1; k <= kBuffers; ++k) {
            const double capturedAt = origin + k * kBuffer;
            if (k > 1 && rng() % 5 == 0) {
                const std::size_t before = playing.size();
                message(f, rng);
                for (std::size_t i = before; i < playing.size(); ++i)
                    EXPECT_FALSE(playing[i].line && firstLoud) << "a line started after buffer " << *firstLoud;
            }
            bool echo = false;
            for (const Playing& p : playing)
                echo = echo || (speakers && overlaps(p, capturedAt));
            const float amplitude = (voice[k] ? kVoice : 0.0f) + (echo ? kEcho : 0.0f);
            std::vector<float> buffer(kFrames);
            for (std::size_t i = 0; i < kFrames; ++i)
                buffer[i] = i % 2 ? -amplitude : amplitude;
            if (!firstLoud && amplitude > 0)
                firstLoud = k;
            said.insert(said.end(), buffer.begin(), buffer.end());
            input->append(buffer);
            ASSERT_EQ(input->pump(1), 1u);
            clock.runPending();
            clock.advance(kBuffer);
        }
        const std::optional<QString> last = recorder.stop();
        clock.runPending();

        // Every kept segment holds the user's speech.
        if (last)
            handed.push_back(*last);
        for (const QString& file : handed) {
            const Wav wav = readWav(file);
            EXPECT_TRUE(holdsVoice(wav.samples, 0, wav.samples.size())) << "a segment of the program's own sound";
        }
        // A single take is one file of every buffer: the user's speech is
        // there as said, a line's words are not.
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
                if (underLine && speakers)
                    EXPECT_TRUE(silent) << "a line's words in buffer " << k;
                if (voice[k] && !underLine)
                    for (std::size_t i = from; i < from + kFrames; ++i)
                        ASSERT_EQ(wav.samples[i], WavWriter::toSample(said[i])) << "buffer " << k;
            }
        }
        for (const QString& file : handed)
            QFile::remove(file);
        if (::testing::Test::HasFailure())
            break; // the seed above is the one to keep
    }
    EXPECT_GT(checkedFiles, kSeeds / 5);
}
