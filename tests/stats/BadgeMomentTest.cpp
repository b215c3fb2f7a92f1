// Deciding to celebrate a badge, and the celebration's frames.
#include "foundation/UserDefaults.h"
#include "presentation/Motion.h"
#include "stats/BadgeMoment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

class BadgeMomentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::useMemoryForTesting(true);
        BadgeMoment::showForTesting = [this](const Badges::Level& level) {
            std::lock_guard guard(lock);
            shown.push_back(level.number);
        };
    }
    void TearDown() override
    {
        BadgeMoment::showForTesting = nullptr;
        UserDefaults::useMemoryForTesting(false);
    }
    static int stored(const QString& key)
    {
        const auto value = UserDefaults::string(key);
        return value ? value->toInt() : -1;
    }
    std::mutex lock;
    std::vector<int> shown;
};

TEST_F(BadgeMomentTest, CelebratesEachNewRungOnce)
{
    struct Step {
        qint64 before, after;
        int celebrated; // the key afterwards; -1: unset
        std::vector<int> shown;
    };
    const std::vector<std::vector<Step>> stories = {
        // A first thousand: Hatchling once, then nothing.
        {{900, 1200, 1, {1}}, {1200, 1500, 1, {1}}},
        // A user who had badges before the key existed sees no old ones.
        {{30000, 30100, 4, {}}, {49900, 50100, 5, {5}}},
        // Ending below 1,000 touches nothing.
        {{10, 999, -1, {}}},
    };
    for (const auto& story : stories) {
        UserDefaults::useMemoryForTesting(true);
        shown.clear();
        for (const Step& step : story) {
            BadgeMoment::counted(step.before, step.after);
            EXPECT_EQ(stored(BadgeMoment::celebratedKey), step.celebrated) << step.after;
            EXPECT_EQ(shown, step.shown) << step.after;
        }
    }
    // Crossing several rungs at once celebrates only the highest.
    UserDefaults::useMemoryForTesting(true);
    shown.clear();
    UserDefaults::set(BadgeMoment::celebratedKey, QStringLiteral("4"));
    BadgeMoment::counted(40000, 120000);
    EXPECT_EQ(shown, std::vector<int>{6});
    EXPECT_EQ(stored(BadgeMoment::celebratedKey), 6);
    EXPECT_EQ(stored(BadgeMoment::unseenKey), 6);
}

TEST_F(BadgeMomentTest, CountsFromManyThreadsCelebrateEachLevelOnceAndNeverLowerTheKey)
{
    UserDefaults::set(BadgeMoment::celebratedKey, QStringLiteral("0"));
    std::atomic<bool> lowered{false};
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 8; ++worker) {
        threads.emplace_back([worker, &lowered] {
            int last = 0;
            // Every worker walks the whole ladder, interleaved with the others.
            for (qint64 words = 500 + worker * 37; words < 1200000; words = words * 11 / 10 + 1) {
                BadgeMoment::counted(words, words * 11 / 10 + 1);
                const int now = UserDefaults::string(BadgeMoment::celebratedKey)->toInt();
                if (now < last)
                    lowered = true;
                last = now;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Celebrations from other threads are shown on the main one.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        QCoreApplication::processEvents();
        std::lock_guard guard(lock);
        if (std::find(shown.begin(), shown.end(), 9) != shown.end())
            break;
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(lowered);
    std::vector<int> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a level was celebrated twice";
    EXPECT_EQ(stored(BadgeMoment::celebratedKey), 9);
    EXPECT_EQ(sorted.back(), 9);
}

TEST(BadgeStage, FramesAtSampledTimes)
{
    const BadgeMoment::Stage one(Badges::level(1), false);
    EXPECT_FALSE(one.previous);
    EXPECT_DOUBLE_EQ(one.end(), 5.75);
    EXPECT_DOUBLE_EQ(BadgeMoment::Stage(Badges::level(10), false).end(), 8);

    // The card fades in over 0.32 s and drops 14 points into place.
    EXPECT_EQ(one.frame(0).opacity, 0);
    EXPECT_DOUBLE_EQ(one.frame(0).shift, 14);
    EXPECT_DOUBLE_EQ(one.frame(0.32).opacity, 1);
    EXPECT_DOUBLE_EQ(one.frame(0.32).shift, 0);
    // ...and fades out rising 10 points at the end.
    EXPECT_EQ(one.frame(5.75).opacity, 0);
    EXPECT_DOUBLE_EQ(one.frame(5.75).shift, 10);

    // Before the landing the old badge shakes; the new one lands at 0.85 s.
    const auto before = one.frame(0.5);
    EXPECT_TRUE(before.oldShown);
    EXPECT_FALSE(before.newShown);
    EXPECT_NE(before.oldAngle, 0);
    const auto landing = one.frame(0.86);
    EXPECT_TRUE(landing.newShown);
    EXPECT_NEAR(landing.newSize, 1 - 0.82 * std::exp(-0.055) * std::cos(0.125), 1e-9);
    EXPECT_GT(landing.ringRadius, 0.45 * 92);
    EXPECT_EQ(one.frame(1.6).ringRadius, 0); // the ring is gone after 0.6 s
    EXPECT_EQ(one.frame(1.4).shine, -1);     // level 1 has no shine
    EXPECT_GT(BadgeMoment::Stage(Badges::level(3), false).frame(1.55).shine, 0);

    // The text lines slide in one after another.
    const auto text = one.frame(1.0);
    EXPECT_GT(text.text[0], 0);
    EXPECT_EQ(text.text[1], 0);
    EXPECT_EQ(text.text[2], 0);
    EXPECT_DOUBLE_EQ(one.frame(2).text[2], 1);
}

TEST(BadgeStage, CalmCrossFadesWithoutEffects)
{
    const BadgeMoment::Stage calm(Badges::level(6), true);
    ASSERT_TRUE(calm.previous);
    EXPECT_EQ(calm.previous->number, 5);
    const auto middle = calm.frame(0.45);
    EXPECT_DOUBLE_EQ(middle.oldOpacity, 0.5);
    EXPECT_DOUBLE_EQ(middle.newOpacity, 0.5);
    EXPECT_EQ(middle.oldAngle, 0);
    EXPECT_EQ(calm.frame(1.5).ringRadius, 0);
    EXPECT_EQ(calm.frame(1.5).shine, -1);
    EXPECT_DOUBLE_EQ(calm.frame(0.8).text[0], 1);
}

TEST(BadgeStage, SparksAreFixedByTheLevel)
{
    EXPECT_EQ(BadgeMoment::Stage(Badges::level(1), false).particleCount(), 15);
    EXPECT_EQ(BadgeMoment::Stage(Badges::level(5), false).particleCount(), 35 + 4);
    EXPECT_EQ(BadgeMoment::Stage(Badges::level(10), false).particleCount(), 60 + 14 + 10);
    const BadgeMoment::Stage ten(Badges::level(10), false);
    const auto a = ten.particle(70, 0.5);
    const auto b = ten.particle(70, 0.5);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->at, b->at);
    EXPECT_EQ(a->kind, BadgeMoment::Stage::Particle::Kind::leaf);
    EXPECT_EQ(ten.particle(80, 0.5)->kind, BadgeMoment::Stage::Particle::Kind::star);
    EXPECT_FALSE(ten.particle(0, 2.5)); // past life + 0.4
    EXPECT_FALSE(ten.particle(0, 0));   // not yet out
}

TEST(BadgeStage, DrawsTheCardAndTheNewBadge)
{
    const BadgeMoment::Stage stage(Badges::level(4), false);
    QImage image(480, 260, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.translate(0, 260);
        p.scale(1, -1);
        stage.draw(p, 2.0);
    }
    // The card's far right is filled; the corner outside the card is clear.
    EXPECT_EQ(qAlpha(image.pixel(420, 130)), 255);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    // The badge sits on the disc centre (116, 130 from the bottom).
    EXPECT_NE(image.pixel(116, 130), image.pixel(420, 130));
}

TEST(MomentView, FreezesWhileThePointerRestsOnTheCard)
{
    MomentView view(BadgeMoment::Stage(Badges::level(2), false));
    bool done = false;
    view.start([&] { done = true; });
    view.stop();
    const double origin = view.began;
    view.held = 3.0;
    view.tick(origin + 4.0);
    EXPECT_DOUBLE_EQ(view.time, 3.0);
    view.tick(origin + 9.0);
    EXPECT_DOUBLE_EQ(view.time, 3.0);
    view.held.reset();
    view.tick(view.began + 6.0);
    EXPECT_TRUE(done);
}

TEST(MomentPanel, HangsBelowTheTopOfTheScreen)
{
    const QPointF at = MomentPanel::origin(QRectF(0, 0, 1280, 770));
    EXPECT_EQ(at, QPointF(400, 770 - 260 + 52));
}

} // namespace
