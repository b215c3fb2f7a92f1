// The bird view: its frames at fixed times, the idle gestures on the fake
// clock, and mouse input turned into click, double-click, drag and menu.
#include "platform/FakeScheduler.h"
#include "presentation/FloatingBird.h"
#include "presentation/Motion.h"
#include "support/Installed.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using G = BirdMotion::Gesture;

class BirdViewTest : public ::testing::Test {
protected:
    BirdViewTest()
    {
        Motion::setReducedForTesting(false);
        view.random = [this] { return draw; };
        view.onClick = [this] { ++clicks; };
        view.onDoubleClick = [this] { ++doubleClicks; };
        view.onDrag = [this](QPointF origin) { drags.push_back(origin); };
        view.onDrop = [this] { ++drops; };
        view.onMenu = [this](QMouseEvent*) { ++menus; };
    }
    ~BirdViewTest() override
    {
        view.sleep();
        Motion::setReducedForTesting(std::nullopt);
    }

    // A mouse event at a view point, the screen point moved by the same amount.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                          type == QEvent::MouseMove ? Qt::MouseButtons(pressed ? Qt::LeftButton : Qt::NoButton) : held,
                          Qt::NoModifier);
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            pressed = button == Qt::LeftButton;
        if (type == QEvent::MouseButtonRelease)
            pressed = false;
        QApplication::sendEvent(&view, &event);
    }
    void click(QPointF at, QEvent::Type press = QEvent::MouseButtonPress)
    {
        mouse(press, at);
        mouse(QEvent::MouseButtonRelease, at);
    }

    platform::FakeScheduler clock;
    BirdView view;
    double draw = 0;
    bool pressed = false;
    int clicks = 0, doubleClicks = 0, drops = 0, menus = 0;
    std::vector<QPointF> drags;
    const QPointF centre{52, 45};
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

} // namespace

TEST(BirdMotion, ListeningOpensTheBeakTiltsTheHeadAndShowsWaves)
{
    BirdMotion m;
    for (int i = 0; i < 30; ++i)
        m.step(1.0 / 30, true, 0.5);
    EXPECT_NEAR(m.voice, 0.5, 0.01);
    EXPECT_NEAR(m.pose.mouth, std::min(1.6 * m.voice, 1.0) * 0.88 + 0.12, 1e-12);
    EXPECT_NEAR(m.pose.wing, 2 * m.voice + 2.5 * m.voice * std::sin(14 * m.clock), 1e-12);
    const double target = -(7 * m.voice * m.voice + 14 + 1.2 * std::sin(m.clock * 1000 / 1780));
    EXPECT_NEAR(m.headTurn, target, 0.5);
    EXPECT_LT(m.pose.head, -14);
    EXPECT_GT(m.voiceShown, 0.99);
    EXPECT_NEAR(m.voiceTrail[0], m.voice, 1e-12);
    EXPECT_GT(m.voiceTrail[23], 0); // 30 frames filled the trail
    EXPECT_TRUE(m.moving(true));

    // Back to idle: the beak shuts at once, the rest eases out and stops.
    m.step(1.0 / 30, false, 0.9);
    EXPECT_EQ(m.pose.mouth, 0);
    EXPECT_EQ(m.voiceTrail[0], 0);
    int frames = 0;
    while (m.moving(false) && frames < 300) {
        m.step(1.0 / 30, false, 0);
        ++frames;
    }
    EXPECT_LT(frames, 300);
    EXPECT_EQ(m.headTurn, 0);
    EXPECT_EQ(m.voiceShown, 0);
    EXPECT_LE(m.voice, 0.01);
}

TEST(BirdMotion, GesturesPlayAndEnd)
{
    struct Case {
        G kind;
        double duration;
    };
    for (const Case& c : {Case{G::blink, 0.18}, Case{G::flutter, 0.7}, Case{G::hop, 0.45}}) {
        BirdMotion m;
        EXPECT_EQ(BirdMotion::duration(c.kind), c.duration);
        m.play(c.kind);
        m.step(c.duration / 2, false, 0);
        switch (c.kind) {
        case G::blink:
            EXPECT_NEAR(m.pose.blink, 1, 1e-12);
            break;
        case G::flutter:
            EXPECT_NEAR(m.pose.wing, 5 * std::abs(std::sin(1.5 * M_PI)), 1e-12);
            break;
        case G::hop:
            EXPECT_NEAR(m.hop, 2, 1e-12);
            break;
        }
        EXPECT_TRUE(m.moving(false));
        m.step(c.duration / 2, false, 0);
        EXPECT_FALSE(m.gesture);
        EXPECT_EQ(m.hop, 0);
        EXPECT_EQ(m.pose.blink, 0);
        EXPECT_FALSE(m.moving(false));
    }
    struct Pick {
        double r;
        bool reduced;
        G want;
    };
    for (const Pick& p : {Pick{0, false, G::blink}, Pick{0.69, false, G::blink}, Pick{0.7, false, G::flutter},
                          Pick{0.89, false, G::flutter}, Pick{0.9, false, G::hop}, Pick{0.99, true, G::blink}})
        EXPECT_EQ(BirdMotion::pick(p.r, p.reduced), p.want) << p.r;
}

TEST(BirdMotion, TurnsToFaceItsTargetIn022Seconds)
{
    BirdMotion m;
    m.facingTarget = -1;
    m.step(0.11, false, 0);
    EXPECT_NEAR(m.facing, 0, 1e-12);
    m.step(0.2, false, 0);
    EXPECT_EQ(m.facing, -1); // not past the target
    EXPECT_FALSE(m.moving(false));
}

TEST_F(BirdViewTest, StateSetsLabelAndLevelAndTheTimerRunsOnlyWhileMoving)
{
    EXPECT_EQ(view.accessibleName(), "Pellix. Click to dictate, double-click to open.");
    EXPECT_EQ(view.toolTip(), "Click to dictate · double-click to open · drag to move");
    EXPECT_FALSE(view.animating());

    view.setState(BirdState::listening);
    EXPECT_EQ(view.accessibleName(), "Pellix, listening. Click to stop.");
    EXPECT_TRUE(view.animating());
    view.level = 0.6;
    clock.advance(2);
    EXPECT_TRUE(view.animating());
    EXPECT_GT(view.motion().voiceShown, 0.99);

    view.setState(BirdState::working);
    EXPECT_EQ(view.level, 0);
    EXPECT_EQ(view.accessibleName(), "Pellix. Click to dictate, double-click to open.");
    clock.advance(3);
    EXPECT_FALSE(view.animating());
    EXPECT_EQ(view.motion().headTurn, 0);
    EXPECT_EQ(view.motion().voiceShown, 0);
}

TEST_F(BirdViewTest, IdleGesturesComeEveryFiveToTenSecondsOnlyWhenIdle)
{
    draw = 0; // 5 seconds, and a blink
    view.scheduleGesture();
    clock.advance(4.9);
    EXPECT_FALSE(view.motion().gesture);
    clock.advance(0.15);
    ASSERT_TRUE(view.motion().gesture);
    EXPECT_EQ(view.motion().gesture->kind, G::blink);
    EXPECT_TRUE(view.gestureArmed()) << "the chain goes on";
    clock.advance(0.3);
    EXPECT_FALSE(view.motion().gesture);

    draw = 0.95; // 9.75 seconds, and a hop
    view.scheduleGesture();
    clock.advance(9.8);
    ASSERT_TRUE(view.motion().gesture);
    EXPECT_EQ(view.motion().gesture->kind, G::hop);

    // Reduced motion: always a blink (the next one comes 9.75 s after the hop).
    clock.advance(1);
    Motion::setReducedForTesting(true);
    clock.advance(8.75);
    ASSERT_TRUE(view.motion().gesture);
    EXPECT_EQ(view.motion().gesture->kind, G::blink);

    // Listening or working: no gesture, but the chain keeps running.
    clock.advance(1);
    view.setState(BirdState::working);
    clock.advance(30);
    EXPECT_FALSE(view.motion().gesture);
    EXPECT_TRUE(view.gestureArmed());

    view.sleep();
    EXPECT_FALSE(view.gestureArmed());
    EXPECT_FALSE(view.animating());
}

TEST_F(BirdViewTest, ASingleClickWaitsForTheDoubleClickTime)
{
    click(centre);
    clock.advance(0.27);
    EXPECT_EQ(clicks, 0);
    clock.advance(0.02);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubleClicks, 0);
}

TEST_F(BirdViewTest, ADoubleClickOpensOnceWithoutAClick)
{
    click(centre);
    clock.advance(0.1);
    click(centre, QEvent::MouseButtonDblClick);
    clock.advance(1);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(clicks, 0);
}

TEST_F(BirdViewTest, DragStartsAtFourPoints)
{
    const QPointF origin = Screens::fromQt(QRectF(view.geometry())).topLeft();
    // Moved less than 4 points and released: a click.
    mouse(QEvent::MouseButtonPress, centre);
    mouse(QEvent::MouseMove, centre + QPointF(3, 0)); // (the widget's global points are whole)
    mouse(QEvent::MouseButtonRelease, centre + QPointF(3, 0));
    clock.advance(0.3);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(drags.empty());

    mouse(QEvent::MouseButtonPress, centre);
    mouse(QEvent::MouseMove, centre + QPointF(0, 4));
    EXPECT_TRUE(view.dragging());
    mouse(QEvent::MouseMove, centre + QPointF(30, 10));
    mouse(QEvent::MouseButtonRelease, centre + QPointF(30, 10));
    clock.advance(0.3);
    ASSERT_EQ(drags.size(), 2u);
    // Screen y runs up: moving down in Qt lowers the origin.
    EXPECT_EQ(drags[0], origin + QPointF(0, -4));
    EXPECT_EQ(drags[1], origin + QPointF(30, -10));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(clicks, 1) << "a drag is no click";
    EXPECT_FALSE(view.dragging());
}

TEST_F(BirdViewTest, RightClickOpensTheMenuWithoutAPress)
{
    mouse(QEvent::MouseButtonPress, centre, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, centre, Qt::RightButton);
    mouse(QEvent::MouseMove, centre + QPointF(20, 0));
    clock.advance(1);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(drags.empty());
}

TEST_F(BirdViewTest, HoverCountsOnlyNearTheArtAndTheAccessiblePressClicks)
{
    // The art is (31, 8, 42, 50) from the lower left of 104 × 84.
    mouse(QEvent::MouseMove, QPointF(52, 84 - 30));
    EXPECT_TRUE(view.hovering());
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    mouse(QEvent::MouseMove, QPointF(31 - 3.5, 84 - 30));
    EXPECT_TRUE(view.hovering()) << "within 4 points of the art";
    mouse(QEvent::MouseMove, QPointF(31 - 5, 84 - 30));
    EXPECT_FALSE(view.hovering());
    mouse(QEvent::MouseMove, QPointF(90, 10));
    EXPECT_FALSE(view.hovering());
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);

    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::Button);
    ASSERT_TRUE(button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
}

TEST_F(BirdViewTest, FramesShowTheBirdHoveredTurnedAndListening)
{
    const QImage still = view.frame(2);
    int opaque = 0;
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            opaque += qAlpha(still.pixel(x, y)) > 200;
    EXPECT_GT(opaque, 1000);
    // Outside the art, its pad and its shadow the panel stays clear.
    EXPECT_EQ(qAlpha(still.pixel(4, 4)), 0);
    EXPECT_EQ(qAlpha(still.pixel(200, 160)), 0);

    // Facing left mirrors the bird about its centre.
    view.setFacingTarget(-1);
    view.step(0.3);
    const QImage left = view.frame(2);
    const QImage mirrored = still.mirrored(true, false);
    int same = 0, total = 0;
    for (int y = 20; y < 150; ++y)
        for (int x = 60; x < 148; ++x, ++total)
            same += std::abs(qAlpha(left.pixel(x, y)) - qAlpha(mirrored.pixel(x, y))) < 40;
    EXPECT_GT(same, total * 95 / 100);

    const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
    view.setState(BirdState::listening);
    view.level = 0.7;
    for (int i = 0; i < 20; ++i)
        view.step(1.0 / 30);
    const QImage listening = view.frame(4);
    int waves = 0;
    for (int y = 0; y < listening.height(); ++y)
        for (int x = 0; x < 27 * 4; ++x)
            waves += qAlpha(listening.pixel(x, y)) > 0;
    EXPECT_GT(waves, 200) << "waves before the beak of a bird facing left";
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        still.save(folder + "/view-still.png");
        left.save(folder + "/view-left.png");
        listening.save(folder + "/view-listening.png");
    }
}

TEST_F(BirdViewTest, WithoutArtTheFlatPictureStandsIn)
{
    BirdArt::setSharedForTesting(nullptr);
    const QImage picture = view.frame(2);
    BirdArt::setSharedForTesting(std::nullopt);
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            opaque += qAlpha(picture.pixel(x, y)) > 200;
    EXPECT_GT(opaque, 1000);
}

namespace {

// The view on screen, with every paint's area and every re-cut counted.
class PaintCount : public QObject {
public:
    explicit PaintCount(BirdView& view) : view_(view)
    {
        view.installEventFilter(this);
        view.onFrame = [this] { ++frames; };
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            areas.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
    void settle() { QApplication::processEvents(); }
    void reset()
    {
        settle();
        areas.clear();
        frames = 0;
    }

    BirdView& view_;
    std::vector<QRect> areas;
    int frames = 0;
};

} // namespace

TEST_F(BirdViewTest, AtRestNothingIsDrawnAndAGestureRepaintsOnlyWhatMoves)
{
    view.show();
    PaintCount count(view);
    view.tick();
    clock.advance(1);
    count.reset();

    // Frames that look like the last one: not drawn, not re-cut.
    for (int i = 0; i < 30; ++i)
        view.step(1.0 / 30);
    count.settle();
    EXPECT_TRUE(count.areas.empty());
    EXPECT_EQ(count.frames, 0);

    // A quiet minute between gestures (their timer not armed): nothing at all.
    clock.advance(60);
    count.settle();
    EXPECT_TRUE(count.areas.empty());
    EXPECT_EQ(count.frames, 0);

    // A blink repaints the eye, not the bird: a small part of the view.
    view.motion().play(G::blink);
    view.tick();
    int blinkFrames = 0;
    for (int i = 0; i < 10 && (view.motion().gesture || i == 0); ++i, ++blinkFrames) {
        clock.advance(1.0 / 30);
        count.settle();
    }
    EXPECT_GT(count.frames, 0);
    EXPECT_LE(count.frames, blinkFrames + 1);
    ASSERT_FALSE(count.areas.empty());
    for (const QRect& area : count.areas) {
        EXPECT_LT(area.width() * area.height(), view.width() * view.height() / 8)
            << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    }
    clock.advance(1);
    EXPECT_FALSE(view.animating());
}

TEST(BirdViewFrames, TheChangedAreaBoundsEveryDifferentPixel)
{
    QImage before(104, 84, QImage::Format_ARGB32_Premultiplied);
    before.fill(Qt::transparent);
    EXPECT_TRUE(BirdView::changedArea(before, before).isEmpty());

    QImage after = before;
    after.setPixel(10, 20, qRgba(1, 2, 3, 255));
    after.setPixel(30, 25, qRgba(1, 2, 3, 4));
    EXPECT_EQ(BirdView::changedArea(before, after), QRect(10, 20, 21, 6));

    // At two pixels a point the area is in points, rounded outwards.
    QImage sharp(208, 168, QImage::Format_ARGB32_Premultiplied);
    sharp.fill(Qt::transparent);
    sharp.setDevicePixelRatio(2);
    QImage sharper = sharp;
    sharper.setPixel(21, 41, qRgba(0, 0, 0, 255));
    EXPECT_EQ(BirdView::changedArea(sharp, sharper), QRect(10, 20, 1, 1));

    // Frames of other sizes: all of the newer one.
    EXPECT_EQ(BirdView::changedArea(before, sharp), QRect(0, 0, 104, 84));
}
