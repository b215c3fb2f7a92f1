#include "actions/ChoicePanel.h"
#include "actions/ChoiceView.h"

#include "presentation/Screens.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QRectF kScreen(0, 0, 1440, 900); // visible area, y-up

Suggest::Choice choice(const char* label, const char* phrase)
{
    return {QString::fromUtf8(label), QStringLiteral("“%1”").arg(QString::fromUtf8(phrase)),
            QStringLiteral("Pellix, %1").arg(QString::fromUtf8(phrase))};
}

} // namespace

TEST(ChoicePanelPlace, BesideTheAnchorWithinTheScreen)
{
    const QSizeF size(380, 200);
    const struct {
        QRectF anchor;
        bool left;
        QPointF expected;
        const char* why;
    } cases[] = {
        {{600, 400, 80, 80}, false, {688, 260}, "right of the anchor, top 20 above its middle"},
        {{600, 400, 80, 80}, true, {212, 260}, "left of the anchor"},
        {{1200, 400, 80, 80}, false, {812, 260}, "no room on the right: on the left"},
        {{100, 400, 80, 80}, true, {188, 260}, "no room on the left: on the right"},
        {{20, 400, 1400, 80}, false, {8, 260}, "no room either side: kept 8 inside the left edge"},
        {{1420, 400, 10, 10}, true, {1032, 225}, "left of an anchor at the right edge"},
        {{600, 860, 80, 80}, false, {688, 692}, "near the top: top edge 8 below the screen's"},
        {{600, 0, 80, 40}, false, {688, 8}, "near the bottom: lifted to keep 8 above the screen's bottom"},
        {{600, -200, 80, 40}, false, {688, 8}, "anchor below the screen"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChoicePanel::place(size, c.anchor, kScreen, c.left), c.expected) << c.why;

    // A narrow screen: the right candidate is pulled back 8 inside the right edge.
    EXPECT_EQ(ChoicePanel::place(size, {100, 400, 10, 10}, {0, 0, 450, 900}, true), QPointF(62, 225));
    // A second screen to the right and higher up: its own edges count.
    EXPECT_EQ(ChoicePanel::place(size, {2800, 1000, 80, 80}, {1440, 300, 1600, 1000}, false), QPointF(2412, 860));
}

class ChoicePanelTest : public ::testing::Test {
protected:
    ChoicePanelTest()
    {
        panel.onPick = [this](int row) { events << QStringLiteral("pick %1").arg(row); };
        panel.onType = [this](const QString& text) { events << QStringLiteral("type %1").arg(text); };
        panel.onCancel = [this] { events << QStringLiteral("cancel"); };
    }
    void show(const QList<Suggest::Choice>& choices, const QString& words = QStringLiteral("  scratch hat  "))
    {
        panel.show(choices, words, {600, 400, 80, 80}, kScreen, false);
        ASSERT_TRUE(panel.shown());
    }
    QList<ChoiceRow*> rows() const { return panel.view()->rows; }
    void click(QWidget* widget, QPoint at = {})
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }

    ChoicePanel panel;
    QStringList events;
};

TEST_F(ChoicePanelTest, ShowsNumberedRowsAndTheTypeItRowInAFloatingWindowThatTakesNoFocus)
{
    show({choice("Scratch that", "Scratch that"), choice("Opens Notes.", "Open notes"),
          choice("Adds a reminder: buy milk..", "Remind me to")});
    QStringList names;
    for (ChoiceRow* row : rows())
        names << row->accessibleName();
    EXPECT_EQ(names, (QStringList{"1. Scratch that", "2. Opens Notes", "3. Adds a reminder: buy milk.",
                                  "4. Type my words instead"}));
    EXPECT_EQ(panel.field()->text(), "  scratch hat  ");

    QWidget* window = panel.window();
    const Qt::WindowFlags flags = window->windowFlags();
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), 380);
    const QSizeF size = window->size();
    EXPECT_EQ(window->pos(), Screens::toQt(ChoicePanel::place(size, {600, 400, 80, 80}, kScreen, false), size));

    // With no choices: the header and the type-it row, numbered 1.
    show({});
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0]->accessibleName(), "1. Type my words instead");
}

TEST_F(ChoicePanelTest, ClicksPickRowsTypeTheWordsOrCancel)
{
    show({choice("Scratch that", "Scratch that"), choice("Opens Notes.", "Open notes")});
    click(rows()[1]);
    click(rows()[0]);
    click(panel.view()->closeButton);
    EXPECT_EQ(events, (QStringList{"pick 1", "pick 0", "cancel"}));
    events.clear();

    // A click into the field edits it; elsewhere on its row the trimmed words go.
    ChoiceRow* typeRow = rows().last();
    const QPoint onField = panel.field()->mapTo(typeRow, panel.field()->rect().center());
    click(typeRow, onField);
    click(panel.field());
    EXPECT_TRUE(events.isEmpty());
    click(typeRow, QPoint(typeRow->width() - 4, typeRow->height() - 4));
    EXPECT_EQ(events, QStringList{"type scratch hat"});
}

TEST_F(ChoicePanelTest, KeysInTheFieldReturnTypesEscapeCancelsDigitsAreJustText)
{
    show({choice("Scratch that", "Scratch that")}, "buy milk");
    QLineEdit* field = panel.field();
    QTest::keyClick(field, Qt::Key_2);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(events, QStringList{"type 2buy milk"});
    events.clear();

    field->setText(" \t ");
    QTest::keyClick(field, Qt::Key_Return);
    click(rows().last(), QPoint(4, 4));
    EXPECT_TRUE(events.isEmpty()); // blanks type nothing
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(events, QStringList{"cancel"});
}

TEST_F(ChoicePanelTest, ShowingAgainReplacesThePanelAndHidingFromAHookIsSafe)
{
    show({choice("Scratch that", "Scratch that")});
    QPointer<QWidget> first = panel.window();
    show({choice("Opens Notes.", "Open notes"), choice("Scratch that", "Scratch that")});
    EXPECT_NE(panel.window(), first.data());
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(rows().size(), 3);

    // The application object hides the panel from inside the click's hook.
    panel.onPick = [this](int row) {
        events << QStringLiteral("pick %1").arg(row);
        panel.hide();
    };
    click(rows()[0]);
    EXPECT_EQ(events, QStringList{"pick 0"});
    EXPECT_FALSE(panel.shown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
