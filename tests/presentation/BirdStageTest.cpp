// The bird stage: its opening talk, the act table, the rests between acts,
// reduced motion, the talk curve and its timer while it is shown.
#include "platform/FakeScheduler.h"
#include "presentation/BirdStage.h"
#include "presentation/Motion.h"
#include "presentation/ShareArt.h"
#include "support/Installed.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

using Act = BirdStage::Act;

// Uniform draws handed out in order, then 0.
std::function<double()> draws(std::deque<double> values)
{
    auto queue = std::make_shared<std::deque<double>>(std::move(values));
    return [queue] {
        if (queue->empty())
            return 0.0;
        const double v = queue->front();
        queue->pop_front();
        return v;
    };
}

} // namespace

TEST(ShareArtVoice, ZeroOutsideTheTalkAndEnvelopedInside)
{
    const ShareArt::Talk talk{10, 12};
    EXPECT_EQ(ShareArt::voice(10, talk), 0);
    EXPECT_EQ(ShareArt::voice(12, talk), 0);
    EXPECT_EQ(ShareArt::voice(9, talk), 0);
    for (double t = 10.01; t < 12; t += 0.013) {
        const double v = ShareArt::voice(t, talk);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
    // In the middle the envelope is 1: the babble itself.
    const double t = 11;
    const double babble = (0.6 + 0.4 * std::sin(2.2 * t + 1.1))
                          * (0.7 * std::abs(std::sin(10.5 * t)) + 0.3 * std::abs(std::sin(6.3 * t + 0.8))) * 1.15;
    EXPECT_NEAR(ShareArt::voice(t, talk), std::min(babble, 1.0), 1e-12);
    // Rising over the first 0.25 s: at 0.125 s the envelope is 0.5.
    const double early = 10.125;
    const double earlyBabble = (0.6 + 0.4 * std::sin(2.2 * early + 1.1))
                               * (0.7 * std::abs(std::sin(10.5 * early)) + 0.3 * std::abs(std::sin(6.3 * early + 0.8)))
                               * 1.15;
    EXPECT_NEAR(ShareArt::voice(early, talk), 0.5 * std::min(earlyBabble, 1.0), 1e-12);
}

TEST(BirdStagePlay, OpensInATalkAndPicksItsFirstActAfter04Seconds)
{
    BirdStage::Play play;
    const auto none = draws({});
    play.step(1.2, 86, false, none);
    EXPECT_EQ(play.act, Act::talk);
    EXPECT_GT(play.shown, 0);
    play.step(0.39, 86, false, none);
    EXPECT_EQ(play.act, Act::talk);
    EXPECT_GT(play.pose.smile, 0) << "past 85 % of the talk it smiles";
    // r 0.5 → look; the rest draw 0.3 sets a rest to follow.
    play.step(0.02, 86, false, draws({0.5, 0.3}));
    EXPECT_EQ(play.act, Act::look);
    EXPECT_EQ(play.actLength, 1.4);
    EXPECT_TRUE(play.pendingRest);
    EXPECT_EQ(play.shown, 0);
    // After the look, the short rest (0.6 + 1.2 u).
    play.step(1.41, 86, false, draws({0.5}));
    EXPECT_EQ(play.act, Act::rest);
    EXPECT_NEAR(play.actLength, 1.2, 1e-12);
    EXPECT_FALSE(play.pendingRest);
}

TEST(BirdStagePlay, TheActTable)
{
    struct Case {
        double r;
        Act act;
        double length; // with the length draw 0.5
    };
    const Case cases[] = {
        {0.0, Act::talk, 2.4},      {0.259, Act::talk, 2.4},   {0.26, Act::smile, 1.6}, {0.44, Act::look, 1.4},
        {0.56, Act::hop, 0.45},     {0.72, Act::doubleHop, 0.9}, {0.82, Act::rest, 1.4}, {0.99, Act::rest, 1.4},
    };
    for (const Case& c : cases) {
        BirdStage::Play play;
        play.actStart = 0;
        play.actLength = 1;
        const bool fixed = c.act == Act::look || c.act == Act::hop || c.act == Act::doubleHop;
        std::deque<double> d{c.r};
        if (!fixed)
            d.push_back(0.5);
        d.push_back(0.7); // no rest after
        play.step(1, 86, false, draws(d));
        EXPECT_EQ(play.act, c.act) << c.r;
        EXPECT_NEAR(play.actLength, c.length, 1e-12) << c.r;
        EXPECT_FALSE(play.pendingRest) << c.r;
    }
}

TEST(BirdStagePlay, PosesOfTheActsAtTheirMiddle)
{
    const auto middle = [](Act act, double length) {
        BirdStage::Play play;
        play.act = act;
        play.actStart = 0;
        play.actLength = length;
        play.step(length / 2, 100, false, draws({}));
        return play;
    };
    EXPECT_NEAR(middle(Act::blink, 0.18).pose.blink, 1, 1e-12);
    const auto smile = middle(Act::smile, 1.6);
    EXPECT_NEAR(smile.pose.smile, 0.9, 1e-12);
    EXPECT_NEAR(smile.pose.head, -5, 1e-12);
    const auto hop = middle(Act::hop, 0.45);
    EXPECT_NEAR(hop.lift, 16, 1e-9);
    EXPECT_NEAR(hop.pose.wing, 7, 1e-9);
    EXPECT_NEAR(middle(Act::look, 1.4).pose.head, 0, 1e-9); // sin(π) crosses zero at the middle
    const auto rest = middle(Act::rest, 1);
    EXPECT_EQ(rest.pose, BirdArt::Pose{});
    EXPECT_EQ(rest.lift, 0);
    const auto twice = middle(Act::doubleHop, 0.9);
    EXPECT_NEAR(twice.lift, 0, 1e-9);
    EXPECT_NEAR(twice.pose.smile, 0.6, 1e-12);
}

TEST(BirdStagePlay, ReducedMotionOnlyRestsOrBlinks)
{
    for (double coin : {0.2, 0.7}) {
        BirdStage::Play play;
        play.actStart = 0;
        play.actLength = 1;
        play.step(1, 86, true, draws({coin, 1.0 / 3}));
        if (coin < 0.5) {
            EXPECT_EQ(play.act, Act::rest);
            EXPECT_NEAR(play.actLength, 4, 1e-12);
        } else {
            EXPECT_EQ(play.act, Act::blink);
            EXPECT_EQ(play.actLength, 0.18);
        }
        EXPECT_FALSE(play.pendingRest);
    }
}

TEST(BirdStageView, RunsOnlyWhileShownAndKeepsItsTime)
{
    platform::FakeScheduler clock;
    const testing_support::Installed<platform::Scheduler> withClock(clock);
    {
        BirdStage stage(118, 112, 86);
        stage.random = draws({});
        EXPECT_EQ(stage.size(), QSize(118, 112));
        EXPECT_EQ(stage.x(), std::round(86 * 564.0 / 679) * 0.5 + 6);
        EXPECT_NEAR(stage.play().clock, 1.2, 1e-12);
        EXPECT_FALSE(stage.running());
        stage.show();
        EXPECT_TRUE(stage.running());
        clock.advance(1);
        const double shown = stage.play().clock;
        EXPECT_NEAR(shown, 2.2, 0.05);
        stage.hide();
        EXPECT_FALSE(stage.running());
        clock.advance(5);
        EXPECT_EQ(stage.play().clock, shown);
        stage.show();
        clock.advance(0.5);
        EXPECT_NEAR(stage.play().clock, shown + 0.5, 0.05);

        // A talking frame for review.
        BirdStage talking(130, 96, 76);
        const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
        QImage image(130 * 3, 96 * 3, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(3);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            talking.render(painter);
        }
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 2000);
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + "/stage-talk.png");
        }
    }
}

TEST(BirdStageView, StaysBlankWithoutArt)
{
    BirdArt::setSharedForTesting(nullptr);
    BirdStage stage(130, 96, 76);
    QImage image(130, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        stage.render(painter);
    }
    BirdArt::setSharedForTesting(std::nullopt);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
}
