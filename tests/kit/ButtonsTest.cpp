#include "KitTesting.h"

#include "presentation/kit/Buttons.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/ViewFactories.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kittest;

namespace {

class ButtonsTest : public KitTest {};

TEST_F(ButtonsTest, SizesAddTheirPaddingToTheTitle)
{
    EXPECT_EQ(OutlineButton::hintFor(60), QSize(82, 28));
    EXPECT_EQ(FilledButton::hintFor(60), QSize(90, 32));
    FilledButton filled(QStringLiteral("Continue"));
    OutlineButton outline(QStringLiteral("Continue"));
    EXPECT_EQ(filled.sizeHint().height(), 32);
    EXPECT_EQ(outline.sizeHint().height(), 28);
    IconChip chip(QStringLiteral("pencil"), QStringLiteral("Edit"));
    EXPECT_EQ(chip.size(), QSize(30, 22));
    EXPECT_DOUBLE_EQ(Kit::capsuleRadius(QRectF(0, 0, 30, 22), 0.75), 10.25);
}

TEST_F(ButtonsTest, FilledButtonFillsWithTheAccentInEveryLookAndFadesWhenDisabled)
{
    for (const Look& look : kLooks) {
        use(look);
        FilledButton b(QStringLiteral("Go"));
        b.resize(90, 32);
        const QImage on = render(&b);
        EXPECT_TRUE(pixelIs(on, {6, 16}, Brand::accent()));
        b.setEnabled(false);
        const QImage off = render(&b);
        EXPECT_TRUE(pixelIs(off, {6, 16}, over(FilledButton::fillFor(false), Qt::white)));
        EXPECT_DOUBLE_EQ(FilledButton::fillFor(false).alphaF(), FilledButton::fillFor(true).alphaF() * 0.4f);
        b.setEnabled(true);
        EXPECT_TRUE(pixelIs(render(&b), {6, 16}, Brand::accent()));
    }
}

TEST_F(ButtonsTest, OutlineButtonIsAPanelWithALineBorder)
{
    for (const Look& look : kLooks) {
        use(look);
        OutlineButton b(QStringLiteral("Later"));
        b.resize(82, 28);
        const QImage image = render(&b);
        EXPECT_TRUE(pixelIs(image, {5, 14}, Brand::panel()));
        EXPECT_TRUE(pixelIs(image, {40, 0}, over(Brand::line(), Qt::white), 40)); // the hairline, half covered
    }
}

TEST_F(ButtonsTest, CursorPointsOnlyWhileEnabledExceptOnIconChips)
{
    FilledButton filled(QStringLiteral("A"));
    OutlineButton outline(QStringLiteral("B"));
    TextButton text(QStringLiteral("C"));
    IconChip chip(QStringLiteral("trash"), QStringLiteral("Delete"));
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{&filled, &outline, &text, &chip}) {
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
        b->setEnabled(false);
        EXPECT_EQ(b->cursor().shape(), b == &chip ? Qt::PointingHandCursor : Qt::ArrowCursor) << b->text().toStdString();
        b->setEnabled(true);
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST_F(ButtonsTest, ClickSpaceAndAccessibilityPressRunTheAction)
{
    int runs = 0;
    QWidget window;
    auto* filled = new FilledButton(QStringLiteral("A"), [&] { ++runs; }, &window);
    auto* outline = new OutlineButton(QStringLiteral("B"), [&] { ++runs; }, &window);
    auto* text = new TextButton(QStringLiteral("C"), [&] { ++runs; }, &window);
    auto* chip = new IconChip(QStringLiteral("play.fill"), QStringLiteral("Try it"), [&] { ++runs; }, QFont::Bold, 10.5, &window);
    outline->move(0, 40);
    text->move(0, 80);
    chip->move(0, 120);
    window.resize(200, 200);
    window.show(); // never activated: the first click still acts
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{filled, outline, text, chip}) {
        b->resize(b->sizeHint());
        runs = 0;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(runs, 1);
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
        EXPECT_EQ(runs, 2);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        ASSERT_TRUE(a && a->actionInterface());
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(eventually([&] { return runs == 3; })); // Qt animates the press first
        EXPECT_EQ(a->text(QAccessible::Name), b == chip ? QStringLiteral("Try it") : b->text());
    }
}

TEST_F(ButtonsTest, TabReachesButtonsOnlyWithFullKeyboardAccess)
{
    FilledButton b(QStringLiteral("A"));
    EXPECT_EQ(b.focusPolicy(), Qt::TabFocus);
    Kit::setFullKeyboardAccess(false);
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
    Kit::setFullKeyboardAccess(true);
    EXPECT_EQ(b.focusPolicy(), Qt::TabFocus);
}

TEST_F(ButtonsTest, IconChipLooks)
{
    struct Case {
        bool active, hovering;
        Brand::Role glyph;
    };
    for (const Case c : {Case{false, false, Brand::Role::mute}, Case{false, true, Brand::Role::ink},
                         Case{true, false, Brand::Role::accentInk}, Case{true, true, Brand::Role::accentInk}})
        EXPECT_EQ(IconChip::glyphColour(c.active, c.hovering), Brand::color(c.glyph));

    IconChip chip(QStringLiteral("trash"), QStringLiteral("Delete"));
    QImage plain = render(&chip);
    EXPECT_TRUE(pixelIs(plain, {5, 11}, Qt::white)); // only stroked
    EXPECT_TRUE(pixelIs(plain, {0, 11}, Brand::mute(), 40));
    chip.setActive(true);
    QImage active = render(&chip);
    EXPECT_TRUE(pixelIs(active, {5, 11}, Brand::accent()));

    // A glyph shows in the middle of a known symbol, none for an unknown one.
    auto glyphPixels = [](const QImage& image, const QColor& background) {
        int n = 0;
        for (int y = 6; y < 16; ++y)
            for (int x = 10; x < 20; ++x)
                n += !near(image.pixelColor(x, y), background, 10);
        return n;
    };
    EXPECT_GT(glyphPixels(plain, Qt::white), 5);
    IconChip unknown(QStringLiteral("no.such.glyph"), QStringLiteral("?"));
    EXPECT_EQ(glyphPixels(render(&unknown), Qt::white), 0);
}

TEST_F(ButtonsTest, SymbolsMapToFreedesktopNames)
{
    EXPECT_EQ(Kit::symbolIconName(QStringLiteral("trash")), QStringLiteral("user-trash-symbolic"));
    EXPECT_FALSE(Kit::symbol(QStringLiteral("pencil")).isNull());
    EXPECT_TRUE(Kit::symbol(QStringLiteral("nothing")).isNull());
    const QImage red = Kit::tintedSymbol(QStringLiteral("play.fill"), 20, Qt::red);
    ASSERT_FALSE(red.isNull());
    EXPECT_EQ(red.pixelColor(10, 10).red(), 255);
    EXPECT_EQ(red.pixelColor(0, 0).alpha(), 0); // only the glyph's own pixels take the colour

    // The day and night glyphs are our own drawings: no icon theme needed.
    for (const char* name : {"sun.max.fill", "moon.fill"}) {
        const QImage glyph = Kit::tintedSymbol(QString::fromLatin1(name), 12, Qt::black);
        ASSERT_FALSE(glyph.isNull()) << name;
        int ink = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                ink += glyph.pixelColor(x, y).alpha() > 128;
        EXPECT_GT(ink, 12) << name;
        EXPECT_LT(ink, 12 * 12 * 3 / 4) << name;
    }
}

TEST(ActivationKeys, ReturnSpaceAndKeypadEnterWithoutCommandModifiers)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool acts;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},          {Qt::Key_Space, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},       {Qt::Key_Space, Qt::ShiftModifier, true},
        {Qt::Key_Return, Qt::ShiftModifier, true},       {Qt::Key_Space, Qt::ControlModifier, false},
        {Qt::Key_Return, Qt::AltModifier, false},        {Qt::Key_Enter, Qt::MetaModifier | Qt::KeypadModifier, false},
        {Qt::Key_A, Qt::NoModifier, false},              {Qt::Key_Tab, Qt::NoModifier, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kit::isActivationKey(c.key, c.mods), c.acts) << c.key << " " << int(c.mods);
}

} // namespace
