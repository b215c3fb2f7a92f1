// The badge ladder, its pictures, the badge views and the badges sheet.
#include "foundation/UserDefaults.h"
#include "presentation/Motion.h"
#include "presentation/kit/Kit.h"
#include "stats/BadgeMoment.h"
#include "stats/Badges.h"
#include "presentation/kit/ViewFactories.h"
#include "stats/BadgesSheet.h"
#include "stats/WordStats.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class BadgesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        UserDefaults::useMemoryForTesting(true);
        Motion::setReducedForTesting(false);
        Badges::clearCacheForTesting();
        BadgeMoment::showForTesting = [this](const Badges::Level& level) { shown.push_back(level.number); };
    }
    void TearDown() override
    {
        BadgeMoment::showForTesting = nullptr;
        UserDefaults::useMemoryForTesting(false);
        Kit::setReduceMotion(false);
    }
    std::vector<int> shown;
};

TEST_F(BadgesTest, HeldAndNextLevelsFollowTheThresholds)
{
    struct Case {
        qint64 words;
        int held; // 0: none
        int next; // 0: none
    };
    const Case cases[] = {
        {0, 0, 1},          {999, 0, 1},          {1000, 1, 2},       {4999, 1, 2},        {5000, 2, 3},
        {30000, 4, 5},      {100000, 6, 7},       {999999, 8, 9},     {4999999, 9, 10},    {5000000, 10, 0},
        {9000000, 10, 0},
    };
    for (const Case& c : cases) {
        const auto held = Badges::held(c.words);
        const auto next = Badges::next(c.words);
        EXPECT_EQ(held ? held->number : 0, c.held) << c.words;
        EXPECT_EQ(next ? next->number : 0, c.next) << c.words;
    }
    EXPECT_EQ(Badges::ladder()[0].name, "Hatchling");
    EXPECT_EQ(Badges::ladder()[9].name, "Phoenix");
    EXPECT_EQ(Badges::ladder()[8].line, "A million words. This is where it's at.");
}

TEST_F(BadgesTest, EveryPictureIsDrawnAndAnUnearnedOneIsGreyAtAThird)
{
    for (const Badges::Level& level : Badges::ladder()) {
        const QImage colour = Badges::image(level, true);
        ASSERT_FALSE(colour.isNull()) << level.number;
        EXPECT_GE(colour.width(), 224);
    }
    const QImage colour = Badges::image(Badges::level(3), true).convertToFormat(QImage::Format_ARGB32);
    const QImage grey = Badges::image(Badges::level(3), false);
    const QPoint middle(colour.width() / 2, colour.height() * 3 / 4);
    const QRgb before = colour.pixel(middle);
    const QRgb after = grey.pixel(middle);
    ASSERT_EQ(qAlpha(before), 255);
    EXPECT_EQ(qRed(after), qGreen(after));
    EXPECT_EQ(qGreen(after), qBlue(after));
    EXPECT_EQ(qAlpha(after), 82); // 255 × 0.32
    // Asked twice: the same cached picture.
    EXPECT_EQ(Badges::image(Badges::level(3), false).cacheKey(), grey.cacheKey());
}

TEST_F(BadgesTest, GreyingUsesLumaLessFivePerCent)
{
    QImage red(1, 1, QImage::Format_ARGB32);
    red.setPixel(0, 0, qRgba(255, 0, 0, 255));
    const QRgb grey = Badges::greyed(red).pixel(0, 0);
    EXPECT_EQ(qRed(grey), 41); // 0.2125 × 255 − 12.75
    EXPECT_EQ(qAlpha(grey), 82);
}

TEST_F(BadgesTest, EntranceWaitsItsTurnThenSprings)
{
    EXPECT_EQ(BadgeArtView::spring(-0.1), std::make_pair(0.6, 0.0));
    const auto [scale, alpha] = BadgeArtView::spring(0.18);
    EXPECT_NEAR(alpha, 1, 1e-9);
    EXPECT_GT(scale, 0.6);
    EXPECT_NEAR(BadgeArtView::spring(3).first, 1, 1e-6);

    // Order 9 is still invisible 0.4 s after the entrance starts.
    BadgeArtView art(Badges::level(10), false, false, 9, 112);
    art.tick(art.started + 0.40);
    EXPECT_EQ(art.alpha, 0);
    art.tick(art.started + 0.60);
    EXPECT_GT(art.alpha, 0);
}

TEST_F(BadgesTest, OnlyAnEarnedBadgeReplaysItsCelebration)
{
    BadgeArtView earned(Badges::level(2), true, true, 1, 112);
    BadgeArtView unearned(Badges::level(3), false, false, 2, 112);
    earned.resize(112, 112);
    unearned.resize(112, 112);
    QTest::mouseClick(&unearned, Qt::LeftButton);
    QTest::keyClick(&unearned, Qt::Key_Return);
    EXPECT_FALSE(unearned.accessiblePress());
    EXPECT_TRUE(shown.empty());

    QTest::mouseClick(&earned, Qt::LeftButton);
    QTest::keyClick(&earned, Qt::Key_Space);
    QTest::keyClick(&earned, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(earned.accessiblePress());
    EXPECT_EQ(shown, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(earned.accessibleName(), "Sparrow, earned. Play it again");
    EXPECT_EQ(unearned.accessibleName(), "Songbird, at " + WordStats::number(10000) + " words");
}

TEST_F(BadgesTest, TileShowsTheHeldBadgeAndTheNewMarkUntilTheSheetWasOpened)
{
    int presses = 0;
    {
        BadgeTile none(999, [&] { ++presses; });
        EXPECT_EQ(none.name->text(), "No badge yet");
        EXPECT_EQ(none.detail->text(), "First at " + WordStats::number(1000));
        EXPECT_FALSE(none.fresh);
        EXPECT_EQ(none.accessibleName(), "No badge yet. See all badges");
        QTest::keyClick(&none, Qt::Key_Return);
        QTest::keyClick(&none, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(presses, 1);
    }
    UserDefaults::set(BadgeMoment::unseenKey, QStringLiteral("2"));
    BadgeTile fresh(6000, [] {});
    EXPECT_TRUE(fresh.fresh);
    EXPECT_EQ(fresh.detail->text(), "Badge 2 of 10");
    EXPECT_EQ(fresh.accessibleName(), "Sparrow badge, 2 of 10. See all badges");

    BadgesSheet sheet(6000);
    EXPECT_FALSE(UserDefaults::string(BadgeMoment::unseenKey));
    BadgeTile after(6000, [] {});
    EXPECT_FALSE(after.fresh);
}

TEST_F(BadgesTest, WiggleSwingsTwiceAndComesToRest)
{
    EXPECT_EQ(BadgeTile::wiggle(0), 0);
    EXPECT_NEAR(BadgeTile::wiggle(0.35), 0.08, 1e-9); // half way through the eased swing: the fourth key
    EXPECT_GT(std::abs(BadgeTile::wiggle(0.2)), 0.05);
    EXPECT_GT(std::abs(BadgeTile::wiggle(0.9)), 0.05); // the second swing
    EXPECT_EQ(BadgeTile::wiggle(1.4), 0);
}

TEST_F(BadgesTest, SheetSaysHowFarTheNextBadgeIs)
{
    const auto n = [](qint64 v) { return WordStats::number(v); };
    EXPECT_EQ(BadgesSheet::subtitleFor(999), "999 words so far. Hatchling at " + n(1000) + ", 1 to go.");
    EXPECT_EQ(BadgesSheet::subtitleFor(12400),
              n(12400) + " words so far. Mockingbird at " + n(25000) + ", " + n(12600) + " to go.");
    EXPECT_EQ(BadgesSheet::subtitleFor(5000000), n(5000000) + " words. Every badge is yours.");

    BadgesSheet none(999);
    ASSERT_EQ(none.arts.size(), 10u);
    EXPECT_TRUE(none.hint->text().isEmpty());
    for (const BadgeArtView* art : none.arts)
        EXPECT_FALSE(art->earned);

    BadgesSheet top(5000000);
    EXPECT_TRUE(top.arts[9]->held);
    EXPECT_EQ(top.findChild<BrandLabel*>("threshold-10")->role(), Brand::Role::accent);
    EXPECT_EQ(top.findChild<BrandLabel*>("threshold-9")->role(), Brand::Role::mute);
    EXPECT_EQ(top.hint->text(), "Click a badge you hold to see it earned again.");
}

TEST_F(BadgesTest, WithReducedMotionTheSheetShowsBadgesAtOnce)
{
    Kit::setReduceMotion(true);
    BadgesSheet sheet(30000);
    sheet.show();
    for (const BadgeArtView* art : sheet.arts) {
        EXPECT_EQ(art->scale, 1);
        EXPECT_EQ(art->alpha, 1);
        EXPECT_FALSE(art->timer);
    }
    Kit::setReduceMotion(false);
    BadgesSheet moving(30000);
    moving.show();
    EXPECT_EQ(moving.arts[0]->alpha, 0);
    EXPECT_TRUE(moving.arts[0]->timer);
}

} // namespace
