// The floating bird's placement rules on made-up screens, and the
// controller on the offscreen platform: shown, moved, its menu and hide.
#include "platform/FakeScheduler.h"
#include "presentation/FloatingBird.h"
#include "presentation/Motion.h"
#include "support/Installed.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// A 1440 × 900 main screen with a 25-point bar at the top, and a second
// screen to its right.
const std::vector<Screens::Area> kScreens = {
    {QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)},
    {QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)},
};

} // namespace

TEST(FloatingBirdPlace, DefaultCentreAndClampingKeepTheArtInside)
{
    EXPECT_EQ(FloatingBird::defaultCentre(kScreens), QPointF(1400, 0.33 * 875));
    EXPECT_EQ(FloatingBird::defaultCentre({}), QPointF(1400, 297));

    struct Case {
        QPointF centre;
        QPointF origin;
        double facing;
        const char* what;
    };
    const QSizeF size(104, 84);
    const Case cases[] = {
        {{700, 400}, {648, 358}, 1, "left of the middle faces right"},
        {{800, 400}, {748, 358}, -1, "right of the middle faces left"},
        // Bottom-left corner: the art (31, 8) keeps 8 points from the edges;
        // the panel itself reaches past them.
        {{0, 0}, {8 - 31, 8 - 8}, 1, "bottom-left corner"},
        // Top-right corner under the top bar: art right edge 73, top 58.
        {{1440, 900}, {1440 - 8 - 73, 875 - 8 - 58}, -1, "top-right corner"},
        {{2000, 500}, {1948, 458}, 1, "on the second screen, left of its middle"},
        {{5000, 500}, {1440 - 8 - 73, 458}, -1, "on no screen: the main screen"},
    };
    for (const Case& c : cases) {
        const auto placed = FloatingBird::placement(c.centre, size, kScreens);
        ASSERT_TRUE(placed) << c.what;
        EXPECT_EQ(placed->origin, c.origin) << c.what;
        EXPECT_EQ(placed->facing, c.facing) << c.what;
    }
    EXPECT_FALSE(FloatingBird::placement({1, 1}, size, {}));
}

TEST(FloatingBirdPlace, RestingPlaceWithoutAPanel)
{
    const auto rest = FloatingBird::restingPlace(std::nullopt, kScreens);
    // The default centre (1400, 288.75): panel origin (1348, 246.75).
    EXPECT_EQ(rest.art, QRectF(1348 + 31, 246.75 + 8, 42, 50));
    EXPECT_TRUE(rest.facesLeft);
    const auto saved = FloatingBird::restingPlace(QPointF(300, 300), kScreens);
    EXPECT_EQ(saved.art, QRectF(248 + 31, 258 + 8, 42, 50));
    EXPECT_FALSE(saved.facesLeft);
    const auto gone = FloatingBird::restingPlace(QPointF(-500, 300), kScreens);
    EXPECT_EQ(gone.art, rest.art) << "a saved place on no screen";
    const auto none = FloatingBird::restingPlace(std::nullopt, {});
    EXPECT_EQ(none.art, QRectF(1348 + 31, 297 - 42 + 8, 42, 50));
    EXPECT_TRUE(none.facesLeft);
}

class FloatingBirdTest : public ::testing::Test {
protected:
    FloatingBirdTest()
    {
        Motion::setReducedForTesting(true);
        bird.onMoved = [this](QPointF c) { moved.push_back(c); };
        bird.onHide = [this] { ++hides; };
        bird.onOpen = [this] { ++opens; };
        bird.onSettings = [this] { ++settings; };
        bird.onClick = [this] { ++clicks; };
    }
    ~FloatingBirdTest() override
    {
        Motion::setReducedForTesting(std::nullopt);
    }
    platform::FakeScheduler clock;
    FloatingBird bird;
    std::vector<QPointF> moved;
    int hides = 0, opens = 0, settings = 0, clicks = 0;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

TEST_F(FloatingBirdTest, ShownAtTheDefaultPlaceFacingLeftThenDraggedAcrossTheMiddle)
{
    EXPECT_FALSE(bird.panel());
    bird.show();
    ASSERT_TRUE(bird.panel());
    EXPECT_TRUE(bird.isVisible());
    const auto screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    const auto want = FloatingBird::placement(FloatingBird::defaultCentre(), {104, 84}, screens);
    EXPECT_EQ(bird.frame().topLeft(), want->origin);
    EXPECT_EQ(bird.view().facingTarget(), -1);
    EXPECT_TRUE(bird.view().gestureArmed());
    EXPECT_TRUE(bird.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(bird.panel()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(bird.panel()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(bird.artFrame(), BirdView::artRect().translated(bird.frame().topLeft()));

    // The view's drag asks for an origin; the panel goes there (clamped) and
    // turns to face the middle once it is left of it.
    const QRectF screen = screens.front().frame;
    bird.view().onDrag(QPointF(screen.left() + 100, screen.top() + 100));
    EXPECT_EQ(bird.frame().topLeft(), QPointF(screen.left() + 100, screen.top() + 100));
    EXPECT_EQ(bird.view().facingTarget(), 1);
    bird.view().onDrop();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], bird.frame().center());

    bird.view().onClick();
    bird.view().onDoubleClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(opens, 1);

    // Shown again at the saved centre: the same place.
    bird.hide();
    EXPECT_FALSE(bird.isVisible());
    EXPECT_FALSE(bird.view().gestureArmed());
    bird.show(moved[0]);
    EXPECT_EQ(bird.frame().center(), moved[0]);
}

TEST_F(FloatingBirdTest, TheMenuOpensSettingsAndHides)
{
    bird.show();
    bird.popUpMenu(QPointF(10, 10));
    ASSERT_TRUE(bird.menu());
    QStringList titles;
    for (QAction* action : bird.menu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Open Pellix", "Settings", "-", "Hide Floating Bird"}));
    for (QAction* action : bird.menu()->actions())
        if (!action->isSeparator())
            action->trigger();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(hides, 1);
    bird.menu()->close();

    // Where no tray shows the program's item, the bird's menu is where Quit is.
    int quits = 0;
    bird.offersQuit = [] { return true; };
    bird.onQuit = [&] { ++quits; };
    bird.popUpMenu(QPointF(10, 10));
    titles.clear();
    for (QAction* action : bird.menu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Open Pellix", "Settings", "-", "Hide Floating Bird", "-", "Quit Pellix"}));
    bird.menu()->actions().last()->trigger();
    EXPECT_EQ(quits, 1);
    bird.menu()->close();
}

TEST_F(FloatingBirdTest, ScreenChangesPullTheBirdBackAndReportIt)
{
    bird.show();
    // Somewhere no screen shows (as after unplugging a display).
    bird.panel()->move(-5000, -5000);
    bird.screensChanged();
    ASSERT_EQ(moved.size(), 1u);
    const auto want = FloatingBird::placement(FloatingBird::defaultCentre(), {104, 84}, Screens::all());
    EXPECT_EQ(moved[0], want->origin + QPointF(52, 42));
    EXPECT_EQ(bird.frame().center(), moved[0]) << "reduced motion jumps";
    // Hidden, nothing is reported.
    bird.hide();
    bird.screensChanged();
    EXPECT_EQ(moved.size(), 1u);
}
