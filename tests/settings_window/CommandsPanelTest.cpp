// The command reference panel: weights and the three-column layout as
// tables, placement, and the panel offscreen with a fake desktop watch.
#include "platform/FakeInputMonitor.h"
#include "settings_window/CommandsPanel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QAbstractButton>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

using Group = CommandsPanel::Group;
using Line = CommandsPanel::Line;

Group group(const QString& title, int lines, int noteLength = 0)
{
    Group g{title, {}};
    for (int i = 0; i < lines; ++i)
        g.lines.push_back({QStringLiteral("phrase %1").arg(i), QString(noteLength, QLatin1Char('n'))});
    return g;
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(CommandsPanelLayout, Weights)
{
    EXPECT_EQ(CommandsPanel::weight(group("Empty", 0)), 2);
    EXPECT_EQ(CommandsPanel::weight(group("Two", 2)), 6);
    EXPECT_EQ(CommandsPanel::weight(group("Notes of 34", 1, 34)), 4);
    EXPECT_EQ(CommandsPanel::weight(group("Notes of 35", 1, 35)), 5);
}

TEST(CommandsPanelLayout, BalancedColumns)
{
    using Columns = QList<QList<int>>;
    struct Case {
        const char* name;
        QList<Group> groups;
        Columns expected;
    } cases[] = {
        {"no groups", {}, {{}, {}, {}}},
        {"one heavy group stays first", {group("A", 20)}, {{0}, {}, {}}},
        {"three equal groups, one a column", {group("A", 2), group("B", 2), group("C", 2)}, {{0}, {1}, {2}}},
        // T = 6+6+6+22 = 40, a third 13.3: B joins A (6 + 3 = 9), C moves on; the
        // heavy D still goes to the last column, which takes the rest.
        {"the last column takes the rest",
         {group("A", 2), group("B", 2), group("C", 2), group("D", 10)},
         {{0, 1}, {2}, {3}}},
        // Never back to an earlier column, even when a later group is small.
        {"no moving back",
         {group("A", 10), group("B", 10), group("C", 1), group("D", 1), group("E", 1)},
         {{0}, {1}, {2, 3, 4}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandsPanel::columns(c.groups), c.expected) << c.name;
}

TEST(CommandsPanelLayout, PlacedCentredAndRaised)
{
    // Visible area 1000 x 800 at (0, 30): centred across, and 8 % of 800 above the middle.
    EXPECT_EQ(CommandsPanel::place({920, 400}, {0, 30, 1000, 800}), QPoint(40, 30 + 400 - 200 - 64));
    EXPECT_EQ(CommandsPanel::place({920, 400}, {1920, 0, 1920, 1080}), QPoint(1920 + 500, 540 - 200 - 86));
    // A panel nearly as tall as a small screen: raised no higher than its top.
    EXPECT_EQ(CommandsPanel::place({920, 560}, {0, 0, 1024, 600}), QPoint(52, 0));
    EXPECT_EQ(CommandsPanel::place({920, 700}, {0, 0, 1024, 600}), QPoint(52, 0));
}

class CommandsPanelShown : public ::testing::Test {
protected:
    CommandsPanelShown()
    {
        CommandsPanel::setMonitorMaker([this] {
            auto monitor = std::make_unique<platform::FakeInputMonitor>();
            monitors.push_back(monitor.get());
            return monitor;
        });
    }
    ~CommandsPanelShown() override
    {
        if (CommandsPanel::current())
            CommandsPanel::current()->dismiss();
        settle();
        CommandsPanel::setMonitorMaker(nullptr);
    }
    static CommandsPanel::Content content(std::optional<QString> wake = QString("Pellix"))
    {
        return {wake, ", then any line below.", {group("Editing", 3), group("Actions", 2, 40)}, QString("Say it")};
    }
    std::vector<platform::FakeInputMonitor*> monitors;
};

TEST_F(CommandsPanelShown, ShowingTwiceLeavesOnePanelAndOneWatch)
{
    CommandsPanel::show(content(), [] {});
    QPointer<CommandsPanel> first = CommandsPanel::current();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->monitoring());
    platform::FakeInputMonitor* firstWatch = monitors.back();
    CommandsPanel::show(content(), [] {});
    EXPECT_FALSE(firstWatch->started()); // stopped before the new one starts
    settle();
    EXPECT_FALSE(first); // and gone with its panel
    ASSERT_TRUE(CommandsPanel::current());
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_TRUE(monitors.back()->started());
    EXPECT_EQ(CommandsPanel::current()->width(), 920);
    EXPECT_EQ(CommandsPanel::current()->columnViews.size(), 3);
    EXPECT_TRUE(CommandsPanel::current()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(CommandsPanel::current()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

TEST_F(CommandsPanelShown, EscapeAndOutsideClicksCloseItOtherKeysDoNot)
{
    for (platform::InputPress closing :
         {platform::InputPress::escapeDown, platform::InputPress::leftMouseDown, platform::InputPress::rightMouseDown}) {
        CommandsPanel::show(content(), [] {});
        platform::FakeInputMonitor* monitor = monitors.back();
        monitor->press(platform::InputPress::keyDown);
        EXPECT_TRUE(CommandsPanel::current());
        monitor->press(closing);
        EXPECT_FALSE(CommandsPanel::current());
        EXPECT_FALSE(monitor->started());
        settle();
        monitors.clear();
    }
}

TEST_F(CommandsPanelShown, EditCommandsClosesBeforeOpeningSettings)
{
    bool closedFirst = false;
    int opened = 0;
    CommandsPanel::show(content(), [&] {
        ++opened;
        closedFirst = CommandsPanel::current() == nullptr;
    });
    auto* edit = dynamic_cast<QAbstractButton*>(CommandsPanel::current()->editButton.data());
    ASSERT_TRUE(edit);
    edit->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(closedFirst);

    CommandsPanel::show(content(), [] {});
    auto* close = dynamic_cast<QAbstractButton*>(CommandsPanel::current()->closeButton.data());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text(), "Close  esc");
    close->click();
    EXPECT_FALSE(CommandsPanel::current());
}

TEST_F(CommandsPanelShown, RuleLineWithAndWithoutWakeWord)
{
    auto ruleText = [] {
        for (QLabel* label : CommandsPanel::current()->findChildren<QLabel*>())
            if (label->textFormat() == Qt::RichText)
                return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        return QString();
    };
    CommandsPanel::show(content(QString("Hey <b>Bo</b>")), [] {});
    EXPECT_EQ(ruleText(), "Start with “Hey <b>Bo</b>”, then any line below.");
    CommandsPanel::show(content(std::nullopt), [] {});
    EXPECT_EQ(ruleText(), ", then any line below.");

    // Without groups: three empty columns and the footer still there.
    CommandsPanel::show({QString("Pellix"), "x", {}, std::nullopt}, [] {});
    EXPECT_EQ(CommandsPanel::current()->columnViews.size(), 3);
    EXPECT_TRUE(CommandsPanel::current()->closeButton);
}
