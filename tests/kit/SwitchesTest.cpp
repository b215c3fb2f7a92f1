#include "KitTesting.h"

#include "presentation/kit/FakeDialogs.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <cmath>
#include <memory>

using namespace kittest;

namespace {

class SwitchesTest : public AlertsTest {};

QString accessibleValue(QWidget* w)
{
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Value);
}

TEST_F(SwitchesTest, SwitchTogglesOnPressKeysAndAccessibilityAndReportsEachToggle)
{
    std::vector<bool> reports;
    BrandSwitch sw(false, [&](bool on) { reports.push_back(on); });
    EXPECT_EQ(sw.size(), QSize(38, 22));
    EXPECT_EQ(accessibleValue(&sw), QStringLiteral("Off"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&sw)->role(), QAccessible::CheckBox);

    QTest::mousePress(&sw, Qt::LeftButton); // on the press, not the release
    EXPECT_TRUE(sw.isOn());
    QTest::mouseRelease(&sw, Qt::LeftButton);
    EXPECT_EQ(accessibleValue(&sw), QStringLiteral("On"));

    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        bool toggles;
    };
    for (const Key k : {Key{Qt::Key_Space, Qt::NoModifier, true}, Key{Qt::Key_Return, Qt::NoModifier, true},
                        Key{Qt::Key_Enter, Qt::KeypadModifier, true}, Key{Qt::Key_Space, Qt::ShiftModifier, true},
                        Key{Qt::Key_Space, Qt::MetaModifier, false}, Key{Qt::Key_Space, Qt::ControlModifier, false},
                        Key{Qt::Key_Return, Qt::AltModifier, false}, Key{Qt::Key_X, Qt::NoModifier, false}}) {
        const bool before = sw.isOn();
        QTest::keyClick(&sw, Qt::Key(k.key), k.mods);
        EXPECT_EQ(sw.isOn() != before, k.toggles) << k.key << " " << int(k.mods);
    }
    QAccessible::queryAccessibleInterface(&sw)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports.back(), sw.isOn());
    EXPECT_EQ(accessibleValue(&sw), sw.isOn() ? QStringLiteral("On") : QStringLiteral("Off"));

    // Set from code: nothing reported, the old value stays until describe().
    const QString before = accessibleValue(&sw);
    sw.setOn(!sw.isOn());
    EXPECT_EQ(reports.size(), 6u);
    EXPECT_EQ(accessibleValue(&sw), before);
    sw.describe();
    EXPECT_NE(accessibleValue(&sw), before);
}

TEST_F(SwitchesTest, SwitchDrawsAFilledTrackWhenOnAndAnOutlineWhenOff)
{
    EXPECT_EQ(BrandSwitch::knobRect(false), QRectF(3.5, 3.5, 15, 15));
    EXPECT_EQ(BrandSwitch::knobRect(true), QRectF(19.5, 3.5, 15, 15));
    for (const Look& look : kLooks) {
        use(look);
        BrandSwitch sw(true, {});
        QImage on = render(&sw);
        EXPECT_TRUE(pixelIs(on, {6, 11}, Brand::accent()));      // track, left of the knob
        EXPECT_TRUE(pixelIs(on, {27, 11}, Brand::accentInk()));  // knob centre
        sw.setOn(false);
        QImage off = render(&sw);
        EXPECT_TRUE(pixelIs(off, {30, 11}, Qt::white));          // the inside stays clear
        EXPECT_TRUE(pixelIs(off, {11, 11}, Brand::ink()));       // knob on the left
    }
}

TEST_F(SwitchesTest, RecommendedRowAsksBeforeTurningOff)
{
    std::vector<bool> reports;
    QWidget window;
    auto* row = new SwitchRow(QStringLiteral("Show the bird"), QStringLiteral("Help."), true,
                              QStringLiteral("The bird shows that Pellix listens."), false,
                              [&](bool on) { reports.push_back(on); }, &window);
    window.show();
    ASSERT_NE(row->badge(), nullptr);
    BrandSwitch* sw = row->toggle();

    QTest::mousePress(sw, Qt::LeftButton);
    EXPECT_FALSE(sw->isOn()); // off while the question is open
    ASSERT_TRUE(alerts.open());
    EXPECT_EQ(alerts.asked.back().question.message, QStringLiteral("Turn off show the bird?"));
    alerts.answer(0); // Keep On
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(accessibleValue(sw), QStringLiteral("On"));
    EXPECT_TRUE(reports.empty());

    QTest::mousePress(sw, Qt::LeftButton);
    alerts.answer(1); // Turn Off
    EXPECT_EQ(reports, std::vector<bool>{false});
    QTest::mousePress(sw, Qt::LeftButton); // on again: no question
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));
    EXPECT_FALSE(alerts.open());
}

TEST_F(SwitchesTest, BadgeOnlyAndPlainRowsReportAtOnce)
{
    std::vector<bool> reports;
    SwitchRow badgeOnly(QStringLiteral("Sounds"), QStringLiteral("Help."), true, std::nullopt, true,
                        [&](bool on) { reports.push_back(on); });
    SwitchRow plain(QStringLiteral("Sounds"), std::nullopt, true, std::nullopt, false,
                    [&](bool on) { reports.push_back(on); });
    EXPECT_NE(badgeOnly.badge(), nullptr);
    EXPECT_EQ(plain.badge(), nullptr);
    QTest::mousePress(badgeOnly.toggle(), Qt::LeftButton);
    QTest::mousePress(badgeOnly.toggle(), Qt::LeftButton);
    QTest::mousePress(plain.toggle(), Qt::LeftButton);
    EXPECT_EQ(reports, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(alerts.asked.empty());
}

TEST_F(SwitchesTest, ScrollerDrawsOnlyACapsuleKnob)
{
    EXPECT_EQ(BrandScroller::knobShape(QRectF(0, 10, 11, 40), Qt::Vertical), QRectF(3.5, 12, 4, 36));
    EXPECT_EQ(BrandScroller::knobShape(QRectF(10, 0, 40, 11), Qt::Horizontal), QRectF(12, 3.5, 36, 4));
    EXPECT_FALSE(BrandScroller::knobShape(QRectF(0, 0, 11, 4), Qt::Vertical)); // 4 long: nothing left
    EXPECT_NEAR(BrandScroller::knobColour().alphaF(), 0.38, 0.01);

    QScrollArea area;
    auto* scroller = new BrandScroller;
    area.setVerticalScrollBar(scroller);
    auto* content = new QWidget;
    content->setFixedSize(100, 1000);
    area.setWidget(content);
    area.resize(120, 200);
    area.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(scroller->sizeHint().width(), 11);
    const QImage image = render(scroller);
    EXPECT_TRUE(pixelIs(image, {5, 10}, over(BrandScroller::knobColour(), Qt::white), 6)); // knob near the top
    EXPECT_TRUE(pixelIs(image, {5, image.height() - 10}, Qt::white)); // no track
    EXPECT_TRUE(pixelIs(image, {1, 10}, Qt::white));                  // inset across
}

TEST(PaddedCellGeometry, InsetsAndCentresTheText)
{
    struct Case {
        qreal leading;
        QRectF rect;
        qreal textHeight;
        QRectF want;
    };
    const Case cases[] = {
        {0, {0, 0, 200, 32}, 17, {9, 8, 182, 17}},    // (32 − 17) / 2 = 7.5 rounds to 8
        {50, {0, 0, 200, 32}, 17, {59, 8, 132, 17}},  // after a prefix
        {0, {0, 0, 200, 32}, 0, {9, 0, 182, 32}},     // no text height: full height
        {0, {0, 0, 200, 32}, 40, {9, 0, 182, 32}},    // taller than the field
        {50, {0, 0, 69, 32}, 17, {0, 0, 69, 32}},     // not wider than leading + 19: unchanged
        {50, {0, 0, 70, 32}, 17, {59, 8, 2, 17}},
        {0, {0, 0, 200, 0}, 17, {0, 0, 200, 0}},
        {0, {0, 0, std::nan(""), 32}, 17, {0, 0, std::nan(""), 32}},
    };
    for (const Case& c : cases) {
        const QRectF got = PaddedCell{c.leading}.adjust(c.rect, c.textHeight);
        if (std::isnan(c.rect.width()))
            EXPECT_TRUE(std::isnan(got.width()));
        else
            EXPECT_EQ(got, c.want) << c.leading << " " << c.rect.width();
    }
}

TEST_F(SwitchesTest, PaddedFieldShowsEditingInItsBorderAndStartsTextAfterItsPrefix)
{
    QWidget window;
    auto* field = new PaddedField(QStringLiteral("phrase"), &window);
    auto* other = new QLineEdit(&window);
    field->setGeometry(0, 0, 240, 32);
    other->setGeometry(0, 40, 240, 24);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    EXPECT_EQ(field->height(), 32);
    EXPECT_EQ(field->textMargins().left(), 9);
    EXPECT_EQ(field->borderColour(), Brand::line());

    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(field->editing());
    EXPECT_TRUE(pixelIs(render(field), {120, 0}, Brand::accent(), 60));
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_FALSE(field->editing());
    EXPECT_EQ(field->borderColour(), Brand::line());

    field->setPrefix(QStringLiteral("Pellix,"));
    const int leading = field->prefix()->sizeHint().width() + 4;
    EXPECT_EQ(field->cell().leading, leading);
    EXPECT_EQ(field->textMargins().left(), 9 + leading);
    EXPECT_EQ(field->prefix()->x(), 11);
    field->resize(leading + 19, 32); // too narrow for the inset: the full bounds
    EXPECT_EQ(field->textMargins().left(), 0);
}

} // namespace
