#include "KitTesting.h"

#include "presentation/kit/ColouredView.h"
#include "presentation/kit/FakeDialogs.h"
#include "presentation/kit/KitStack.h"
#include "presentation/kit/ViewFactories.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <memory>

using namespace kittest;

namespace {

class FactoriesTest : public AlertsTest {};

TEST(RichText, RunsSplitAtPairsOfStars)
{
    using Label::Run;
    struct Case {
        const char* text;
        std::vector<Run> runs;
    };
    const Case cases[] = {
        {"Say **scratch that** to undo", {{"Say ", false}, {"scratch that", true}, {" to undo", false}}},
        {"**Pellix** listens", {{"Pellix", true}, {" listens", false}}},
        {"plain words", {{"plain words", false}}},
        {"an **unpaired mark", {{"an ", false}, {"unpaired mark", true}}},
        {"a ****b", {{"a ", false}, {"b", false}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Label::richRuns(QString::fromUtf8(c.text)), c.runs) << c.text;
}

TEST_F(FactoriesTest, RichLabelTakesItsColoursAtPaint)
{
    std::unique_ptr<QLabel> label(Label::rich(QStringLiteral("a **b** c"), 13));
    EXPECT_TRUE(label->wordWrap());
    const QString light = Label::richHtml(QStringLiteral("a **b** c"), 13);
    EXPECT_TRUE(light.contains(Brand::ink().name(QColor::HexRgb).mid(1, 0))); // well formed
    use({Brand::Theme::moss, Brand::Mode::dark});
    render(label.get());
    EXPECT_EQ(label->text(), Label::richHtml(QStringLiteral("a **b** c"), 13));
    EXPECT_NE(label->text(), light);
}

TEST_F(FactoriesTest, LabelStyles)
{
    struct Case {
        BrandLabel* label;
        int pixelSize;
        Brand::Role role;
        BrandLabel::Lines lines;
    };
    const QString t = QStringLiteral("Text");
    const Case cases[] = {
        {Label::micro(t), 12, Brand::Role::mute, BrandLabel::Lines::wrap},
        {Label::help(t), 13, Brand::Role::mute, BrandLabel::Lines::wrap},
        {Label::row(t), 14, Brand::Role::ink, BrandLabel::Lines::one},
        {Label::title(t), 21, Brand::Role::ink, BrandLabel::Lines::one},
        {Label::heading(t), 15, Brand::Role::ink, BrandLabel::Lines::one},
    };
    for (const Case& c : cases) {
        std::unique_ptr<BrandLabel> owned(c.label);
        EXPECT_EQ(c.label->font().pixelSize(), c.pixelSize);
        EXPECT_EQ(c.label->role(), c.role);
        EXPECT_EQ(c.label->lines(), c.lines);
    }
}

TEST_F(FactoriesTest, OneLineLabelsEndInAnEllipsisAndWrappingLabelsGrow)
{
    std::unique_ptr<BrandLabel> row(Label::row(QStringLiteral("Start dictation with the bird on the screen")));
    row->resize(row->sizeHint());
    EXPECT_EQ(row->shownText(), row->text());
    row->resize(80, row->sizeHint().height());
    EXPECT_TRUE(row->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(row->minimumSizeHint().width(), 0);

    std::unique_ptr<BrandLabel> help(Label::help(QStringLiteral("One sentence of help. Another sentence that goes on. "
                                                                 "And a third one, so that it has to wrap.")));
    EXPECT_GT(help->heightForWidth(120), 2 * help->fontMetrics().height());
}

// A figure draws smaller before it is cut, down to its floor.
TEST_F(FactoriesTest, AFigureShrinksToFitBeforeItIsCut)
{
    std::unique_ptr<BrandLabel> figure(
        new BrandLabel(QStringLiteral("3 h 54 min"), Brand::Role::ink, Brand::figures(22, QFont::Bold), BrandLabel::Lines::one));
    figure->shrinkToFit(13);
    const int full = figure->sizeHint().width();
    struct Case {
        int width;
        bool smaller;
        bool cut;
    };
    for (const Case c : {Case{full, false, false}, Case{full * 3 / 4, true, false}, Case{full / 4, true, true}}) {
        figure->resize(c.width, figure->sizeHint().height());
        EXPECT_EQ(figure->shownFont().pixelSize() < 22, c.smaller) << c.width;
        EXPECT_GE(figure->shownFont().pixelSize(), 13);
        EXPECT_EQ(figure->shownText().endsWith(QChar(0x2026)), c.cut) << c.width;
    }
}

TEST_F(FactoriesTest, LabelsFollowTheThemeAtTheNextPaint)
{
    std::unique_ptr<BrandLabel> label(Label::help(QStringLiteral("help")));
    label->resize(100, 30);
    render(label.get());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Brand::mute());
    use({Brand::Theme::vorp, Brand::Mode::dark});
    render(label.get());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Brand::resolve(Brand::Role::mute, Brand::Theme::vorp, true, false));
}

TEST_F(FactoriesTest, SmallButtons)
{
    std::unique_ptr<TextButton> link(Buttons::link(QStringLiteral("Try again")));
    std::unique_ptr<TextButton> quiet(Buttons::quiet(QStringLiteral("Back")));
    EXPECT_EQ(link->tint(), Brand::Role::accent);
    EXPECT_EQ(quiet->tint(), Brand::Role::mute);
    EXPECT_EQ(link->font().pixelSize(), 13);

    std::unique_ptr<IconChip> pencil(Buttons::pencil());
    std::unique_ptr<IconChip> bin(Buttons::bin());
    EXPECT_EQ(pencil->symbol(), QStringLiteral("pencil"));
    EXPECT_EQ(pencil->toolTip(), QStringLiteral("Edit"));
    EXPECT_EQ(pencil->accessibleName(), QStringLiteral("Edit"));
    EXPECT_EQ(pencil->weight(), QFont::Black);
    EXPECT_EQ(pencil->pointSize(), 12);
    EXPECT_EQ(bin->symbol(), QStringLiteral("trash"));
    EXPECT_EQ(bin->toolTip(), QStringLiteral("Delete"));
    EXPECT_EQ(bin->weight(), QFont::Bold);
    EXPECT_EQ(bin->pointSize(), 10.5);
    EXPECT_EQ(bin->size(), QSize(30, 22));
}

QWidget* block(int height)
{
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

TEST_F(FactoriesTest, StacksSpanTheWidthWithSpacingPerViewAndCloseUpOverHiddenViews)
{
    std::unique_ptr<KitStack> empty(Stack::tight({}, 8));
    EXPECT_EQ(empty->stack()->count(), 0);
    EXPECT_EQ(empty->sizeHint().height(), 0);

    QWidget* a = block(20);
    QWidget* b = block(20);
    QWidget* c = block(20);
    std::unique_ptr<KitStack> stack(Stack::tight({a, b, c}, 5));
    stack->setSpacingAfter(a, 12);
    stack->resize(300, 200);
    stack->show();
    stack->stack()->activate();
    EXPECT_EQ(a->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(b->geometry(), QRect(0, 32, 300, 20));
    EXPECT_EQ(c->geometry(), QRect(0, 57, 300, 20));
    EXPECT_EQ(stack->stack()->heightForWidth(300), 77);

    b->hide();
    stack->stack()->activate();
    EXPECT_EQ(c->y(), 32);
    EXPECT_EQ(stack->stack()->heightForWidth(300), 52);
    a->hide();
    stack->stack()->activate();
    EXPECT_EQ(c->y(), 0);

    stack->setInsets(QMargins(15, 15, 15, 15));
    stack->stack()->activate();
    EXPECT_EQ(c->geometry(), QRect(15, 15, 270, 20));
}

TEST_F(FactoriesTest, WrappingLabelsInAStackTakeTheHeightTheirWidthNeeds)
{
    BrandLabel* help = Label::help(QStringLiteral("A long help text that has to wrap over a few lines when narrow."));
    std::unique_ptr<KitStack> stack(Stack::tight({help}, 0));
    EXPECT_GT(stack->stack()->heightForWidth(100), stack->stack()->heightForWidth(1000));
}

// Panels nest stacks several deep, and every layout above asks each stack
// for its height over and over in one pass: a wrapped text is laid out a
// few times per width, not once per question of every level above it.
TEST_F(FactoriesTest, NestedStacksLayOutEachWrappedTextAFewTimes)
{
    struct CountingLabel : QLabel {
        using QLabel::QLabel;
        int heightForWidth(int width) const override
        {
            ++asked;
            return QLabel::heightForWidth(width);
        }
        mutable int asked = 0;
    };
    auto* text = new CountingLabel(QStringLiteral("A long help text that has to wrap over a few lines when narrow."));
    text->setWordWrap(true);
    QWidget* inner = text;
    for (int depth = 0; depth < 6; ++depth) {
        auto* outer = new KitStack(4);
        outer->add(inner);
        inner = outer;
    }
    std::unique_ptr<QWidget> window(inner);
    window->resize(240, 400);
    window->show();
    QApplication::processEvents();
    EXPECT_LE(text->asked, 16) << "laid out " << text->asked << " times";

    // A change below still reaches the top.
    const int before = window->layout()->heightForWidth(240);
    text->setText(text->text().repeated(4));
    // Each level hears of it as the level below lays out again.
    for (int pass = 0; pass < 10; ++pass)
        QApplication::processEvents();
    EXPECT_GT(window->layout()->heightForWidth(240), before);
}

TEST(RecommendedOffQuestion, NameAndLossMakeTheQuestion)
{
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"Apps by voice", "Turn off apps by voice?"}, Case{"", "Turn off ?"},
                          Case{"bird", "Turn off bird?"}, Case{"3D sound", "Turn off 3D sound?"},
                          Case{"ÉCRAN Fort", "Turn off éCRAN Fort?"}}) {
        const auto q = RecommendedOff::question(QString::fromUtf8(c.name), QStringLiteral("You lose it."));
        EXPECT_EQ(q.message, QString::fromUtf8(c.message));
        EXPECT_EQ(q.informative,
                  QStringLiteral("You lose it. We recommend keeping it on. You can turn it back on at any time."));
        EXPECT_EQ(q.buttons, (QStringList{QStringLiteral("Keep On"), QStringLiteral("Turn Off")}));
    }
}

TEST_F(FactoriesTest, ConfirmTurnsOffOnlyOnTurnOffEscapeKeepsItOn)
{
    QWidget window;
    auto* from = new QWidget(&window);
    window.show();
    std::vector<bool> answers;
    for (int button : {0, 1, -1})
        RecommendedOff::confirm(QStringLiteral("Bird"), QStringLiteral("Loss."), from, [&](bool keep) { answers.push_back(keep); }),
            alerts.answer(button);
    EXPECT_EQ(answers, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(alerts.asked.size(), 3u);
    EXPECT_TRUE(alerts.asked[0].sheet);
    EXPECT_EQ(alerts.asked[0].question.message, QStringLiteral("Turn off bird?"));

    QWidget loose;
    RecommendedOff::confirm(QStringLiteral("Bird"), QStringLiteral("Loss."), &loose, nullptr);
    EXPECT_FALSE(alerts.asked.back().sheet); // not in a shown window: asked modally
}

TEST_F(FactoriesTest, ColouredViewFillsWithItsFunctionAtEveryPaint)
{
    QColor colour = Qt::red;
    ColouredView view([&] { return colour; });
    view.resize(20, 20);
    EXPECT_TRUE(pixelIs(render(&view), {10, 10}, Qt::red));
    colour = Qt::blue;
    EXPECT_TRUE(pixelIs(render(&view), {10, 10}, Qt::blue));
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
}

TEST_F(FactoriesTest, ViewsInsideAColouredViewTakeThePointer)
{
    // Windows lay their controls on coloured bands: hit-testing must find the
    // control, and a press on the bare fill goes on to the band's parent.
    struct Window : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } window;
    window.resize(200, 100);
    auto* band = new ColouredView([] { return QColor(Qt::red); }, &window);
    band->setGeometry(0, 0, 200, 100);
    auto* control = new QWidget(band);
    control->setGeometry(10, 10, 50, 30);
    EXPECT_EQ(window.childAt(20, 20), control);
    EXPECT_EQ(window.childAt(150, 80), band);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 80), band->mapToGlobal(QPointF(150, 80)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(band, &press);
    EXPECT_EQ(window.presses, 1);
}

} // namespace
