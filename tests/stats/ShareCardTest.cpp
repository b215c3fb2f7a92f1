// The words card: its animation maths, its tiles and its PNG.
#include "presentation/BirdArt.h"
#include "stats/ShareCard.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

WordStats::Summary empty()
{
    return {};
}

WordStats::Summary busy()
{
    WordStats::Summary s;
    s.words = 123456;
    s.month = 4321;
    s.dictations = 987;
    s.savedMinutes = 150;
    s.wordsPerMinute = 142;
    s.streak = 3;
    s.bestStreak = 9;
    s.since = QDateTime(QDate(2025, 3, 4), QTime(10, 0), QTimeZone::utc());
    return s;
}

class ShareCardTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_F(ShareCardTest, CountRisesWithAnEaseOutAndTilesFollow)
{
    EXPECT_EQ(ShareArt::shownCount(1000, 0, false), 0);
    EXPECT_EQ(ShareArt::shownCount(1000, 0.25, false), 0);
    EXPECT_EQ(ShareArt::shownCount(1000, 1.2, false), 875); // c = 0.5: 1 − 0.125
    EXPECT_EQ(ShareArt::shownCount(1000, 2.15, false), 1000);
    EXPECT_EQ(ShareArt::shownCount(1000, 0, true), 1000);

    EXPECT_EQ(ShareArt::tileAppearance(0, 1.7, false), 0);
    EXPECT_DOUBLE_EQ(ShareArt::tileAppearance(0, 1.875, false), 0.5);
    EXPECT_EQ(ShareArt::tileAppearance(5, 2.2, false), 0); // its turn is at 2.3 s
    EXPECT_EQ(ShareArt::tileAppearance(5, 3, false), 1);
    EXPECT_EQ(ShareArt::tileAppearance(5, 0, true), 1);
}

TEST_F(ShareCardTest, BigNumberShrinksToFitButNotBelowEighty)
{
    EXPECT_EQ(ShareArt::numberSize(QStringLiteral("1,234")), 170);
    const double wide = ShareArt::numberSize(QStringLiteral("1,234,567,890,123"));
    EXPECT_LT(wide, 170);
    EXPECT_GE(wide, 80);
    EXPECT_EQ(ShareArt::numberSize(QStringLiteral("1,234,567,890,123,456,789,012,345")), 80);
}

TEST_F(ShareCardTest, TilesReadTheSummary)
{
    const std::vector<ShareArt::Tile> none = ShareArt::tiles(empty());
    const std::vector<ShareArt::Tile> expectedNone = {
        {"0", "this month"}, {"–", "saved vs typing"}, {"–", "words a minute"},
        {"0", "day streak"}, {"0", "dictations"},      {"1", "page of text"},
    };
    EXPECT_EQ(none, expectedNone);
    const std::vector<ShareArt::Tile> some = ShareArt::tiles(busy());
    const std::vector<ShareArt::Tile> expectedSome = {
        {WordStats::number(4321), "this month"}, {WordStats::shortTime(150), "saved vs typing"},
        {"142", "words a minute"},               {"3", "day streak · best 9"},
        {"987", "dictations"},                   {"412", "pages of text"},
    };
    EXPECT_EQ(some, expectedSome);
    WordStats::Summary single;
    single.words = 1;
    single.dictations = 1;
    EXPECT_EQ(ShareArt::wordsLine(1), "word spoken, not typed");
    EXPECT_EQ(ShareArt::tiles(single)[4].label, "dictation");
}

TEST_F(ShareCardTest, StillPngIsTheWholeCardInTheDarkPalette)
{
    const ShareArt::Palette palette = ShareArt::Palette::current();
    const QByteArray bytes = ShareArt::png(busy(), palette);
    ASSERT_FALSE(bytes.isEmpty());
    const QImage card = QImage::fromData(bytes, "PNG");
    ASSERT_EQ(card.size(), QSize(1080, 1080));
    // Far from the glow and the texts, the ground is the palette's.
    EXPECT_EQ(card.pixelColor(1075, 540).rgb(), palette.bg.rgb());
    // The big number's accent is somewhere along its baseline row band.
    bool accent = false;
    for (int x = 96; x < 900 && !accent; ++x)
        for (int y = 1080 - 640; y < 1080 - 600 && !accent; ++y)
            accent = card.pixelColor(x, y).rgb() == palette.accent.rgb();
    EXPECT_TRUE(accent);
    // Every tile is drawn: its fill differs from the ground.
    EXPECT_NE(card.pixelColor(110, 1080 - 310).rgb(), palette.bg.rgb());
    EXPECT_NE(card.pixelColor(720, 1080 - 140).rgb(), palette.bg.rgb());
}

TEST_F(ShareCardTest, FirstVideoFrameHasNoTiles)
{
    const ShareArt::Palette palette = ShareArt::Palette::current();
    QImage frame(1080, 1080, QImage::Format_RGB32);
    QPainter p(&frame);
    p.translate(0, 1080);
    p.scale(1, -1);
    ShareArt::draw(p, busy(), 0, false, palette);
    p.end();
    EXPECT_EQ(frame.pixelColor(110, 1080 - 310).rgb(), palette.bg.rgb());
    EXPECT_EQ(frame.pixelColor(720, 1080 - 140).rgb(), palette.bg.rgb());
}

TEST_F(ShareCardTest, TheMascotTakesThePalettesThemeNotTheOneSetSince)
{
    // The video draws on a worker while the settings window may change the theme.
    Brand::theme = Brand::Theme::vorp;
    const ShareArt::Palette vorp = ShareArt::Palette::current();
    ShareArt::png(busy(), vorp); // the first text drawn in a process is shaded a little differently
    const QByteArray card = ShareArt::png(busy(), vorp);
    Brand::theme = Brand::Theme::moss;
    EXPECT_EQ(ShareArt::png(busy(), vorp), card);
    ShareArt::Palette mossBird = vorp; // the same colours, the other theme's mascot
    mossBird.theme = Brand::Theme::moss;
    EXPECT_NE(ShareArt::png(busy(), mossBird), card);
}

TEST_F(ShareCardTest, WithoutTheMascotTheRestIsStillDrawn)
{
    BirdArt::setSharedForTesting(nullptr);
    const QImage card = QImage::fromData(ShareArt::png(busy()), "PNG");
    BirdArt::setSharedForTesting(std::nullopt);
    EXPECT_EQ(card.size(), QSize(1080, 1080));
}

} // namespace
