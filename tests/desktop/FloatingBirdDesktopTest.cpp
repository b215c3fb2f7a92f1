// The floating bird on a real X server under a window manager: clicked
// without taking the keyboard from the program that has it, its pointer
// input cut to the bird, dragged with the real pointer, and its place kept
// across a restart through the settings file.
#include "foundation/Settings.h"
#include "presentation/FloatingBird.h"
#include "presentation/Motion.h"

#include "Eventually.h"
#include "TextFields.h"
#include "support/TestSupport.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include "WindowManager.h"

namespace {

using testing_desktop::eventually;

// A y-up screen point as the pointer's Qt (y-down) position.
QPoint onScreen(QPointF up)
{
    return Screens::toQt(up, QSizeF(0, 0));
}

bool xdotool(const QStringList& args)
{
    return QProcess::execute("xdotool", args) == 0;
}

// Whether the X server puts the pointer over this window (its input region
// included), the innermost window under it.
bool pointerOver(const QWidget* window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    Window at = DefaultRootWindow(dpy), root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    while (XQueryPointer(dpy, at, &root, &child, &rootX, &rootY, &x, &y, &mask) && child)
        at = child;
    XCloseDisplay(dpy);
    return at == Window(window->winId());
}

// Moves the pointer to a point and waits until the window has it.
bool pointTo(QPoint at, const QWidget* window)
{
    return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())})
        && eventually([&] { return pointerOver(window); });
}

class FloatingBirdDesktop : public ::testing::Test {
protected:
    // The desktop's own window manager (run-under-xvfb.sh starts it).
    void SetUp() override { ASSERT_TRUE(testing_desktop::windowManagerRuns()); }
    FloatingBirdDesktop() { Motion::setReducedForTesting(true); }
    ~FloatingBirdDesktop() override { Motion::setReducedForTesting(std::nullopt); }

    // The bird as the application object wires it: moves saved to the settings.
    std::unique_ptr<FloatingBird> makeBird()
    {
        auto bird = std::make_unique<FloatingBird>();
        bird->onClick = [this] { ++clicks; };
        bird->onMoved = [](QPointF centre) {
            Settings settings = Settings::load();
            settings.bird.x = centre.x();
            settings.bird.y = centre.y();
            settings.save();
        };
        return bird;
    }

    testing_support::TempSupport support;
    int clicks = 0;
};

} // namespace

TEST_F(FloatingBirdDesktop, AClickLeavesTheKeyboardWithTheTextField)
{
    testing_desktop::TextFields fields;
    fields.ask("focus line");
    QTest::qWait(300);

    auto bird = makeBird();
    bird->show(QPointF(400, 300));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bird->panel()));
    // Shown without activating: keys still reach the field.
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "a"}));
    EXPECT_TRUE(eventually([&] { return fields.get("line").text == "a"; })) << fields.get("line").text.toStdString();

    ASSERT_TRUE(pointTo(onScreen(bird->artFrame().center()), bird->panel()));
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(eventually([&] { return clicks == 1; }));
    EXPECT_FALSE(bird->panel()->isActiveWindow());
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "b"}));
    EXPECT_TRUE(eventually([&] { return fields.get("line").text == "ab"; })) << fields.get("line").text.toStdString();

    // What the screen shows around the bird, for review.
    const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
    if (!folder.isEmpty()) {
        const QRect panel = bird->panel()->geometry().adjusted(-20, -20, 20, 20);
        QGuiApplication::primaryScreen()->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height())
            .save(folder + "/desktop-bird.png");
    }
}

TEST_F(FloatingBirdDesktop, PointerInputReachesOnlyTheBird)
{
    auto bird = makeBird();
    bird->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bird->panel()));
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, Window(bird->panel()->winId()), ShapeInput, &count, &ordering);
    ASSERT_EQ(count, 1);
    // The art (31, 8, 42, 50) from the lower left of 104 × 84, grown by 4, in X's y-down pixels.
    EXPECT_EQ(rects[0].x, 27);
    EXPECT_EQ(rects[0].y, 84 - 62);
    EXPECT_EQ(rects[0].width, 50);
    EXPECT_EQ(rects[0].height, 58);
    XFree(rects);
    XCloseDisplay(dpy);
}

TEST_F(FloatingBirdDesktop, DraggedWithThePointerAndRememberedAcrossARestart)
{
    Settings::fallback().save();
    auto bird = makeBird();
    bird->show(QPointF(300, 300));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bird->panel()));
    const QRectF before = bird->frame();
    EXPECT_EQ(bird->view().facingTarget(), 1) << "left of the middle, it faces right";

    const QPoint from = onScreen(bird->artFrame().center());
    const QPoint to = from + QPoint(600, -120);
    ASSERT_TRUE(pointTo(from, bird->panel()));
    // Over the clear corner of the panel the pointer is not the bird's.
    ASSERT_TRUE(xdotool({"mousemove", QString::number(from.x() - 48), QString::number(from.y() - 38)}));
    EXPECT_TRUE(eventually([&] { return !pointerOver(bird->panel()); }));
    ASSERT_TRUE(pointTo(from, bird->panel()));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        ASSERT_TRUE(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
        QTest::qWait(50);
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));

    EXPECT_TRUE(eventually([&] { return Settings::load().bird.x.has_value(); }));
    EXPECT_EQ(bird->frame().topLeft(), before.topLeft() + QPointF(600, 120));
    EXPECT_EQ(bird->view().facingTarget(), -1) << "past the middle, it turns to face it";
    EXPECT_EQ(clicks, 0) << "a drag is no click";
    const Settings saved = Settings::load();
    ASSERT_TRUE(saved.bird.x && saved.bird.y);
    EXPECT_EQ(QPointF(*saved.bird.x, *saved.bird.y), bird->frame().center());

    // A new run shows the bird where it was left.
    bird.reset();
    auto again = makeBird();
    again->show(QPointF(*saved.bird.x, *saved.bird.y));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again->panel()));
    EXPECT_TRUE(eventually([&] { return again->frame().center() == QPointF(*saved.bird.x, *saved.bird.y); }));
}

// Without a compositor the panel is cut to the bird: the X server's shape
// holds every pixel the bird draws, whatever the screen's scale (the
// desktop_scaled runs are at 1.25 and 1.5, where rounding each rectangle on
// its own lost whole rows of the bird).
TEST_F(FloatingBirdDesktop, TheShapeHoldsEveryPixelOfTheBird)
{
    auto bird = makeBird();
    bird->show(QPointF(400, 300));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bird->panel()));
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    const auto serverShape = [&] {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(dpy, Window(bird->panel()->winId()), ShapeBounding, &count, &ordering);
        QRegion shape;
        for (int i = 0; i < count; ++i)
            shape += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        if (rects)
            XFree(rects);
        return shape;
    };
    // What the bird draws now, in the screen's pixels.
    const auto drawn = [&] {
        const QImage frame = bird->view().frame(bird->panel()->devicePixelRatioF());
        QImage mask = frame.createAlphaMask(Qt::ThresholdAlphaDither);
        mask.setDevicePixelRatio(1);
        return QRegion(QBitmap::fromImage(mask));
    };
    QRegion missing;
    EXPECT_TRUE(eventually([&] {
        missing = drawn().subtracted(serverShape());
        return missing.isEmpty() && !drawn().isEmpty();
    })) << missing.rectCount() << " pieces of the bird outside its shape, such as " << missing.boundingRect().y()
        << " down: " << missing.boundingRect().width() << "x" << missing.boundingRect().height();
    XCloseDisplay(dpy);

    const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
    if (!folder.isEmpty()) {
        const QRect panel = bird->panel()->geometry().adjusted(-10, -10, 10, 10);
        QGuiApplication::primaryScreen()
            ->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height())
            .save(folder + QStringLiteral("/desktop-bird-%1.png").arg(bird->panel()->devicePixelRatioF()));
    }
}
