#include "KitTesting.h"

#include "presentation/kit/Boxes.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/ViewFactories.h"

#include <QPainter>

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace kittest;

namespace {

class BoxesTest : public KitTest {};

QWidget* sized(int w, int h)
{
    auto* v = new QWidget;
    v->setFixedSize(w, h);
    return v;
}

TEST(FlowLayout, WrapsAtTheWidth)
{
    const std::vector<QSize> three(3, QSize(40, 26));
    struct Case {
        int width;
        std::vector<QRect> frames;
        int height;
    };
    const Case cases[] = {
        {134, {{0, 0, 40, 26}, {47, 0, 40, 26}, {94, 0, 40, 26}}, 26},  // fits exactly
        {133, {{0, 0, 40, 26}, {47, 0, 40, 26}, {0, 33, 40, 26}}, 59},  // third wraps
        {10, {{0, 0, 40, 26}, {0, 33, 40, 26}, {0, 66, 40, 26}}, 92},   // every item alone, sticking out
    };
    for (const Case& c : cases) {
        const auto f = FlowView::flow(three, c.width);
        EXPECT_EQ(f.frames, c.frames) << c.width;
        EXPECT_EQ(f.height, c.height) << c.width;
    }
    EXPECT_EQ(FlowView::flow({}, 100).height, 0);
    // Items are top-aligned within a row; a wide item stands alone and the next starts a new row.
    const auto mixed = FlowView::flow({{200, 20}, {30, 10}, {30, 26}}, 100);
    EXPECT_EQ(mixed.frames[0], QRect(0, 0, 200, 20));
    EXPECT_EQ(mixed.frames[1], QRect(0, 27, 30, 10));
    EXPECT_EQ(mixed.frames[2], QRect(37, 27, 30, 26));
    EXPECT_EQ(mixed.height, 53);
}

TEST_F(BoxesTest, FlowViewLaysOutItsChipsAndFollowsTheirHeight)
{
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* flow = new FlowView;
    box->addWidget(flow);
    EXPECT_EQ(flow->heightForWidth(300), 0);
    auto* chip = new Chip(QStringLiteral("Pellix"), {});
    flow->addView(chip);
    EXPECT_EQ(flow->heightForWidth(300), 26);
    for (int i = 0; i < 6; ++i)
        flow->addView(new Chip(QStringLiteral("vocabulary"), {}));
    window.resize(200, 400);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_GT(flow->heightForWidth(flow->width()), 26);
    EXPECT_EQ(chip->pos(), QPoint(0, 0));
}

TEST_F(BoxesTest, ChipIsAWordInACapsuleWithARemoveMark)
{
    int removed = 0;
    Chip chip(QStringLiteral("Kubernetes"), [&] { ++removed; });
    chip.resize(chip.sizeHint());
    EXPECT_EQ(chip.height(), 26);
    BrandLabel probe(QStringLiteral("Kubernetes"), Brand::Role::ink, Kit::systemFont(12.5, QFont::Medium),
                     BrandLabel::Lines::one);
    EXPECT_EQ(chip.sizeHint().width(), probe.sizeHint().width() + 34);
    EXPECT_EQ(chip.removeMark()->accessibleName(), QStringLiteral("Remove Kubernetes"));
    QTest::mouseClick(chip.removeMark(), Qt::LeftButton);
    EXPECT_EQ(removed, 1);
    const QImage image = render(&chip);
    EXPECT_TRUE(pixelIs(image, {chip.width() / 2, 2}, over(Brand::accentWash(), Qt::white)));
}

TEST_F(BoxesTest, CardsStackTheirRows)
{
    Card list(Card::Style::list);
    list.add(sized(100, 20))->add(sized(100, 20));
    EXPECT_EQ(list.heightForWidth(300), 41); // one hairline between the rows
    Card padded(Card::Style::padded, 12);
    auto* a = sized(100, 20);
    a->setMaximumWidth(QWIDGETSIZE_MAX);
    a->setMinimumWidth(0);
    padded.add(a)->add(sized(100, 30));
    EXPECT_EQ(padded.heightForWidth(300), 92); // 15 + 20 + 12 + 30 + 15
    padded.resize(300, 92);
    padded.show();
    padded.layout()->activate();
    padded.stack()->stack()->activate();
    EXPECT_EQ(a->geometry(), QRect(15, 15, 270, 20));
}

TEST_F(BoxesTest, ListCardShowsTheLineBetweenRowsOnly)
{
    struct PanelRow : QWidget {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Brand::panel()); }
    };
    Card card(Card::Style::list);
    auto* first = new PanelRow;
    auto* second = new PanelRow;
    first->setFixedHeight(30);
    second->setFixedHeight(30);
    card.add(first)->add(second);
    card.resize(200, 61);
    card.show();
    card.stack()->stack()->activate();
    const QImage image = render(&card);
    EXPECT_TRUE(pixelIs(image, {100, 15}, Brand::panel()));
    EXPECT_TRUE(pixelIs(image, {100, 30}, Brand::line()));
    EXPECT_TRUE(pixelIs(image, {100, 45}, Brand::panel()));
    EXPECT_TRUE(pixelIs(image, {0, 0}, Brand::bg())); // outside the rounded corner
}

TEST_F(BoxesTest, SideBySideGivesTheLeftViewWhatTheRightLeaves)
{
    auto* left = new QWidget;
    auto* right = sized(24, 14);
    SideBySide row(left, right, QMargins(), 8);
    row.resize(300, 40);
    row.show();
    row.layout()->activate();
    EXPECT_EQ(left->width(), 300 - 32);
    EXPECT_EQ(right->geometry().right(), 299);
    EXPECT_EQ(right->geometry().center().y(), 19); // centred

    auto* l2 = sized(50, 20);
    l2->setMaximumWidth(QWIDGETSIZE_MAX);
    auto* r2 = sized(24, 20);
    SideBySide inset(l2, r2, QMargins(16, 13, 16, 14), 16);
    inset.resize(300, 60);
    inset.show();
    inset.layout()->activate();
    // Centred inside the insets: half a point above the row's own centre.
    EXPECT_EQ(l2->y(), 13 + (60 - 13 - 14 - 20) / 2);
    EXPECT_EQ(r2->geometry().right(), 300 - 16 - 1);
    EXPECT_EQ(inset.sizeHint().height(), 13 + 20 + 14);
}

TEST_F(BoxesTest, BadgeIsAnAccentCapsule)
{
    Badge badge(QStringLiteral("Recommended"));
    badge.resize(badge.sizeHint());
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("Recommended"));
    EXPECT_EQ(badge.label()->role(), Brand::Role::accent);
    EXPECT_EQ(Badge::radiusFor(20), 10);
    const QImage image = render(&badge);
    EXPECT_TRUE(pixelIs(image, {badge.width() / 2, 1}, over(Brand::accentWash(), Qt::white)));
    EXPECT_TRUE(pixelIs(image, {0, 0}, Qt::white));

    BorderedBox box;
    box.resize(60, 30);
    const QImage b = render(&box);
    EXPECT_TRUE(pixelIs(b, {30, 15}, Brand::panel()));
}

} // namespace
