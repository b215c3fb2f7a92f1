// The global shortcut on a desktop whose window manager binds it too:
// openbox in its stock configuration holds Super+E. Keys are pressed on the
// server's own keyboard device, as a person would.
#include "foundation/MacHotkeys.h"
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

} // namespace
