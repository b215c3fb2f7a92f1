// Taskbar presence following the program's windows, and a click beside the
// fields ending text editing.
#include "foundation/DockPresence.h"

#include "LocalHttpServer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using DockPresence::Policy;
using testing_support::waitUntil;

namespace {

struct Presence : ::testing::Test {
    void SetUp() override
    {
        DockPresence::resetForTesting();
        DockPresence::setOnChange([this](Policy p) { changes.push_back(p); });
    }
    void TearDown() override { DockPresence::resetForTesting(); }
    std::vector<Policy> changes;
};

} // namespace

TEST_F(Presence, FollowsOpenWindowsUntilTheLastCloses)
{
    QWidget settings, selfTest;
    settings.show();
    selfTest.show();
    DockPresence::follow(&settings);
    EXPECT_EQ(DockPresence::policy(), Policy::ordinary);
    DockPresence::follow(&selfTest);
    DockPresence::follow(&settings); // followed once
    EXPECT_EQ(DockPresence::followed(), 2);

    settings.close();
    ASSERT_TRUE(waitUntil([] { return DockPresence::followed() == 1; }));
    EXPECT_EQ(DockPresence::policy(), Policy::ordinary);
    selfTest.close();
    ASSERT_TRUE(waitUntil([] { return DockPresence::followed() == 0; }));
    EXPECT_EQ(DockPresence::policy(), Policy::accessory);
    EXPECT_EQ(changes, (std::vector<Policy>{Policy::ordinary, Policy::accessory}));

    // A window that goes without closing is let go too.
    auto* terms = new QWidget;
    terms->show();
    DockPresence::follow(terms);
    delete terms;
    EXPECT_EQ(DockPresence::followed(), 0);
    EXPECT_EQ(DockPresence::policy(), Policy::accessory);
}

TEST_F(Presence, AFollowedToolWindowBecomesANormalWindow)
{
    QWidget window(nullptr, Qt::Tool);
    window.show();
    DockPresence::follow(&window);
    EXPECT_EQ(window.windowType(), Qt::Window);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(Presence, PinnedPresenceNeverChanges)
{
    DockPresence::pin(Policy::ordinary);
    QWidget window;
    window.show();
    DockPresence::follow(&window);
    EXPECT_EQ(DockPresence::followed(), 0);
    window.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(DockPresence::policy(), Policy::ordinary);
    EXPECT_TRUE(changes.empty());
}

TEST_F(Presence, ARefusedCloseKeepsFollowing)
{
    struct Stubborn : QWidget {
        void closeEvent(QCloseEvent* e) override { e->ignore(); }
    } window;
    window.show();
    DockPresence::follow(&window);
    window.close();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(DockPresence::followed(), 1);
}

TEST(FocusClearing, ClicksBesideTheFieldsEndEditing)
{
    FocusClearing::install();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    auto* label = new QLabel("A label");
    auto* button = new QPushButton("A button");
    auto* readOnly = new QLineEdit("read only");
    readOnly->setReadOnly(true);
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(first);
    layout->addWidget(label);
    layout->addWidget(button);
    layout->addWidget(second);
    layout->addWidget(readOnly);
    layout->addSpacing(40);
    window.resize(300, 260);
    window.show();
    QApplication::setActiveWindow(&window);

    const auto click = [&](QWidget* target, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    const auto centre = [](QWidget* w) { return w->rect().center(); };

    const struct {
        const char* name;
        QWidget* target;
        bool clears;
    } cases[] = {
        {"empty part of the window", &window, true},
        {"a label", label, true},
        {"a button", button, true},
        {"a read-only field is still a text object", readOnly, false},
        {"another editable field", second, false},
    };
    for (const auto& c : cases) {
        first->setFocus();
        ASSERT_TRUE(first->hasFocus()) << c.name;
        const QPoint at = c.target == &window ? QPoint(150, 250) : centre(c.target);
        EXPECT_EQ(FocusClearing::shouldClear(&window, c.target->mapTo(&window, at)), c.clears) << c.name;
        click(c.target, at);
        // Editing stays (or moves to the field clicked) unless the click ended it.
        EXPECT_EQ(window.focusWidget() != nullptr && window.focusWidget()->hasFocus(), !c.clears) << c.name;
    }
    // Nothing is being edited: nothing to clear.
    first->clearFocus();
    EXPECT_FALSE(FocusClearing::shouldClear(&window, QPoint(150, 250)));
}
