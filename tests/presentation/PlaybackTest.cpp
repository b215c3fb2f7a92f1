// Sounds and spoken lines really reach the audio server, for as long as their
// files last: a private PulseAudio server with a null output, recorded from
// its monitor while the feedback channel plays.
#include "foundation/SoundGate.h"
#include "platform/SoundPlayer.h"
#include "presentation/Feedback.h"

#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int kRate = 8000;

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Spans of sound in 16-bit mono samples, as (start, length) in seconds;
// quiet gaps shorter than half a second belong to the span around them.
std::vector<std::pair<double, double>> spans(const QByteArray& raw)
{
    const auto* s = reinterpret_cast<const int16_t*>(raw.constData());
    const qsizetype n = raw.size() / 2;
    std::vector<std::pair<double, double>> out;
    qsizetype start = -1, last = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (std::abs(int(s[i])) < 60)
            continue;
        if (start >= 0 && i - last > kRate / 2) {
            out.emplace_back(double(start) / kRate, double(last - start) / kRate);
            start = -1;
        }
        if (start < 0)
            start = i;
        last = i;
    }
    if (start >= 0)
        out.emplace_back(double(start) / kRate, double(last - start) / kRate);
    return out;
}

// The length of the sound in a file, measured as the recording is.
double audible(const QString& file)
{
    QProcess sox;
    sox.start("sox", {file, "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", "-"});
    sox.waitForFinished(30000);
    const auto s = spans(sox.readAllStandardOutput());
    return s.empty() ? 0 : s.back().first + s.back().second - s.front().first;
}

} // namespace

TEST(Playback, SoundAndSpokenLineReachTheAudioServer)
{
    testing_support::TempSupport support;
    QDir().mkpath(support.path());
    testing_support::PulseServer pulse(false);
    ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";
    pulse.useInThisProcess();

    // A near-silent stream keeps the output running, so its monitor is a
    // steady timeline.
    QProcess keepAlive;
    keepAlive.setProcessEnvironment(pulse.clientEnvironment());
    const QString hum = QDir(support.root()).filePath("hum.raw");
    QByteArray quiet;
    for (int i = 0; i < 8000 * 30; ++i)
        quiet.append("\x03\x00", 2); // far below what counts as sound
    testing_support::writeFile(hum, quiet);
    keepAlive.setStandardInputFile(hum);
    keepAlive.start("pacat", {"--playback", "--raw", "--format=s16le", "--rate=8000", "--channels=1",
                              "--latency-msec=20"});
    ASSERT_TRUE(keepAlive.waitForStarted(30000));
    QProcess recorder;
    recorder.setProcessEnvironment(pulse.clientEnvironment());
    recorder.start("parec", {"--device=out.monitor", "--format=s16le", "--rate=8000", "--channels=1", "--raw",
                             "--latency-msec=20"});
    ASSERT_TRUE(recorder.waitForStarted(30000));
    // A fresh null output first renders two seconds ahead; by now it keeps
    // the short latency its streams ask for.
    spin(2500);

    Feedback feedback; // the first sound after launch is heard whole
    const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    feedback.play("Basso");
    EXPECT_GT(SoundGate::until.load(), before + 0.7) << "the sound closes the gate";
    spin(1500);
    const QString line = "Nothing to undo.";
    ASSERT_TRUE(Feedback::speak(line, Feedback::Voice::male, feedback.player));
    const double lineSeconds = feedback.player->duration();
    EXPECT_GT(SoundGate::until.load(), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + lineSeconds - 0.2)
        << "the spoken line closes the gate for its length";
    spin(int(lineSeconds * 1000) + 700);
    recorder.terminate();
    recorder.waitForFinished(3000);
    keepAlive.terminate();
    keepAlive.waitForFinished(3000);

    const auto heard = spans(recorder.readAllStandardOutput());
    QString seen;
    for (const auto& [start, length] : heard)
        seen += QStringLiteral(" %1+%2").arg(start).arg(length);
    ASSERT_EQ(heard.size(), 2u) << "one sound, then one line; heard" << seen.toStdString();
    // Each is heard whole; a busy machine may stretch it by an underrun.
    const double basso = audible(*Feedback::soundFile("Basso"));
    const double spoken = audible(*Feedback::clip(line, Feedback::Voice::male));
    EXPECT_GT(heard[0].second, basso - 0.05);
    EXPECT_LT(heard[0].second, basso + 0.6);
    EXPECT_GT(heard[1].second, spoken - 0.05);
    EXPECT_LT(heard[1].second, spoken + 0.6);
    EXPECT_GT(heard[1].first - heard[0].first, 1.2) << "the line came after the sound";
}

// A sound cut off while the server drains its end is freed at once; the
// server's late answer to that drain must reach nothing (this shows under
// ASan or valgrind), and the next sound still plays to its end.
TEST(Playback, SoundDroppedWhileItEndsLeavesNothingBehind)
{
    testing_support::PulseServer pulse(false);
    ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";
    pulse.useInThisProcess();
    const auto file = Feedback::soundFile("Tink");
    ASSERT_TRUE(file);
    auto& player = platform::SoundPlayer::shared();
    const int length = int(platform::wavDuration(*file) * 1000);
    for (int early = 120; early > 0; early -= 20) {
        platform::SoundPtr sound = player.open(*file);
        ASSERT_TRUE(sound);
        sound->play();
        spin(std::max(length - early, 0));
        sound.reset();
    }
    spin(300);
    platform::SoundPtr last = player.open(*file);
    last->play();
    EXPECT_TRUE(last->isPlaying());
    QDeadlineTimer deadline(length + 30000);
    while (last->isPlaying() && !deadline.hasExpired())
        spin(20);
    EXPECT_FALSE(last->isPlaying());
}

// An audio server that takes the connection and never answers costs a sound,
// never the caller: play() returns while the sound still waits for the
// server, and the sound gives up on its own soon after.
TEST(Playback, HungAudioServerNeverHoldsTheCaller)
{
    // The player's connection to an earlier test's server has gone, and a
    // failed server is asked again only after two seconds.
    spin(2300);
    testing_support::HungPulseServer hung;
    ASSERT_TRUE(hung.listening());
    hung.useInThisProcess();

    const auto file = Feedback::soundFile("Tink");
    ASSERT_TRUE(file);
    platform::SoundPtr sound = platform::SoundPlayer::shared().open(*file);
    ASSERT_TRUE(sound);
    sound->play();
    EXPECT_TRUE(sound->isPlaying()) << "play() returned before the server could answer";
    QDeadlineTimer deadline(30000);
    while (sound->isPlaying() && !deadline.hasExpired())
        spin(20);
    EXPECT_FALSE(sound->isPlaying()) << "the sound gave up on the server";
    sound.reset();
}
