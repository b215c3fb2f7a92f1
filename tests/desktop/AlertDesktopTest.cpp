// The question before a recommended setting goes off, on a real desktop:
// the switch is clicked and Escape pressed by a person at the machine
// (another client's mouse and keyboard), and Escape keeps the setting on.
#include "Eventually.h"

#include "presentation/kit/Switches.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "OtherClient.h"

// Xlib's macros last.
#include <X11/keysym.h>

TEST(AlertDesktop, EscapeOnTheTurnOffQuestionKeepsTheSettingOn)
{
    testing_desktop::OtherClient person;
    ASSERT_TRUE(person.ready());
    QWidget window;
    window.setGeometry(100, 100, 460, 120);
    QList<bool> changes;
    auto* row = new SwitchRow(QStringLiteral("Apps by voice"), std::nullopt, true,
                              QStringLiteral("App commands will be typed as words instead."), false,
                              [&](bool on) { changes << on; }, &window);
    row->setGeometry(10, 10, 440, 60);
    window.show();
    ASSERT_TRUE(testing_desktop::eventually([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    window.activateWindow();
    ASSERT_TRUE(testing_desktop::eventually([&] { return window.isActiveWindow(); }));

    const QPoint at = row->toggle()->mapToGlobal(row->toggle()->rect().center());
    person.moveTo(at.x(), at.y());
    person.button(1);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(testing_desktop::eventually([&] {
        box = window.findChild<QMessageBox*>();
        return box && box->windowHandle() && box->windowHandle()->isExposed() && box->isActiveWindow();
    })) << "no question";
    EXPECT_EQ(box->text(), QStringLiteral("Turn off apps by voice?"));
    person.chord({XK_Escape});

    EXPECT_TRUE(testing_desktop::eventually([&] { return !window.findChild<QMessageBox*>() || !box->isVisible(); }));
    EXPECT_TRUE(testing_desktop::eventually([&] { return row->toggle()->isOn(); })) << "Escape turned it off";
    EXPECT_TRUE(changes.isEmpty());
}
