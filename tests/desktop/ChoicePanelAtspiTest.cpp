// The choice panel to assistive technology: each numbered row and the close
// button are buttons with a press action that answers the panel as a click
// would. The panel runs in a program of its own and is pressed over the
// private AT-SPI bus, as a screen reader or switch-access program would.
#include "AtspiTree.h"

#include "Eventually.h"

#include <QMap>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using testing_desktop::eventually;
using testing_desktop::atspiText;

struct Button {
    AtspiAccessible* node = nullptr; // a reference of its own
    QStringList actions;
};

// The push buttons of the program's tree, by name.
QMap<QString, Button> buttonsOf(qint64 pid)
{
    QMap<QString, Button> out;
    testing_desktop::forEachAccessible(pid, [&](AtspiAccessible* node) {
        if (atspi_accessible_get_role(node, nullptr) != ATSPI_ROLE_PUSH_BUTTON)
            return true;
        Button button{node, {}};
        if (AtspiAction* action = atspi_accessible_get_action_iface(node)) {
            const gint count = atspi_action_get_n_actions(action, nullptr);
            for (gint i = 0; i < count; ++i)
                button.actions << atspiText(atspi_action_get_action_name(action, i, nullptr));
            g_object_unref(action);
        }
        const QString name = atspiText(atspi_accessible_get_name(node, nullptr));
        if (!out.contains(name)) {
            g_object_ref(node);
            out.insert(name, button);
        }
        return true;
    });
    return out;
}

void release(QMap<QString, Button>& buttons)
{
    for (const Button& b : buttons)
        g_object_unref(b.node);
    buttons.clear();
}

bool press(const Button& button)
{
    AtspiAction* action = atspi_accessible_get_action_iface(button.node);
    if (!action)
        return false;
    const bool done = atspi_action_do_action(action, gint(button.actions.indexOf("Press")), nullptr);
    g_object_unref(action);
    return done;
}

} // namespace

TEST(ChoicePanelAtspi, RowsAndTheCloseButtonAreButtonsThatPress)
{
    ASSERT_GE(atspi_init(), 0);
    QProcess app;
    app.start(PELLIX_CHOICES);
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(eventually([&] { return app.canReadLine() || app.waitForReadyRead(50); }));
    EXPECT_EQ(app.readLine().trimmed(), "ready");

    const QStringList names{"1. Open Notes", "2. Scratch that", "3. Type my words instead", "Cancel"};
    QMap<QString, Button> buttons;
    // The bridge registers the window a moment after it maps.
    ASSERT_TRUE(eventually([&] {
        release(buttons);
        buttons = buttonsOf(app.processId());
        return buttons.size() >= names.size();
    })) << QStringList(buttons.keys()).join(", ").toStdString();
    for (const QString& name : names) {
        ASSERT_TRUE(buttons.contains(name)) << name.toStdString();
        EXPECT_TRUE(buttons[name].actions.contains("Press")) << name.toStdString();
    }

    const std::pair<QString, QByteArray> presses[] = {
        {"2. Scratch that", "pick 1"},
        {"3. Type my words instead", "type open nodes"},
        {"Cancel", "cancel"},
    };
    for (const auto& [name, answer] : presses) {
        ASSERT_TRUE(press(buttons[name])) << name.toStdString();
        ASSERT_TRUE(eventually([&] { return app.canReadLine() || app.waitForReadyRead(50); })) << name.toStdString();
        EXPECT_EQ(app.readLine().trimmed(), answer);
    }
    release(buttons);
    app.kill();
    app.waitForFinished();
}
