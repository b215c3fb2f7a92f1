// The kit on a real X server (ctest runs these under run-under-xvfb.sh):
// which window is active, where the keyboard focus is and which clicks act
// depend on the desktop, not on Qt alone.
#include "KitTesting.h"

#include "platform/FakeInputMonitor.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/NoticeCard.h"
#include "presentation/kit/Sidebar.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

using namespace kittest;

namespace {

class KitOnDesktop : public KitTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        KitTest::SetUp();
    }

    // A window with a text field, shown and active.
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
    menu->toggleList();
    DropdownList* list = DropdownList::current();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(eventually([&] { return list->isVisible() && list->windowHandle() && list->windowHandle()->isExposed(); }));
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeWindow(), window.get()); // the list never takes the focus
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(picks, std::vector<QString>{QStringLiteral("2")});
    EXPECT_TRUE(field->text().isEmpty()); // the list took the keys
}

TEST_F(KitOnDesktop, ButtonsActOnTheFirstClickSidebarEntriesOnlyOnceTheWindowIsActive)
{
    QLineEdit* field = nullptr;
    auto front = activeWindow(field);
    QWidget back;
    back.resize(300, 200);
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

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(buttonRuns, 1);
    QTest::mouseClick(entry, Qt::LeftButton); // brings the window forward only
    EXPECT_EQ(entryRuns, 0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&back));
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_EQ(entryRuns, 1);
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
    QTest::keyClicks(field, QStringLiteral("still typing"));
    EXPECT_EQ(field->text(), QStringLiteral("still typing"));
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
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    Kit::setFullKeyboardAccess(false);
    EXPECT_FALSE(second->hasFocus());
    Kit::setFullKeyboardAccess(true);
}

} // namespace
