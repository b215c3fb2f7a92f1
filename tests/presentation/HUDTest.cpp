#include "platform/FakeScheduler.h"
#include "presentation/HUD.h"
#include "support/Installed.h"

#include <QAccessible>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// A 1440 × 900 main screen with a 25-point bar at the top, and a second
// screen to its right.
const std::vector<Screens::Area> kScreens = {
    {QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)},
    {QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)},
};

class HUDTest : public ::testing::Test {
protected:
    platform::FakeScheduler clock;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

} // namespace

TEST(HUDPlace, CornersAndBesideTheBird)
{
    const QSizeF pill(200, 40);
    using C = HUD::Corner;
    struct Case {
        std::optional<QRectF> bird;
        bool facesLeft;
        C corner;
        QPointF want;
        const char* what;
    };
    const Case cases[] = {
        {std::nullopt, true, C::bottomLeft, {24, 24}, "bottom left"},
        {std::nullopt, true, C::bottomRight, {1440 - 200 - 24, 24}, "bottom right"},
        {std::nullopt, true, C::topLeft, {24, 875 - 40 - 24}, "top left, under the top bar"},
        {std::nullopt, true, C::topRight, {1440 - 200 - 24, 875 - 40 - 24}, "top right"},
        // Bird in the middle: the pill goes to the side it faces, centred on it.
        {QRectF(700, 300, 42, 50), true, C::bottomRight, {700 - 8 - 200, 325 - 20}, "faces left"},
        {QRectF(700, 300, 42, 50), false, C::bottomRight, {742 + 8, 305}, "faces right"},
        // No room on the facing side: the other side.
        {QRectF(100, 300, 42, 50), true, C::bottomRight, {150, 305}, "left edge, facing left"},
        {QRectF(1390, 300, 42, 50), false, C::bottomRight, {1390 - 208, 305}, "right edge, facing right"},
        // Kept 8 points inside the visible frame, top bound winning.
        {QRectF(700, 850, 42, 50), true, C::bottomRight, {492, 875 - 8 - 40}, "near the top"},
        {QRectF(700, -20, 42, 50), true, C::bottomRight, {492, 8}, "below the bottom"},
        // The bird's own screen counts.
        {QRectF(2000, 500, 42, 50), true, C::bottomRight, {2000 - 208, 505}, "second screen"},
        {QRectF(1445, 500, 42, 50), true, C::bottomRight, {1445 + 42 + 8, 505}, "second screen, left edge"},
    };
    for (const Case& c : cases) {
        const auto got = HUD::place(pill, c.bird, c.facesLeft, kScreens, c.corner);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, c.want) << c.what << ": got " << got->x() << "," << got->y();
    }
    EXPECT_EQ(HUD::place(pill, QRectF(0, 0, 42, 50), true, {}, C::topLeft), std::nullopt);
    EXPECT_EQ(HUD::cornerFrom("topLeft"), C::topLeft);
    EXPECT_EQ(HUD::cornerFrom("top-left"), std::nullopt);
}

// A card in the screen's lower right corner (y up) and pills placed where
// the bird would have them: one that would cover the card goes to the nearer
// of just below and just above it, else beside it.
TEST(HUDPlace, ClearOfACard)
{
    const QRectF small(0, 0, 1024, 600);
    const QRectF card(QPointF(1024 - 320 - 24, 96), QSizeF(320, 160)); // y 96 to 256
    const QSizeF pill(220, 40);
    struct Case {
        QPointF origin;
        QRectF visible;
        QRectF card;
        QPointF want;
        const char* what;
    };
    const Case cases[] = {
        {{500, 400}, small, card, {500, 400}, "well clear: stays"},
        {{700, 110}, small, card, {700, 96 - 8 - 40}, "over its lower part: below, nearer"},
        {{700, 200}, small, card, {700, 256 + 8}, "over its upper part: above, nearer"},
        {{460, 120}, small, card, {460, 48}, "touching its left edge within the gap"},
        // A card that fills the height: beside it, on the side with room.
        {{700, 200}, QRectF(0, 0, 1024, 300), QRectF(680, 20, 320, 260), {680 - 8 - 220, 200}, "no room above or below"},
    };
    for (const Case& c : cases) {
        const QPointF got = HUD::clearOf(c.origin, pill, c.card, c.visible);
        EXPECT_EQ(got, c.want) << c.what << ": got " << got.x() << "," << got.y();
        EXPECT_FALSE(QRectF(got, pill).intersects(c.card)) << c.what;
    }
}

TEST_F(HUDTest, FlashesReturnToTheLastingStateOrHide)
{
    HUD hud;
    hud.flash("Didn’t catch that", 4);
    EXPECT_TRUE(hud.isShown());
    EXPECT_EQ(hud.view().style, HUD::Style::quiet);
    clock.advance(4.01);
    EXPECT_FALSE(hud.isShown()) << "a flash over nothing hides";

    hud.show("Typing into Notes", HUD::Style::listening, true);
    EXPECT_TRUE(hud.view().timer && hud.view().timer->active());
    hud.flash("First", 4);
    EXPECT_FALSE(hud.view().timer) << "a flash has no meter";
    clock.advance(2);
    hud.flash("Second", 4);
    clock.advance(3);
    EXPECT_EQ(hud.view().text, "Second") << "the second flash counts from its own start";
    clock.advance(1.01);
    EXPECT_EQ(hud.view().text, "Typing into Notes");
    EXPECT_TRUE(hud.view().showMeter);
    EXPECT_TRUE(hud.view().timer && hud.view().timer->active());

    // A quiet line without a meter is not lasting: the flash over it goes back further.
    hud.view().configure("Microphone held", HUD::Style::quiet, false);
    hud.flash("Copied", 1);
    clock.advance(1.01);
    EXPECT_EQ(hud.view().text, "Typing into Notes");

    // Screen readers hear the line as text.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&hud.view());
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->role(), QAccessible::StaticText);
    EXPECT_EQ(spoken->text(QAccessible::Name), "Typing into Notes");

    hud.flash("Bye", 4);
    hud.hide();
    clock.advance(5);
    EXPECT_FALSE(hud.isShown()) << "hide during a flash stays hidden";
    EXPECT_FALSE(hud.view().persistent);
}

TEST_F(HUDTest, MeterFollowsLevelAndBirdHidesIt)
{
    HUD hud;
    hud.show("Listening", HUD::Style::listening, true);
    const int withMeter = hud.window().width();
    EXPECT_EQ(withMeter, hud.view().preferredWidth());
    hud.view().level = 0.0;
    clock.advance(2);
    for (double bar : hud.view().bars)
        EXPECT_NEAR(bar, 0.18, 0.01) << "silence settles the bars at their floor";

    hud.birdVisible = [] { return true; };
    hud.birdFrame = [] { return std::optional<QRectF>(QRectF(300, 300, 42, 50)); };
    hud.show("Listening", HUD::Style::listening, true);
    EXPECT_FALSE(hud.view().showMeter);
    EXPECT_EQ(hud.window().width(), withMeter - 38);
}

// Renders the pill as a user sees it in both styles and themes; the images
// land in the build folder for a look.
TEST_F(HUDTest, RendersOffscreen)
{
    const QString out = QStringLiteral(PELLIX_BUILD_DIR "/tests/pill");
    QDir().mkpath(out);
    for (auto theme : {Brand::Theme::moss, Brand::Theme::vorp}) {
        Brand::theme = theme;
        for (auto style : {HUD::Style::listening, HUD::Style::quiet}) {
            HUD hud;
            const bool meter = style == HUD::Style::listening;
            hud.show("Typing into Text Editor", style, meter);
            const QSize size = hud.window().size();
            EXPECT_EQ(size.height(), 40);
            EXPECT_GT(size.width(), 36 + (meter ? 38 : 0) + 100);
            const QImage image = hud.window().grab().toImage();
            ASSERT_EQ(image.size(), size * image.devicePixelRatio());
            const QColor fill = style == HUD::Style::listening ? HUD::Palette::listeningFill(theme)
                                                               : HUD::Palette::panel(theme);
            // Inside the pill near its right end (past the text): the fill.
            const QColor centre = image.pixelColor(image.width() - 8, image.height() / 2);
            EXPECT_NEAR(centre.red(), fill.red(), 3);
            EXPECT_NEAR(centre.green(), fill.green(), 3);
            EXPECT_NEAR(centre.blue(), fill.blue(), 3);
            // The corner lies outside the rounded pill: clear.
            EXPECT_LT(image.pixelColor(1, 1).alpha(), 40);
            image.save(QStringLiteral("%1/%2-%3.png").arg(out, Brand::themeSetting(theme),
                                                         meter ? "listening" : "quiet"));
        }
    }
    Brand::theme = Brand::Theme::moss;
}
