#include "KitTesting.h"

#include "presentation/kit/MenuButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace kittest;

namespace {

class MenuButtonTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        field = new QLineEdit(window.get());
        field->setGeometry(10, 200, 100, 24);
    }
    void TearDown() override
    {
        if (DropdownList::current())
            DropdownList::current()->dismiss();
        window.reset();
        KitTest::TearDown();
    }

    MenuButton* make(const QString& selected, std::optional<QString> placeholder = std::nullopt)
    {
        auto* b = new MenuButton({{QStringLiteral("Quick"), QStringLiteral("quick")},
                                  {QStringLiteral("Clear"), QStringLiteral("clear")},
                                  {QStringLiteral("Sharp"), QStringLiteral("sharp")}},
                                 selected, 180, placeholder, [this](const QString& v) { picks.push_back(v); },
                                 window.get());
        b->move(10, 10);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return b;
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    std::vector<QString> picks;
};

TEST_F(MenuButtonTest, ShowsTheChosenLabelThePlaceholderOrTheRawValue)
{
    struct Case {
        const char* selected;
        std::optional<QString> placeholder;
        const char* shown;
        Brand::Role role;
    };
    const Case cases[] = {
        {"clear", std::nullopt, "Clear", Brand::Role::ink},
        {"turbo", QStringLiteral("Choose…"), "Choose…", Brand::Role::mute},
        {"turbo", std::nullopt, "turbo", Brand::Role::ink},
    };
    for (const Case& c : cases) {
        MenuButton* b = make(QString::fromUtf8(c.selected), c.placeholder);
        EXPECT_EQ(b->shownText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(b->shownRole(), c.role);
        EXPECT_EQ(b->size(), QSize(180, 32));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Value), QString::fromUtf8(c.shown));
        delete b;
    }
}

TEST_F(MenuButtonTest, OpensBelowWithTheChosenRowAndPicksWithTheKeyboard)
{
    MenuButton* b = make(QStringLiteral("clear"));
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Down);
    DropdownList* list = DropdownList::current();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->owner(), b);
    EXPECT_EQ(list->size(), QSize(180, DropdownList::heightFor(3)));
    EXPECT_EQ(list->highlighted(), 1);
    EXPECT_EQ(list->x(), b->mapToGlobal(QPoint(0, 0)).x()); // right edges line up at equal widths
    EXPECT_EQ(list->y(), b->mapToGlobal(QPoint(0, 32)).y() + 4);

    QTest::keyClick(b, Qt::Key_Down); // the list steers, the button keeps the focus
    EXPECT_EQ(list->highlighted(), 2);
    QTest::keyClick(b, Qt::Key_Down);
    EXPECT_EQ(list->highlighted(), 0); // wraps
    QTest::keyClick(b, Qt::Key_Up);
    EXPECT_EQ(list->highlighted(), 2);
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(DropdownList::current(), nullptr);
    EXPECT_EQ(picks, std::vector<QString>{QStringLiteral("sharp")});
    EXPECT_EQ(b->current(), QStringLiteral("sharp"));
    EXPECT_EQ(b->shownText(), QStringLiteral("Sharp"));

    // Picking the chosen option again reports it again.
    QTest::keyClick(b, Qt::Key_Space);
    QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks.back(), QStringLiteral("sharp"));
}

TEST_F(MenuButtonTest, UnmatchedValueHighlightsNothingUntilAnArrow)
{
    MenuButton* b = make(QStringLiteral("turbo"), QStringLiteral("Pick one"));
    b->setFocus();
    b->toggleList();
    DropdownList* list = DropdownList::current();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->highlighted());
    QTest::keyClick(b, Qt::Key_Up);
    EXPECT_EQ(list->highlighted(), 2);
    b->toggleList();
    b->toggleList();
    list = DropdownList::current();
    QTest::keyClick(b, Qt::Key_Down);
    EXPECT_EQ(list->highlighted(), 0);
    b->toggleList();
    b->toggleList();
    QTest::keyClick(b, Qt::Key_Return); // nothing highlighted: only closes
    EXPECT_EQ(DropdownList::current(), nullptr);
    EXPECT_TRUE(picks.empty());
}

TEST_F(MenuButtonTest, ClosingKeysAndClicks)
{
    MenuButton* b = make(QStringLiteral("quick"));
    b->setFocus();
    b->toggleList();
    QTest::keyClick(b, Qt::Key_Escape);
    EXPECT_EQ(DropdownList::current(), nullptr);

    // Any other key closes and still reaches the focused control.
    field->setFocus();
    b->toggleList();
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(DropdownList::current(), nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("a"));

    // A click on the button while its list is open only closes it.
    b->toggleList();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(DropdownList::current(), nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_NE(DropdownList::current(), nullptr);
    // A click elsewhere in the window closes it and goes on.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(DropdownList::current(), nullptr);

    // Moving the parent window closes it.
    b->toggleList();
    window->move(window->pos() + QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(DropdownList::current(), nullptr);
}

TEST_F(MenuButtonTest, RowsPickOnReleaseAndByAccessibility)
{
    MenuButton* b = make(QStringLiteral("quick"));
    b->toggleList();
    DropdownList* list = DropdownList::current();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->row(0)->geometry(), QRect(5, 5, 170, 30));
    EXPECT_EQ(list->row(2)->geometry(), QRect(5, 65, 170, 30));
    QTest::mousePress(list->row(1), Qt::LeftButton);
    EXPECT_NE(DropdownList::current(), nullptr); // not on the press
    QTest::mouseRelease(list->row(1), Qt::LeftButton);
    EXPECT_EQ(picks, std::vector<QString>{QStringLiteral("clear")});

    b->toggleList();
    list = DropdownList::current();
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(list->row(2));
    EXPECT_EQ(row->role(), QAccessible::MenuItem);
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picks.back(), QStringLiteral("sharp"));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(b);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(b->listOpen());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(b->listOpen());
}

TEST_F(MenuButtonTest, EmptyListAndAnchorWithoutWindow)
{
    make(QStringLiteral("x"));
    QWidget* anchor = new QWidget(window.get());
    DropdownList* empty = DropdownList::show(anchor, {}, std::nullopt, 120, [](int) {});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->height(), 10);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_FALSE(empty->highlighted());

    QWidget loose;
    EXPECT_EQ(DropdownList::show(&loose, {QStringLiteral("a")}, 0, 100, [](int) {}), nullptr);
    EXPECT_EQ(DropdownList::current(), nullptr); // the open one was closed anyway
}

TEST(DropdownPlacement, OpensUpwardWhenThereIsNoRoomBelow)
{
    const QRectF visible(0, 40, 1280, 760); // y up: a panel of 40 at the bottom
    // Anchor 180 wide at y 500 (its bottom edge), list 200 by 100.
    EXPECT_EQ(DropdownList::place({100, 500, 180, 32}, {200, 100}, visible), QPointF(80, 396));
    // Near the bottom: the list would pass y 40, so it opens above (4 over the anchor's top).
    EXPECT_EQ(DropdownList::place({100, 100, 180, 32}, {200, 100}, visible), QPointF(80, 136));
    // Exactly fitting stays below.
    EXPECT_EQ(DropdownList::place({100, 144, 180, 32}, {200, 100}, visible), QPointF(80, 40));
    // No screen known: always below.
    EXPECT_EQ(DropdownList::place({100, 10, 180, 32}, {200, 100}, std::nullopt), QPointF(80, -94));
}

} // namespace
