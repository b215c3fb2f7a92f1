// The global input monitor against a real X server: presses from another
// client's input devices reach it, our own XTest keys do not.
#include "linux/X11Keys.h"
#include "platform/InputMonitor.h"
#include "presentation/kit/NoticeCard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "OtherClient.h"

// Xlib's macros (None, Bool) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using platform::InputPress;
using testing_desktop::OtherClient;

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(InputMonitor, SeesOtherClientsPressesButNotOurOwnKeys)
{
    OtherClient other;
    ASSERT_TRUE(other.ready());
    auto monitor = platform::xinputMonitor();
    QList<InputPress> seen;
    ASSERT_TRUE(monitor->start([&](InputPress p) { seen << p; }));

    other.key(38);
    other.button(1);
    other.button(2); // the middle button is not reported
    other.button(3);
    platform::X11Keys ours;
    ASSERT_TRUE(ours.press(XK_a, 0));
    ASSERT_TRUE(ours.press(XK_b, platform::ModShift));
    other.key(39); // the marker: everything before it has arrived once it does

    QElapsedTimer t;
    t.start();
    while (seen.size() < 4 && t.elapsed() < 30000)
        pump(20);
    pump(100);
    EXPECT_EQ(seen, (QList<InputPress>{InputPress::keyDown, InputPress::leftMouseDown, InputPress::rightMouseDown,
                                       InputPress::keyDown}));

    monitor->stop();
    seen.clear();
    other.key(38);
    other.button(1);
    pump(200);
    EXPECT_TRUE(seen.isEmpty());
}

TEST(InputMonitor, ClicksInOurOwnWindowsAreNotOtherProgramsPresses)
{
    OtherClient other;
    ASSERT_TRUE(other.ready());
    QWidget ours;
    ours.setGeometry(100, 100, 200, 150);
    ours.show();
    QElapsedTimer t;
    t.start();
    while (!(ours.windowHandle() && ours.windowHandle()->isExposed()) && t.elapsed() < 30000)
        pump(20);
    pump(200);
    // Where the window manager has put it.
    const QPoint inside = ours.mapToGlobal(ours.rect().center());
    const QPoint outside = ours.frameGeometry().left() > 300 ? QPoint(10, 10) : QPoint(1200, 700);
    ASSERT_FALSE(ours.frameGeometry().contains(outside));

    auto monitor = platform::xinputMonitor();
    QList<InputPress> seen;
    ASSERT_TRUE(monitor->start([&](InputPress p) { seen << p; }));
    other.moveTo(inside.x(), inside.y());
    other.button(1);
    other.button(3);
    // The pointer is looked at when a press is read: stay until then.
    pump(300);
    other.moveTo(outside.x(), outside.y());
    other.button(3); // the marker, outside our window
    t.restart();
    while (seen.isEmpty() && t.elapsed() < 30000)
        pump(20);
    pump(100);
    EXPECT_EQ(seen, QList<InputPress>{InputPress::rightMouseDown});
}

TEST(InputMonitor, AHandlerMayDestroyItsMonitor)
{
    // A notice card closed by a press frees its monitor from within the
    // monitor's own handler, with more presses still queued behind it.
    OtherClient other;
    ASSERT_TRUE(other.ready());
    auto monitor = platform::xinputMonitor(platform::WatchedKeys::escapeOnly);
    int seen = 0;
    ASSERT_TRUE(monitor->start([&](InputPress) {
        ++seen;
        monitor.reset();
    }));
    const unsigned escape = other.keycodeOf(XK_Escape);
    for (int i = 0; i < 3; ++i)
        other.key(escape);
    QElapsedTimer t;
    t.start();
    while (monitor && t.elapsed() < 30000)
        pump(20);
    pump(200);
    EXPECT_FALSE(monitor);
    EXPECT_EQ(seen, 1);
}

TEST(InputMonitor, AClickElsewhereDismissesANoticeCardAndItsMonitorOutlivesTheHandler)
{
    // The card's own X11 monitor reports the click and is stopped from
    // inside its handler; it goes on reading its connection afterwards.
    OtherClient other;
    ASSERT_TRUE(other.ready());
    NoticeCard::setMonitorMaker(nullptr);
    for (int round = 0; round < 3; ++round) {
        NoticeCard* card = NoticeCard::show({QStringLiteral("Title"), QStringLiteral("Body"), std::nullopt, {}}, 30);
        QElapsedTimer t;
        t.start();
        while (!(card->panel()->windowHandle() && card->panel()->windowHandle()->isExposed()) && t.elapsed() < 30000)
            pump(20);
        other.moveTo(20, 20);
        other.button(1);
        other.button(1); // a second click queued behind the first
        t.restart();
        while (NoticeCard::current() && t.elapsed() < 30000)
            pump(20);
        EXPECT_EQ(NoticeCard::current(), nullptr) << round;
        pump(200);
    }
}
