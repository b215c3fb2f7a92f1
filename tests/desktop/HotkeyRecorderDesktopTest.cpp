// The settings window's shortcut recorder on a real X server: it holds the
// keyboard while recording, records a chord pressed on the keyboard or an
// on-screen one, and lets the program's own XTest keys pass.
#include "linux/SentKeys.h"
#include "linux/X11Keys.h"
#include "platform/KeyOrigin.h"
#include "settings_window/HotkeyRow.h"
#include "settings_window/SettingsWindow.h"
#include "support/TestSupport.h"

#include <QApplication>
#include "presentation/kit/Boxes.h"
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "Eventually.h"
#include "OtherClient.h"

#include <X11/keysym.h>

namespace {

using testing_desktop::eventually;
using testing_desktop::OtherClient;

TEST(HotkeyRecorderDesktop, RecordsAChordFromTheKeyboardAndLetsOurKeysPass)
{
    OtherClient person;
    ASSERT_TRUE(person.ready());
    testing_support::TempSupport support;
    QList<Settings> saved;
    SettingsWindow window(Settings::fallback(), [&](const Settings& copy) { saved.push_back(copy); }, {}, {}, {});
    window.showWindow();
    window.show(SettingsWindow::Panel::general);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    HotkeyRow* row = window.hotkeyRow;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(person.keyboardFree());

    QTest::mouseClick(row->box, Qt::LeftButton);
    ASSERT_TRUE(row->recording);
    EXPECT_TRUE(eventually([&] { return !person.keyboardFree(); })) << "the recorder holds the keyboard";

    // Our own keys (the XTEST device, sent by us) go by; recording goes on.
    ASSERT_TRUE(platform::X11Keys().press(XK_j, platform::ModControl | platform::ModAlt));
    QTest::qWait(300);
    EXPECT_TRUE(row->recording);
    EXPECT_TRUE(saved.isEmpty());

    person.chord({XK_Control_L, XK_Alt_L, XK_k});
    ASSERT_TRUE(eventually([&] { return !row->recording; }));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().hotkey, (Settings::Hotkey{QStringLiteral("K"), true, true, false, false}));
    EXPECT_EQ(row->display->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(eventually([&] { return person.keyboardFree(); })) << "the keyboard is let go";

    // A combination the desktop keeps is refused.
    QTest::mouseClick(row->box, Qt::LeftButton);
    person.chord({XK_Super_L, XK_l});
    ASSERT_TRUE(eventually([&] { return !row->recording; }));
    EXPECT_EQ(row->hint->text(), QStringLiteral("Super+L locks the screen. Add Ctrl or Alt."));
    EXPECT_EQ(saved.size(), 1);

    // An on-screen keyboard or a remote desktop presses through XTEST too:
    // its chord is recorded, and its Escape cancels. (Keys we sent count as
    // ours for two seconds, so those are let go by first.)
    QTest::qWait(2100);
    QTest::mouseClick(row->box, Qt::LeftButton);
    person.chord({XK_Control_L, XK_Alt_L, XK_m}, true);
    ASSERT_TRUE(eventually([&] { return !row->recording; })) << "a key from XTEST that we did not send is the user's";
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.last().hotkey, (Settings::Hotkey{QStringLiteral("M"), true, true, false, false}));
    QTest::mouseClick(row->box, Qt::LeftButton);
    ASSERT_TRUE(row->recording);
    person.chord({XK_Escape}, true);
    ASSERT_TRUE(eventually([&] { return !row->recording; }));
    EXPECT_TRUE(eventually([&] { return person.keyboardFree(); })) << "the keyboard is let go";
    EXPECT_EQ(saved.size(), 2);

    // A click elsewhere in the window, through the X server, ends a recording too.
    QTest::mouseClick(row->box, Qt::LeftButton);
    ASSERT_TRUE(row->recording);
    const QPoint elsewhere = row->hint->mapToGlobal(row->hint->rect().center());
    person.moveTo(elsewhere.x(), elsewhere.y());
    person.button(1);
    EXPECT_TRUE(eventually([&] { return !row->recording; }));
    EXPECT_TRUE(eventually([&] { return person.keyboardFree(); })) << "the keyboard is let go";
}

// While any assistive program listens on the accessibility bus (our own
// focus watch does), Qt re-sends every key press to the window without its
// server time: the press is then told apart by its key code.
TEST(HotkeyRecorderDesktop, KnowsOurOwnKeysWhenThePressLostItsTime)
{
    OtherClient person;
    ASSERT_TRUE(person.ready());
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const unsigned j = XKeysymToKeycode(dpy, XK_j);
    const unsigned k = XKeysymToKeycode(dpy, XK_k);
    const unsigned m = XKeysymToKeycode(dpy, XK_m);
    XCloseDisplay(dpy);
    auto origin = platform::x11KeyOrigin();
    ASSERT_TRUE(origin->start());

    // A press through XTEST is ours when we noted its key just before.
    const auto ours = [&](KeySym sym, unsigned code) {
        platform::sentkeys::note(code);
        person.chord({sym}, true);
    };
    EXPECT_FALSE(origin->synthetic(0, j)) << "no press seen yet";
    ours(XK_j, j);
    EXPECT_TRUE(origin->synthetic(0, j));
    person.chord({XK_j});
    EXPECT_FALSE(origin->synthetic(0, j)) << "the latest J was the person's";
    ours(XK_k, k);
    EXPECT_TRUE(origin->synthetic(0, k));
    EXPECT_FALSE(origin->synthetic(0, j));
    person.chord({XK_m}, true);
    EXPECT_FALSE(origin->synthetic(0, m)) << "an on-screen keyboard's key is the person's";
    origin->stop();
}

} // namespace
