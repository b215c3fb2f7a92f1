// The global shortcut on a desktop whose window manager binds it too:
// openbox in its stock configuration holds Super+E. Keys are pressed on the
// server's own keyboard device, as a person would.
#include "foundation/MacHotkeys.h"
#include "linux/X11Hotkeys.h"
#include "platform/FakeScheduler.h"
#include "platform/Keys.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "OtherClient.h"
#include "WindowManager.h"

#include <X11/keysym.h>

namespace {

using testing_desktop::eventually;
using testing_desktop::OtherClient;

TEST(SharedShortcutDesktop, APressRunsTheHandlerOnceWhoeverHoldsTheGrab)
{
    testing_support::TempSupport support;
    QDir().mkpath(support.path());
    OtherClient person;
    ASSERT_TRUE(person.ready());
    QProcess openbox;
    testing_desktop::restoreWindowManager();

    // Super+E is openbox's; Super+R it leaves alone, so the grab is ours and
    // the grab and the watch both report each real press.
    struct Case {
        const char* key;
        KeySym keysym;
        const char* xdotoolChord;
        bool shared;
    };
    const Case cases[] = {{"E", XK_e, "super+e", true}, {"R", XK_r, "super+r", false}};
    for (const Case& c : cases) {
        MacHotkeys hotkeys;
        int runs = 0;
        EXPECT_EQ(hotkeys.registerHotkey({c.key, false, false, true, false}, 1, [&] { ++runs; }), !c.shared) << c.key;
        EXPECT_EQ(hotkeys.sharedWithOthers(1), c.shared) << c.key;
        // On the keyboard, and through XTest (as remote desktops send keys).
        person.chord({XK_Super_L, c.keysym});
        EXPECT_TRUE(eventually([&] { return runs == 1; })) << c.key;
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), c.xdotoolChord}), 0);
        EXPECT_TRUE(eventually([&] { return runs == 2; })) << c.key;
        QTest::qWait(300);
        EXPECT_EQ(runs, 2) << c.key;
    }

    const QString log = QString::fromUtf8(testing_support::readFile(support.file(QStringLiteral("hotkeys.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("hotkeys: the grab of Super+E was refused"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("hotkeys: grabbed Super+R"))) << log.toStdString();
    testing_desktop::stopOpenbox(openbox);
}

// The raw-key watch's watchdog asks the X server every 10 seconds whether
// the watch still hears the keyboard. Against the real server, a watch that
// is up stays up: the checks rebuild nothing, and the shortcut still reaches
// the program through the watch alone while another program holds the grab.
TEST(SharedShortcutDesktop, TheWatchdogKeepsALiveRawKeyWatchAsItIs)
{
    testing_support::TempSupport support;
    QDir().mkpath(support.path());
    testing_desktop::restoreWindowManager();
    platform::X11Hotkeys otherProgram;
    ASSERT_TRUE(otherProgram.grab(XK_r, platform::ModSuper));
    platform::X11Hotkeys keys;
    platform::FakeScheduler clock;
    MacHotkeys hotkeys(keys, clock);
    int runs = 0;
    EXPECT_FALSE(hotkeys.registerHotkey({"R", false, false, true, false}, 1, [&] { ++runs; }));
    ASSERT_TRUE(hotkeys.tapUp());
    for (int check = 1; check <= 4; ++check) {
        clock.advance(10);
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+r")}), 0);
        EXPECT_TRUE(eventually([&] {
            clock.runPending();
            return runs == check;
        })) << check;
    }
    EXPECT_TRUE(hotkeys.tapUp());
    const QString log = QString::fromUtf8(testing_support::readFile(support.file(QStringLiteral("hotkeys.log"))));
    EXPECT_EQ(log.count(QStringLiteral("raw-key watch up")), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("dead"))) << log.toStdString();
    otherProgram.ungrab(XK_r, platform::ModSuper);
}

} // namespace
