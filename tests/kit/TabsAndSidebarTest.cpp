#include "KitTesting.h"

#include "presentation/kit/SegmentTabs.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/ViewFactories.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

#include <cmath>
#include <memory>

using namespace kittest;

namespace {

class TabsAndSidebarTest : public KitTest {
protected:
    void TearDown() override
    {
        Kit::setFullKeyboardAccess(true);
        Kit::setReduceMotion(false);
        KitTest::TearDown();
    }
};

QString value(QWidget* w)
{
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Value);
}

void press(QWidget* w)
{
    QAccessible::queryAccessibleInterface(w)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

TEST_F(TabsAndSidebarTest, SegmentsPickOnPressKeysAndAccessibility)
{
    std::vector<int> picks;
    SegmentTabs tabs({QStringLiteral("Words"), QStringLiteral("Badges"), QStringLiteral("Usage")}, 0,
                     [&](int i) { picks.push_back(i); });
    tabs.resize(304, 40);
    tabs.show();
    tabs.layout()->activate();
    EXPECT_TRUE(picks.empty()); // never during construction
    EXPECT_EQ(SegmentTabs::segmentWidth(304, 3), 96);
    for (auto* s : tabs.segments())
        EXPECT_NEAR(s->width(), 96, 1);
    EXPECT_EQ(tabs.segments()[0]->height(), 32);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&tabs)->role(), QAccessible::PageTabList);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tabs.segments()[1])->role(), QAccessible::RadioButton);
    EXPECT_EQ(value(tabs.segments()[0]), QStringLiteral("1"));
    EXPECT_EQ(value(tabs.segments()[1]), QStringLiteral("0"));

    QTest::mousePress(tabs.segments()[2], Qt::LeftButton);
    EXPECT_TRUE(tabs.segments()[2]->selected());
    EXPECT_FALSE(tabs.segments()[0]->selected());
    EXPECT_EQ(tabs.segments()[2]->label()->role(), Brand::Role::ink);
    EXPECT_EQ(tabs.segments()[2]->label()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(tabs.segments()[0]->label()->role(), Brand::Role::mute);
    QTest::mousePress(tabs.segments()[2], Qt::LeftButton); // again: reported again
    QTest::keyClick(tabs.segments()[1], Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(tabs.segments()[0], Qt::Key_Space, Qt::ControlModifier); // passed on
    press(tabs.segments()[0]);
    EXPECT_EQ(picks, (std::vector<int>{2, 2, 1, 0}));
    EXPECT_EQ(value(tabs.segments()[0]), QStringLiteral("1"));

    const QImage image = render(&tabs);
    EXPECT_TRUE(pixelIs(image, tabs.segments()[0]->geometry().topLeft() + QPoint(20, 3),
                        over(Brand::accentWash(), Brand::panel())));
    EXPECT_TRUE(pixelIs(image, tabs.segments()[1]->geometry().topLeft() + QPoint(20, 3), Brand::panel()));
}

TEST_F(TabsAndSidebarTest, OutOfRangeSelectionAndNoTitles)
{
    SegmentTabs none({QStringLiteral("A"), QStringLiteral("B")}, 5, {});
    for (auto* s : none.segments())
        EXPECT_FALSE(s->selected());
    SegmentTabs negative({QStringLiteral("A")}, -1, {});
    EXPECT_FALSE(negative.segments()[0]->selected());
    SegmentTabs empty({}, 0, {});
    EXPECT_TRUE(empty.segments().empty());
    EXPECT_EQ(empty.sizeHint().height(), 40);
}

TEST_F(TabsAndSidebarTest, FocusFollowsFullKeyboardAccess)
{
    SegmentTabs tabs({QStringLiteral("A")}, 0, {});
    SidebarButton entry(QStringLiteral("General"), {});
    EXPECT_EQ(tabs.segments()[0]->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(entry.focusPolicy(), Qt::TabFocus);
    Kit::setFullKeyboardAccess(false);
    EXPECT_EQ(tabs.segments()[0]->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(entry.focusPolicy(), Qt::NoFocus);
}

TEST_F(TabsAndSidebarTest, SidebarEntryLooksAndActs)
{
    int runs = 0;
    QWidget window;
    auto* entry = new SidebarButton(QStringLiteral("General"), [&] { ++runs; }, &window);
    entry->setGeometry(0, 0, 200, 32);
    window.resize(200, 100);
    EXPECT_FALSE(entry->pill()->isVisibleTo(entry));
    EXPECT_EQ(entry->label()->role(), Brand::Role::mute);
    EXPECT_EQ(value(entry), QString());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(entry)->role(), QAccessible::Button);
    EXPECT_EQ(entry->height(), 32);
    EXPECT_EQ(entry->cursor().shape(), Qt::PointingHandCursor);

    entry->setSelected(true);
    EXPECT_TRUE(entry->pill()->isVisibleTo(entry));
    EXPECT_EQ(entry->pill()->geometry(), QRect(8, 1, 184, 30));
    EXPECT_EQ(entry->label()->x(), 18);
    EXPECT_EQ(entry->label()->role(), Brand::Role::ink);
    EXPECT_EQ(entry->label()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(value(entry), QStringLiteral("selected"));
    const QImage image = render(entry);
    EXPECT_TRUE(pixelIs(image, {100, 3}, over(Brand::accentWash(), Qt::white)));
    EXPECT_TRUE(pixelIs(image, {3, 16}, Qt::white));

    // The click that activates the window does not choose the entry; the next one does.
    window.show();
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_EQ(runs, 0);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    QTest::keyClick(entry, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(entry, Qt::Key_Return, Qt::MetaModifier);
    press(entry);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(SidebarButton::pillRect(QRectF(0, 0, 200, 32)), QRectF(8, 1, 184, 30));
}

// The ring marks where the keyboard is: it follows a click to the chosen
// entry and is not drawn for the focus a window hands out when it opens.
TEST_F(TabsAndSidebarTest, TheFocusRingFollowsTheChosenEntry)
{
    QWidget window;
    auto* first = new SidebarButton(QStringLiteral("Account"), [] {}, &window);
    auto* second = new SidebarButton(QStringLiteral("General"), [] {}, &window);
    first->setGeometry(0, 0, 200, 32);
    second->setGeometry(0, 40, 200, 32);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto ringed = [](SidebarButton* entry) {
        // The ring's stroke lies on the pill's left edge.
        return pixelIs(render(entry), {8, 16}, Brand::accent(), 60);
    };
    first->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_FALSE(ringed(first)) << "no ring for the focus the window handed out";
    second->setFocus(Qt::OtherFocusReason);
    first->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringed(first)) << "the keyboard put it there";
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(second->hasFocus()) << "focus follows the click";
    EXPECT_FALSE(ringed(first));
    EXPECT_FALSE(ringed(second));
}

TEST_F(TabsAndSidebarTest, ChevronTurnsOverAndTakesTheAccentWhenOpen)
{
    ChevronGlyph chevron;
    EXPECT_EQ(chevron.size(), QSize(12, 12));
    EXPECT_EQ(chevron.tint(), Brand::mute());
    chevron.setOpen(true, false);
    EXPECT_TRUE(chevron.open());
    EXPECT_DOUBLE_EQ(chevron.angle(), M_PI);
    EXPECT_FALSE(chevron.turning());
    EXPECT_EQ(chevron.tint(), Brand::accent());
    chevron.setOpen(true, true); // unchanged: nothing happens
    EXPECT_FALSE(chevron.turning());
    chevron.setOpen(false, true);
    EXPECT_TRUE(chevron.turning());
    EXPECT_EQ(chevron.tint(), Brand::mute());
    EXPECT_TRUE(eventually([&] { return chevron.angle() == 0.0 && !chevron.turning(); }));
    Kit::setReduceMotion(true);
    chevron.setOpen(true, true);
    EXPECT_FALSE(chevron.turning());
    EXPECT_DOUBLE_EQ(chevron.angle(), M_PI);

    // Closed, the V points down: its point is low in the glyph.
    ChevronGlyph closed;
    const QImage down = render(&closed);
    int lowest = -1;
    for (int y = 0; y < 12; ++y)
        if (!near(down.pixelColor(6, y), Qt::white, 30))
            lowest = y;
    EXPECT_GE(lowest, 7);
}

TEST_F(TabsAndSidebarTest, ProgressLineBarAndGlow)
{
    struct Case {
        qreal fraction;
        qreal width;
    };
    for (const Case c : {Case{1.7, 300}, Case{-0.2, 0}, Case{0.01, 6}, Case{0.5, 150}, Case{0, 0}})
        EXPECT_DOUBLE_EQ(ProgressLine::barWidth(ProgressLine(c.fraction).fraction(), 300, 6), c.width) << c.fraction;
    EXPECT_EQ(ProgressLine(std::nan("")).fraction(), 0);

    ProgressLine half(0.5);
    half.resize(300, 6);
    const QImage image = render(&half);
    EXPECT_TRUE(pixelIs(image, {75, 3}, Brand::accent()));
    EXPECT_TRUE(pixelIs(image, {225, 3}, Brand::line()));

    GlowView glow;
    glow.resize(400, 200);
    const QImage g = render(&glow, Qt::black);
    const QColor strong = g.pixelColor(120, 0);
    const QColor weak = g.pixelColor(399, 199);
    EXPECT_GT(strong.green(), weak.green());
    EXPECT_TRUE(pixelIs(g, {399, 199}, Qt::black, 8)); // beyond the glow's reach
}

} // namespace
