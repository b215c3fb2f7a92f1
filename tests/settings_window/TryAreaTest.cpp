// The try box offscreen: typing, Return against Shift-Return, styles kept
// through edits, the commands try box over its sandbox, the focus the
// transcript handler reads, and the drawer under a list row.
#include "platform/FakeScheduler.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/KitStack.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/TryArea.h"
#include "support/Installed.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class TryAreaTest : public ::testing::Test {
protected:
    TryAreaTest()
    {
        auto* layout = new QVBoxLayout(&window);
        area = new TryArea(QStringLiteral("Say something"), 64, true, [this](const QString& text, TryArea*) {
            runs << text;
        });
        other = new QLineEdit;
        layout->addWidget(area);
        layout->addWidget(other);
        window.resize(500, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        area->box->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    // Whether every character of the range carries the style.
    bool styled(VoiceCommands::Style style, int from, int to) const
    {
        QTextCursor cursor(area->box->document());
        for (int i = from; i < to; ++i) {
            cursor.setPosition(i + 1);
            const QTextCharFormat f = cursor.charFormat();
            const bool on = style == VoiceCommands::Style::bold     ? f.fontWeight() >= QFont::Bold
                            : style == VoiceCommands::Style::italic ? f.fontItalic()
                                                                    : f.fontUnderline();
            if (!on)
                return false;
        }
        return true;
    }

    platform::FakeScheduler clock;
    QWidget window;
    TryArea* area;
    QLineEdit* other;
    QStringList runs;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

} // namespace

TEST_F(TryAreaTest, ReturnRunsTheTrimmedTextAndShiftReturnBreaksTheLine)
{
    QTest::keyClicks(area->box, QStringLiteral("  ship it"));
    QTest::keyClick(area->box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(area->box, QStringLiteral("today "));
    EXPECT_EQ(area->text(), QStringLiteral("  ship it\ntoday "));
    EXPECT_TRUE(runs.isEmpty());

    QTest::keyClick(area->box, Qt::Key_Return);
    EXPECT_EQ(runs, QStringList{QStringLiteral("ship it\ntoday")});
    EXPECT_EQ(area->text(), QStringLiteral("  ship it\ntoday ")); // Return never adds a line

    area->box->setPlainText(QStringLiteral("   "));
    QTest::keyClick(area->box, Qt::Key_Enter);
    EXPECT_EQ(runs.size(), 1);
}

TEST_F(TryAreaTest, ToggledStylesFlipAndSurviveEditsElsewhere)
{
    area->apply(QStringLiteral("We ship on Friday"), std::nullopt);
    using Style = VoiceCommands::Style;
    const struct {
        Style style;
        TextOps::Range range;
        bool on; // the range carries the style afterwards
    } steps[] = {
        {Style::bold, {3, 4}, true},      // "ship"
        {Style::bold, {3, 4}, false},     // twice: off again
        {Style::bold, {3, 4}, true},
        {Style::bold, {0, 7}, true},      // partly bold: all bold
        {Style::italic, {11, 6}, true},   // "Friday"
        {Style::underline, {8, 2}, true}, // "on"
        {Style::underline, {8, 2}, false},
    };
    for (const auto& s : steps) {
        area->toggle(s.style, s.range);
        EXPECT_EQ(styled(s.style, s.range.location, s.range.location + s.range.length), s.on)
            << int(s.style) << " " << s.range.location;
    }
    area->toggle(Style::bold, {15, 9}); // beyond the end: nothing
    EXPECT_FALSE(styled(Style::bold, 15, 17));

    // A change at the end keeps the bold and italic before it.
    area->apply(QStringLiteral("We ship on Friday morning."), std::nullopt);
    EXPECT_EQ(area->text(), QStringLiteral("We ship on Friday morning."));
    EXPECT_TRUE(styled(Style::bold, 0, 7));
    EXPECT_TRUE(styled(Style::italic, 11, 17));
    EXPECT_FALSE(styled(Style::bold, 18, 25));
    // A selection past the end puts the caret at the end.
    area->apply(QStringLiteral("We ship."), TextOps::Range{4, 40});
    EXPECT_EQ(area->selectedRange(), (TextOps::Range{8, 0}));
    area->apply(QStringLiteral("We ship."), TextOps::Range{3, 4});
    EXPECT_EQ(area->selectedRange(), (TextOps::Range{3, 4}));
}

TEST_F(TryAreaTest, OutcomeLineAndClear)
{
    EXPECT_FALSE(area->lineShown());
    area->say(QStringLiteral("Removed the last sentence."));
    EXPECT_TRUE(area->lineShown());
    EXPECT_FALSE(area->clear()->isHidden());
    area->say(QString());
    EXPECT_FALSE(area->lineShown()); // empty text and no message

    bool cleared = false;
    area->onClear = [&] { cleared = true; };
    QTest::keyClicks(area->box, QStringLiteral("x"));
    EXPECT_TRUE(area->lineShown()); // the Clear link for the text
    other->setFocus();
    area->clear()->click();
    EXPECT_TRUE(cleared);
    EXPECT_EQ(area->text(), QString());
    EXPECT_FALSE(area->lineShown());
    EXPECT_TRUE(area->box->hasFocus());
}

TEST_F(TryAreaTest, FocusIsTrackedForTheTranscriptHandler)
{
    EXPECT_EQ(TryArea::focused.data(), area);
    EXPECT_EQ(TryArea::takingDictation(), area);
    EXPECT_TRUE(area->frameView->focused);

    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(TryArea::focused.data(), nullptr);
    EXPECT_FALSE(area->frameView->focused);
    EXPECT_EQ(TryArea::takingDictation(), nullptr);

    area->box->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(TryArea::focused.data(), area);
    delete area;
    EXPECT_EQ(TryArea::focused.data(), nullptr);
}

namespace {

class CommandsTryTest : public ::testing::Test {
protected:
    CommandsTryTest()
    {
        window = std::make_unique<SettingsWindow>(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
        window->showWindow();
        area = window->makeCommandsTry(QStringLiteral("Try “Pellix, scratch that”"));
        window->add(area);
        QApplication::setActiveWindow(window.get());
        area->box->setFocus();
        QApplication::processEvents();
    }
    ~CommandsTryTest() override
    {
        window.reset();
        TryArea::takeWaiting = [] { return std::optional<QString>(); };
    }
    void typeAndReturn(const QString& text)
    {
        QTest::keyClicks(area->box, text);
        QTest::keyClick(area->box, Qt::Key_Return);
    }

    platform::FakeScheduler clock;
    std::unique_ptr<SettingsWindow> window;
    TryArea* area;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

} // namespace

TEST_F(CommandsTryTest, TypedLineIsPlayedFromAnEmptyBox)
{
    typeAndReturn(QStringLiteral("We ship on Friday. Pellix, scratch that."));
    EXPECT_EQ(area->text(), QString());
    EXPECT_FALSE(area->verdict->text().isEmpty());
    EXPECT_TRUE(area->lineShown());
    const QString said = area->verdict->text();
    QTest::keyClick(area->box, Qt::Key_Return); // an empty box: nothing
    EXPECT_EQ(area->verdict->text(), said);

    typeAndReturn(QStringLiteral("Make it Pellix bold that"));
    EXPECT_EQ(area->text(), QStringLiteral("Make it"));
    QTextCursor cursor(area->box->document());
    cursor.setPosition(6);
    EXPECT_GE(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(CommandsTryTest, BoldThatTwiceTakesTheBoldOffAgain)
{
    area->run(QStringLiteral("We ship today"), area);
    const auto bold = [this] {
        QTextCursor cursor(area->box->document());
        cursor.setPosition(4);
        return cursor.charFormat().fontWeight() >= QFont::Bold;
    };
    area->run(QStringLiteral("Pellix bold that"), area);
    ASSERT_TRUE(bold());
    // Selecting the styled words again must not strip them.
    area->apply(area->text(), TextOps::Range{0, 7});
    EXPECT_TRUE(bold());
    area->run(QStringLiteral("Pellix bold that"), area);
    EXPECT_FALSE(bold());
}

TEST_F(CommandsTryTest, DictationEditsWhatTheBoxShowsAndPasteHereAsksForWaitingWords)
{
    area->apply(QStringLiteral("Dear Sam"), std::nullopt);
    area->run(QStringLiteral("thanks Pellix new line"), area); // dictated: continues the box
    EXPECT_EQ(area->text(), QStringLiteral("Dear Sam thanks\n"));

    area->run(QStringLiteral("Pellix paste here"), area);
    EXPECT_EQ(area->verdict->text(),
              QStringLiteral("Nothing is waiting. Talk while no text box has the cursor, then click here and say "
                             "“Pellix, paste here”."));
    TryArea::takeWaiting = [] { return std::optional<QString>(QStringLiteral("Words from before.")); };
    area->run(QStringLiteral("Pellix paste here"), area);
    EXPECT_EQ(area->verdict->text(), QStringLiteral("Pasted what was waiting."));
    EXPECT_TRUE(area->text().endsWith(QStringLiteral("Words from before.")));
}

TEST_F(CommandsTryTest, DrawerHangsUnderItsRowAndOnlyOneIsOpen)
{
    auto* list = new KitStack(12);
    QWidget* rows[2];
    IconChip* chips[2];
    for (int i = 0; i < 2; ++i) {
        rows[i] = list->add(new QWidget);
        rows[i]->setFixedHeight(40);
        chips[i] = window->tryButton();
        chips[i]->setParent(rows[i]);
        SettingsWindow* w = window.get();
        window->tryHooks.push_back({chips[i], rows[i], [w] { return w->makeCommandsTry(QStringLiteral("Try")); }});
    }
    window->add(list);
    StackLayout* stack = list->stack();

    chips[0]->click();
    ASSERT_TRUE(window->openTry);
    QWidget* drawer = window->openTry->drawer;
    EXPECT_EQ(stack->indexOf(drawer), stack->indexOf(rows[0]) + 1);
    EXPECT_EQ(stack->spacingAfter(rows[0]), 0);
    EXPECT_TRUE(chips[0]->active());
    EXPECT_EQ(chips[0]->accessibleName(), QStringLiteral("Close the try box"));

    chips[1]->click(); // the second closes the first
    EXPECT_EQ(stack->spacingAfter(rows[0]), -1);
    EXPECT_FALSE(chips[0]->active());
    EXPECT_EQ(stack->indexOf(window->openTry->drawer), stack->indexOf(rows[1]) + 1);

    chips[1]->click(); // its own button closes it
    EXPECT_FALSE(window->openTry);
    EXPECT_FALSE(chips[1]->active());

    window->show(SettingsWindow::Panel::help); // a rebuild forgets every hook
    EXPECT_TRUE(window->tryHooks.empty());
}
