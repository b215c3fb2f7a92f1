// The command reference panel on a real X server: it floats up without
// taking the keyboard, ignores other keys typed elsewhere, and goes on Escape
// or on a click outside it, never on a click inside.
#include "settings_window/CommandsPanel.h"
#include "Eventually.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "OtherClient.h"

// Xlib's macros (None, Bool) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// A small panel up on screen, or none when it never came up.
CommandsPanel* shownPanel()
{
    CommandsPanel::show({QString("Pellix"), ", then any line below.", {{"Editing", {{"Scratch that", ""}}}}, {}}, [] {});
    CommandsPanel* panel = CommandsPanel::current();
    return panel && QTest::qWaitForWindowExposed(panel) ? panel : nullptr;
}

} // namespace

TEST(CommandsPanelDesktop, OtherKeysLeaveItEscapeClosesIt)
{
    testing_desktop::OtherClient other;
    ASSERT_TRUE(other.ready());
    CommandsPanel* panel = shownPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->monitoring());
    EXPECT_FALSE(panel->isActiveWindow());

    other.key(other.keycodeOf(XK_a));
    QTest::qWait(300);
    EXPECT_TRUE(CommandsPanel::current());

    other.key(other.keycodeOf(XK_Escape));
    EXPECT_TRUE(testing_desktop::eventually([] { return CommandsPanel::current() == nullptr; }));
}

TEST(CommandsPanelDesktop, AClickInsideKeepsItAClickElsewhereClosesIt)
{
    testing_desktop::OtherClient other;
    ASSERT_TRUE(other.ready());
    QPointer<CommandsPanel> panel = shownPanel();
    ASSERT_TRUE(panel);

    // On the title, away from the buttons; the window manager may still be
    // placing the panel, so the click waits until the server has the pointer
    // over it.
    ASSERT_TRUE(testing_desktop::eventually([&] {
        const QPoint inside = panel->mapToGlobal(QPoint(60, 40));
        other.moveTo(inside.x(), inside.y());
        return other.windowUnderPointer() == panel->winId();
    }));
    other.button(1);
    QTest::qWait(300);
    ASSERT_TRUE(panel && CommandsPanel::current());

    const QRect frame = panel->frameGeometry();
    other.moveTo(frame.left() > 20 ? 5 : frame.right() + 20, 5);
    other.button(1);
    EXPECT_TRUE(testing_desktop::eventually([] { return CommandsPanel::current() == nullptr; }));
}
