// A scroll area as an accessibility client reads it: the children it has at
// the moment it is asked, and no child for an index past them, also when the
// client counted them before a scroll bar went away.
#include "KitTesting.h"

#include "presentation/kit/Kit.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

TEST(ScrollAreaAccessible, AnIndexCountedBeforeTheScrollBarHidGivesNoChild)
{
    Kit::installAccessibility();
    QScrollArea area;
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setFixedSize(150, 900);
    area.setWidget(page);
    area.resize(200, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area.verticalScrollBar()->isVisible(); }));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
    ASSERT_TRUE(iface);
    ASSERT_EQ(iface->childCount(), 2); // the viewport and the scroll bar's container
    const int counted = iface->childCount();
    ASSERT_TRUE(iface->child(1));
    EXPECT_EQ(iface->child(1)->object(), area.verticalScrollBar()->parentWidget());

    // The page grows shorter: the scroll bar hides, the client asks for what it counted.
    page->setFixedSize(150, 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area.verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(iface->childCount(), 1);
    for (int index = 1; index <= counted + 2; ++index)
        EXPECT_EQ(iface->child(index), nullptr) << index;
    EXPECT_EQ(iface->child(-1), nullptr);
    ASSERT_TRUE(iface->child(0));
    EXPECT_EQ(iface->child(0)->object(), area.viewport());
    EXPECT_EQ(iface->indexOfChild(iface->child(0)), 0);
    EXPECT_EQ(iface->child(0)->parent(), iface);
}

} // namespace
