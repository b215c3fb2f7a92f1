#include "foundation/KeyCodes.h"
#include "foundation/MacHotkeys.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeScheduler.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QDir>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using platform::KeyEvent;

TEST(KeyCodes, ShortcutTableAndLabels)
{
    const QStringList names{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
                            "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "SPACE", "TAB",
                            "RETURN", "ESCAPE", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
                            "F10", "F11", "F12"};
    for (const QString& name : names) {
        const auto code = MacHotkeys::keyCode(name);
        ASSERT_TRUE(code) << name.toStdString();
        EXPECT_EQ(MacHotkeys::keyName(*code), name);
        EXPECT_TRUE(KeyCodes::keysym(*code)) << name.toStdString();
    }
    EXPECT_EQ(MacHotkeys::keyCode("E"), 14);
    EXPECT_EQ(MacHotkeys::keyCode("F5"), 96);
    for (const char* bad : {"e", "1", "LEFT", "", "DELETE"})
        EXPECT_FALSE(MacHotkeys::keyCode(bad)) << bad;
    EXPECT_FALSE(MacHotkeys::keyName(51));

    platform::FakeDesktop desktop;
    platform::FakeScheduler clock;
    MacHotkeys hotkeys(desktop.globalKeys, clock);
    struct Row {
        HotkeyBinding binding;
        const char* label;
    };
    const Row rows[] = {
        {{"E", false, false, true, false}, "Super+E"},
        {{"space", true, false, false, true}, "Ctrl+Shift+SPACE"},
        {{"f5", true, true, true, true}, "Ctrl+Alt+Shift+Super+F5"},
        {{"x", false, false, false, false}, "X"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(hotkeys.label(row.binding), QString::fromUtf8(row.label));
}

TEST(KeyCodes, EditingChordsUseControl)
{
    using platform::ModControl;
    using platform::ModShift;
    struct Row {
        int code;
        quint64 flags;
        quint32 keysym;
        unsigned modifiers;
    };
    const Row rows[] = {
        {KeyCodes::V, KeyCodes::Command, XK_v, ModControl},
        {KeyCodes::V, KeyCodes::Command | KeyCodes::Shift, XK_v, ModControl | ModShift},
        {KeyCodes::Z, KeyCodes::Command | KeyCodes::Shift, XK_z, ModControl | ModShift},
        {KeyCodes::B, KeyCodes::Command, XK_b, ModControl},
        {KeyCodes::Delete, KeyCodes::Option, XK_BackSpace, ModControl},
        {KeyCodes::Delete, 0, XK_BackSpace, 0},
        {KeyCodes::I, KeyCodes::Option, XK_i, platform::ModAlt},
    };
    for (const auto& row : rows) {
        const auto chord = KeyCodes::editingChord(row.code, row.flags);
        ASSERT_TRUE(chord);
        EXPECT_EQ(chord->keysym, row.keysym) << row.code;
        EXPECT_EQ(chord->modifiers, row.modifiers) << row.code;
    }
    EXPECT_FALSE(KeyCodes::editingChord(500, 0));
    EXPECT_EQ(KeyCodes::shortcutModifiers(false, false, true, false), platform::ModSuper);
    EXPECT_EQ(KeyCodes::shortcutModifiers(true, true, false, true),
              platform::ModControl | platform::ModAlt | platform::ModShift);
}

class Hotkeys : public ::testing::Test {
protected:
    Hotkeys()
    {
        QDir().mkpath(support.path());
    }

    QString log() const { return QString::fromUtf8(testing_support::readFile(support.file("hotkeys.log"))); }
    void press(quint32 sym, unsigned mods, bool repeat = false, bool synthetic = false)
    {
        desktop.globalKeys.press(KeyEvent{sym, mods, repeat, synthetic, 0});
        clock.runPending();
    }

    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeDesktop desktop;
    HotkeyBinding superE{"E", false, false, true, false};
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

TEST_F(Hotkeys, DefaultShortcutRunsOncePerPressAndOnlyForItsChord)
{
    MacHotkeys hotkeys(desktop.globalKeys, clock);
    int runs = 0;
    ASSERT_TRUE(hotkeys.registerHotkey(superE, 1, [&] { ++runs; }));
    EXPECT_TRUE(hotkeys.tapUp());
    EXPECT_TRUE(desktop.globalKeys.grabs.contains({XK_e, platform::ModSuper}));

    press(XK_e, platform::ModSuper);
    EXPECT_EQ(runs, 1); // seen by the tap and the grab, run once
    press(XK_e, platform::ModSuper, /*repeat*/ true);
    EXPECT_EQ(runs, 1);
    press(XK_e, platform::ModSuper | platform::ModShift);
    press(XK_e, platform::ModSuper | platform::ModControl);
    press(XK_e, 0);
    EXPECT_EQ(runs, 1);
    // A synthetic press passes the tap; only the grab, which the server
    // honours for every client, runs it.
    press(XK_e, platform::ModSuper, false, true);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(hotkeys.sharedWithOthers(1));
    EXPECT_TRUE(log().contains("permissions: hotkeys: raw-key watch up — the shortcut is heard even when another "
                               "program grabs it\n"));
    EXPECT_TRUE(log().contains("permissions: hotkeys: grabbed Super+E — the focused app does not get it\n"));
}

TEST_F(Hotkeys, EachReportPairRunsOnceInEitherOrder)
{
    MacHotkeys hotkeys(desktop.globalKeys, clock);
    int runs = 0;
    hotkeys.registerHotkey(superE, 1, [&] { ++runs; });
    for (bool grabFirst : {false, true}) {
        desktop.globalKeys.grabReportsFirst = grabFirst;
        press(XK_e, platform::ModSuper);
    }
    EXPECT_EQ(runs, 2);
    // Two presses close together are still two presses.
    desktop.globalKeys.press(KeyEvent{XK_e, platform::ModSuper, false, false, 900000});
    desktop.globalKeys.press(KeyEvent{XK_e, platform::ModSuper, false, false, 900020});
    clock.runPending();
    EXPECT_EQ(runs, 4);
}

TEST_F(Hotkeys, KeyNamesAreUpperCasedAndUnknownOnesStoreNothing)
{
    MacHotkeys hotkeys(desktop.globalKeys, clock);
    int e = 0, f5 = 0;
    EXPECT_TRUE(hotkeys.registerHotkey({"e", true, false, false, false}, 1, [&] { ++e; }));
    EXPECT_TRUE(hotkeys.registerHotkey({"F5", false, false, false, false}, 2, [&] { ++f5; }));
    EXPECT_FALSE(hotkeys.registerHotkey({"1", true, false, false, false}, 3, [] {}));
    EXPECT_FALSE(hotkeys.registerHotkey({"LEFT", true, false, false, false}, 4, [] {}));
    EXPECT_EQ(desktop.globalKeys.grabs.size(), 2);
    press(XK_e, platform::ModControl);
    press(XK_F5, 0);
    press(XK_F5, 0);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(f5, 2);
}

TEST_F(Hotkeys, AGrabHeldElsewhereIsHeardThroughTheWatchOnceAPress)
{
    // The window manager binds Super+E.
    desktop.globalKeys.heldByOthers << platform::FakeGlobalKeys::Chord{XK_e, platform::ModSuper};
    MacHotkeys hotkeys(desktop.globalKeys, clock);
    int runs = 0;
    EXPECT_FALSE(hotkeys.registerHotkey(superE, 1, [&] { ++runs; }));
    EXPECT_TRUE(hotkeys.sharedWithOthers(1));
    EXPECT_TRUE(hotkeys.tapUp());
    press(XK_e, platform::ModSuper);
    EXPECT_EQ(runs, 1);
    press(XK_e, platform::ModSuper, /*repeat*/ true);
    EXPECT_EQ(runs, 1);
    // A synthetic press (a remote desktop's) would have reached the grab;
    // the watch takes it in the grab's place.
    press(XK_e, platform::ModSuper, false, /*synthetic*/ true);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(log().contains("permissions: hotkeys: the grab of Super+E was refused — another program holds it; "
                               "the press is heard through the raw-key watch and that program acts on it as well\n"));

    // A key outside the table is refused for another reason.
    EXPECT_FALSE(hotkeys.registerHotkey({"LEFT", false, false, true, false}, 2, [] {}));
    EXPECT_FALSE(hotkeys.sharedWithOthers(2));
    hotkeys.unregisterAll();
    EXPECT_FALSE(hotkeys.sharedWithOthers(1));
}

TEST_F(Hotkeys, RefusedTapIsRetriedQuietly)
{
    desktop.globalKeys.tapAllowed = false;
    MacHotkeys hotkeys(desktop.globalKeys, clock);
    hotkeys.registerHotkey(superE, 1, [] {});
    clock.advance(9);
    EXPECT_EQ(log().count("permissions: hotkeys: raw-key watch refused by the X server — the shortcut works only "
                          "through a grab of our own; retrying every 3 seconds\n"),
              1);
    EXPECT_EQ(desktop.globalKeys.tapOpens, 4);
    desktop.globalKeys.tapAllowed = true;
    clock.advance(3);
    EXPECT_TRUE(hotkeys.tapUp());
}

TEST_F(Hotkeys, UnregisterAllLeavesTheTapAndRunsNothing)
{
    MacHotkeys hotkeys(desktop.globalKeys, clock);
    int first = 0, second = 0;
    hotkeys.registerHotkey(superE, 1, [&] {
        ++first;
        hotkeys.unregisterAll(); // a handler may change the shortcut
    });
    hotkeys.registerHotkey({"SPACE", true, false, false, false}, 2, [&] { ++second; });
    press(XK_space, platform::ModControl);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 0);
    press(XK_e, platform::ModSuper);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(desktop.globalKeys.grabs.isEmpty());
    EXPECT_TRUE(desktop.globalKeys.tapOpen);
    press(XK_e, platform::ModSuper);
    press(XK_space, platform::ModControl);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(Hotkeys, ASecondInstanceThatRegistersNothingMakesNoTapOrTimer)
{
    {
        MacHotkeys idle(desktop.globalKeys, clock);
    }
    EXPECT_EQ(desktop.globalKeys.tapOpens, 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
    {
        MacHotkeys used(desktop.globalKeys, clock);
        used.registerHotkey(superE, 1, [] {});
    }
    // Released: timers stopped, tap closed, grabs gone.
    EXPECT_FALSE(desktop.globalKeys.tapOpen);
    EXPECT_TRUE(desktop.globalKeys.grabs.isEmpty());
    clock.advance(30);
    EXPECT_EQ(clock.pendingTimers(), 0);
}
