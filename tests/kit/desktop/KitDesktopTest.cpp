// The kit on a real desktop (ctest runs these under run-under-xvfb.sh, with
// its window manager): which window is active, where the keyboard focus is
// and which clicks act depend on the desktop, not on Qt alone. Clicks and
// keys go through the X server, as a person's do.
#include "KitTesting.h"

#include "platform/FakeInputMonitor.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/NoticeCard.h"
#include "presentation/kit/Sidebar.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "Pointer.h"

using namespace kittest;
using testing_desktop::eventually;

namespace {

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

class KitOnDesktop : public KitTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run it under run-under-xvfb.sh";
        ASSERT_TRUE(pointer.ready());
        KitTest::SetUp();
    }

    // A window with a text field, shown and active, the field focused.
    std::unique_ptr<QWidget> activeWindow(QLineEdit*& field)
    {
        auto w = std::make_unique<QWidget>();
        w->resize(320, 240);
        field = new QLineEdit(w.get());
        field->setGeometry(10, 150, 200, 26);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        field->setFocus();
        return w;
    }

    testing_desktop::Pointer pointer;
};

TEST_F(KitOnDesktop, DropdownListLeavesTheKeyboardWithItsWindow)
{
    QLineEdit* field = nullptr;
    auto window = activeWindow(field);
    std::vector<QString> picks;
    auto* menu = new MenuButton({{QStringLiteral("One"), QStringLiteral("1")}, {QStringLiteral("Two"), QStringLiteral("2")}},
                                QStringLiteral("1"), 160, std::nullopt, [&](const QString& v) { picks.push_back(v); },
                                window.get());
    menu->move(10, 10);
    menu->show();
    ASSERT_TRUE(pointer.click(menu));
    ASSERT_TRUE(eventually([] { return DropdownList::current() != nullptr; })) << "a click opens the list";
    DropdownList* list = DropdownList::current();
    ASSERT_TRUE(eventually([&] { return list->isVisible() && list->windowHandle() && list->windowHandle()->isExposed(); }));
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeWindow(), window.get()); // the list never takes the focus
    EXPECT_TRUE(field->hasFocus());
    ASSERT_TRUE(xdotool({"key", "Down", "Return"}));
    EXPECT_TRUE(eventually([&] { return picks == std::vector<QString>{QStringLiteral("2")}; }));
    EXPECT_TRUE(field->text().isEmpty()); // the list took the keys

    // Opened again, a click on a row picks it; a click on the button closes the list.
    ASSERT_TRUE(pointer.click(menu));
    ASSERT_TRUE(eventually([] { return DropdownList::current() != nullptr; }));
    QWidget* one = nullptr;
    for (QWidget* row : DropdownList::current()->findChildren<QWidget*>())
        if (row->accessibleName() == QStringLiteral("One"))
            one = row;
    ASSERT_TRUE(pointer.click(one));
    EXPECT_TRUE(eventually([&] { return picks.size() == 2 && picks.back() == QStringLiteral("1"); }));
    EXPECT_TRUE(eventually([] { return DropdownList::current() == nullptr; }));
    ASSERT_TRUE(pointer.click(menu));
    ASSERT_TRUE(eventually([] { return DropdownList::current() != nullptr; }));
    QTest::qWait(200);
    ASSERT_TRUE(pointer.click(menu));
    EXPECT_TRUE(eventually([] { return DropdownList::current() == nullptr; })) << "its own button closes it";
    EXPECT_EQ(picks.size(), 2u);
}

TEST_F(KitOnDesktop, ButtonsActOnTheFirstClickSidebarEntriesOnlyOnceTheWindowIsActive)
{
    QLineEdit* field = nullptr;
    auto front = activeWindow(field);
    front->move(700, 100);
    QWidget back;
    back.setGeometry(100, 100, 300, 200);
    int buttonRuns = 0, entryRuns = 0;
    auto* button = new FilledButton(QStringLiteral("Go"), [&] { ++buttonRuns; }, &back);
    auto* entry = new SidebarButton(QStringLiteral("General"), [&] { ++entryRuns; }, &back);
    button->setGeometry(10, 10, 90, 32);
    entry->setGeometry(10, 60, 200, 32);
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    front->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(front.get()));
    ASSERT_FALSE(back.isActiveWindow());

    ASSERT_TRUE(pointer.click(button));
    EXPECT_TRUE(eventually([&] { return buttonRuns == 1; })) << "the click that activates the window acts";
    ASSERT_TRUE(QTest::qWaitForWindowActive(&back));
    front->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(front.get()));

    ASSERT_TRUE(pointer.click(entry)); // brings the window forward only
    ASSERT_TRUE(QTest::qWaitForWindowActive(&back));
    QTest::qWait(200);
    EXPECT_EQ(entryRuns, 0);
    ASSERT_TRUE(pointer.click(entry));
    EXPECT_TRUE(eventually([&] { return entryRuns == 1; }));
}

TEST_F(KitOnDesktop, NoticeCardNeverTakesTheFocus)
{
    NoticeCard::setMonitorMaker([] { return std::make_unique<platform::FakeInputMonitor>(); });
    QLineEdit* field = nullptr;
    auto window = activeWindow(field);
    NoticeCard* card = NoticeCard::show({QStringLiteral("Title"), QStringLiteral("Body"), QStringLiteral("Act"), {}}, 30);
    ASSERT_TRUE(eventually([&] { return card->panel()->windowHandle() && card->panel()->windowHandle()->isExposed(); }));
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "still typing"}));
    EXPECT_TRUE(eventually([&] { return field->text() == QStringLiteral("still typing"); })) << field->text().toStdString();
    card->dismiss(false);
    NoticeCard::setMonitorMaker(nullptr);
}

TEST_F(KitOnDesktop, TabWalksSidebarEntriesWithFullKeyboardAccess)
{
    QWidget window;
    auto* first = new SidebarButton(QStringLiteral("General"), {}, &window);
    auto* second = new SidebarButton(QStringLiteral("Help"), {}, &window);
    first->setGeometry(0, 0, 200, 32);
    second->setGeometry(0, 40, 200, 32);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(first->hasFocus());
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    EXPECT_TRUE(eventually([&] { return second->hasFocus(); }));
    Kit::setFullKeyboardAccess(false);
    EXPECT_FALSE(second->hasFocus());
    Kit::setFullKeyboardAccess(true);
}

} // namespace
