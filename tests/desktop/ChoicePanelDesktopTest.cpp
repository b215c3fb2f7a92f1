// The choice panel on a real X server: it floats up without taking the
// keyboard from anyone, and takes it only when the user clicks into its field.
#include "actions/ChoicePanel.h"
#include "presentation/Screens.h"
#include "Eventually.h"

#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>

namespace {

using testing_desktop::eventually;

unsigned long inputFocus()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    XCloseDisplay(dpy);
    return focus;
}

// Where the X server has the window's corner on the screen, which Qt learns
// only a moment later while the window manager frames the window.
QPoint originOnScreen(unsigned long window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    XCloseDisplay(dpy);
    return {x, y};
}

} // namespace

TEST(ChoicePanelDesktop, FloatsWithoutTakingTheKeyboardUntilTheFieldIsClicked)
{
    const auto screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    ChoicePanel panel;
    QStringList typed;
    panel.onType = [&](const QString& text) { typed << text; };
    panel.show({{"Scratch that", "“Scratch that”", "Pellix, Scratch that"}}, "scratch hat", {600, 400, 80, 80},
               screens.front().visible, false);
    QWidget* window = panel.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(200);
    EXPECT_NE(inputFocus(), window->winId());
    EXPECT_FALSE(panel.field()->hasFocus());

    // A real click into the field once the window manager has placed the
    // panel for good, then real key presses.
    QPoint origin;
    ASSERT_TRUE(eventually([&] {
        const QPoint before = originOnScreen(window->winId());
        QTest::qWait(150);
        origin = originOnScreen(window->winId());
        return origin == before;
    }));
    const QPoint at =
        origin + panel.field()->mapTo(window, QPoint(panel.field()->width() - 4, panel.field()->height() / 2));
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                                            "1"}),
              0);
    EXPECT_TRUE(eventually([&] { return panel.field()->hasFocus(); }));
    QProcess::execute("xdotool", {"key", "--delay", "30", "End", "BackSpace", "BackSpace", "BackSpace", "t", "h", "a", "t",
                                  "Return"});
    EXPECT_TRUE(eventually([&] { return !typed.isEmpty(); }));
    EXPECT_EQ(typed, QStringList{"scratch that"});
}
