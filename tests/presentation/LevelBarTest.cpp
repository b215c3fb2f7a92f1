// The microphone level bar: its maths, the fake input, and a real PulseAudio
// microphone hearing speech.
#include "presentation/LevelBar.h"
#include "platform/FakeAudioInput.h"
#include "support/HungPeer.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include "../foundation/LocalHttpServer.h"

#include <QAccessible>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

using platform::FakeAudioInput;

TEST(LevelBar, Maths)
{
    const std::vector<float> interleaved{0.5f, 9.f, -0.5f, 9.f};
    EXPECT_DOUBLE_EQ(LevelBar::rms(interleaved.data(), 2, 2), 0.5); // channel 0 only
    EXPECT_EQ(LevelBar::rms(nullptr, 0, 1), 0);

    EXPECT_DOUBLE_EQ(LevelBar::nextLevel(0, 1.0 / 12), 0.4);
    EXPECT_DOUBLE_EQ(LevelBar::nextLevel(0.5, 0), 0.3); // silence decays by 0.4 of the level
    EXPECT_DOUBLE_EQ(LevelBar::nextLevel(0.9, 5), 0.94); // loudness is capped at 1

    EXPECT_EQ(LevelBar::percent(0.005), 1); // halves away from zero
    EXPECT_EQ(LevelBar::percent(0.004), 0);

    // At rest every bar is a 5 × 5 dot, 10 apart, centred in the view.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(LevelBar::bar(i, 0, 0, 28), QRectF(10.0 * i, 11.5, 5, 5)) << i;
    // The tallest bar (weight 1.0, index 4) reaches the full height when the sway peaks.
    const double peak = M_PI / 2 - 4;
    EXPECT_NEAR(LevelBar::bar(4, 1, peak, 28).height(), 28, 1e-9);
    EXPECT_NEAR(LevelBar::bar(4, 1, peak + M_PI, 28).height(), 28 * 0.7, 1e-9);
    EXPECT_NEAR(LevelBar::bar(12, 1, peak, 28).height(), 28 * 0.3 * (std::sin(peak + 12) * 0.15 + 0.85), 1e-9);
}

TEST(LevelBar, FollowsTheInputAndDecaysInSilence)
{
    auto owned = std::make_unique<FakeAudioInput>(FakeAudioInput::Format{16000, 1});
    FakeAudioInput& input = *owned;
    LevelBar bar(std::move(owned));
    EXPECT_EQ(bar.accessibleName(), "Microphone level");

    input.setFormat({0, 0});
    bar.listen(); // no device: nothing, try again later
    ASSERT_TRUE(testing_support::waitUntil([&] { return !bar.starting(); }));
    EXPECT_FALSE(bar.running());
    input.setFormat({16000, 1});
    bar.listen();
    bar.listen(); // a second call installs no second tap
    ASSERT_TRUE(testing_support::waitUntil([&] { return bar.running(); }));
    bar.listen();
    EXPECT_FALSE(bar.starting());

    input.append(std::vector<float>(platform::AudioInput::kTapFrames * 4, 0.25f));
    EXPECT_EQ(input.pump(), 4u);
    ASSERT_TRUE(testing_support::waitUntil([&] { return bar.phase() > 2.3; }));
    EXPECT_NEAR(bar.phase(), 2.4, 1e-9);
    EXPECT_NEAR(bar.level(), 1 - std::pow(0.6, 4), 1e-9);

    input.appendSilence(double(platform::AudioInput::kTapFrames) * 30 / 16000);
    input.pump();
    ASSERT_TRUE(testing_support::waitUntil([&] { return bar.phase() > 20.3; }));
    EXPECT_EQ(bar.percent(), 0);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&bar)->text(QAccessible::Value), "0");
}

TEST(LevelBar, AStartFailureStillCountsAsRunning)
{
    auto owned = std::make_unique<FakeAudioInput>();
    owned->failNextStart("busy");
    LevelBar bar(std::move(owned));
    bar.listen();
    EXPECT_TRUE(testing_support::waitUntil([&] { return bar.running(); }));
}

// An audio server that takes its time never holds the main thread: listen()
// returns while the input hangs, and the bar runs once it answers.
TEST(LevelBar, AHungAudioServerNeverHoldsTheMainThread)
{
    auto owned = std::make_unique<FakeAudioInput>();
    FakeAudioInput& input = *owned;
    testing_support::HungPeer peer;
    input.onCall = [&] { peer.enter(); };
    LevelBar bar(std::move(owned));
    peer.hang();
    bar.listen();
    EXPECT_EQ(peer.answered(), 0) << "listen() returned while the server hung";
    EXPECT_FALSE(bar.running());
    peer.release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return bar.running(); }));
    EXPECT_TRUE(input.running());
    EXPECT_EQ(peer.onMain(), 0);
}

TEST(LevelBar, HearsARealMicrophone)
{
    testing_support::PulseServer server(true);
    if (!server.ready())
        GTEST_SKIP() << "pulseaudio could not start";
    server.useInThisProcess();
    {
        LevelBar bar;
        bar.listen();
        ASSERT_TRUE(testing_support::waitUntil([&] { return bar.running(); }));
        EXPECT_EQ(bar.percent(), 0);
        QProcess player;
        server.play(testing_support::fixture("jfk.wav"), player);
        EXPECT_TRUE(testing_support::waitUntil([&] { return bar.percent() > 10; }));
        player.kill();
        player.waitForFinished();
    }
    qunsetenv("PULSE_SERVER");
}
