// Where the application object takes the user: a second launch brings the
// setup or Settings forward, left-over words open History, the reference's
// edit link opens the commands, the setup's last answer reaches an open
// settings window, and a start without typing asks for it.
#include "presentation/kit/Buttons.h"
#include "presentation/kit/NoticeCard.h"
#include "session/AppHarness.h"

#include "firstrun/Onboarding.h"
#include "foundation/Presence.h"
#include "presentation/Motion.h"
#include "settings_window/CommandsPanel.h"
#include "settings_window/SettingsWindow.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using session_tests::AppHarness;

namespace {

class Windows : public testing::Test {
protected:
    void SetUp() override { Motion::setReducedForTesting(true); }
    void TearDown() override { Motion::setReducedForTesting(std::nullopt); }
};

// Another launch, as Presence sends it: over the socket in the runtime folder.
void launchAgain(AppHarness& h, const std::function<bool()>& arrived)
{
    ASSERT_TRUE(platform::ReopenChannel::askToReopen(Presence::socketPath()));
    ASSERT_TRUE(QTest::qWaitFor(arrived, testing_support::kHangMs));
    h.settle();
}

TEST_F(Windows, ASecondLaunchBringsTheSetupOrSettingsForward)
{
    AppHarness setup(true, false);
    ASSERT_TRUE(setup.app->onboarding);
    setup.app->onboarding->hide();
    launchAgain(setup, [&] { return setup.app->onboarding->isVisible(); });
    EXPECT_FALSE(setup.app->settingsWindow) << "the setup, not Settings";
}

TEST_F(Windows, ASecondLaunchOpensSettingsOrRestoresAMinimisedWindow)
{
    AppHarness h;
    EXPECT_FALSE(h.app->settingsWindow);
    launchAgain(h, [&] { return h.app->settingsWindow && h.app->settingsWindow->isVisible(); });

    // Closed, it opens again; minimised, it is restored.
    h.app->settingsWindow->close();
    launchAgain(h, [&] { return h.app->settingsWindow->isVisible(); });
    h.app->settingsWindow->showMinimized();
    ASSERT_TRUE(h.app->settingsWindow->isMinimized());
    launchAgain(h, [&] { return !h.app->settingsWindow->isMinimized(); });
}

TEST_F(Windows, BecomingActiveRestoresTheFirstMinimisedWindowWhenNoneIsShown)
{
    AppHarness h;
    h.app->runSelfTest();
    QWidget* selfTest = h.app->selfTest->window();
    selfTest->showMinimized();
    h.app->applicationDidBecomeActive();
    EXPECT_FALSE(selfTest->isMinimized());
    EXPECT_TRUE(selfTest->isVisible());
}

// Words left over leave the windows as they are (the user pastes them into
// their own program); the card's action is what opens History.
TEST_F(Windows, WordsLeftOverOpenHistoryOnlyWhenAsked)
{
    AppHarness h;
    h.app->openSettings();
    h.app->settingsWindow->show(SettingsWindow::Panel::general);
    h.app->finishRouting(QStringLiteral("words that found no field"));
    ASSERT_TRUE(h.app->settingsWindow);
    EXPECT_EQ(h.app->settingsWindow->current, SettingsWindow::Panel::general);
    ASSERT_TRUE(NoticeCard::current() && NoticeCard::current()->view()->actionButton());
    NoticeCard::current()->view()->actionButton()->click();
    EXPECT_TRUE(h.app->settingsWindow->isVisible());
    EXPECT_EQ(h.app->settingsWindow->current, SettingsWindow::Panel::history);
}

TEST_F(Windows, TheReferenceEditLinkOpensTheCommands)
{
    AppHarness h;
    h.app->openSettings();
    h.app->settingsWindow->show(SettingsWindow::Panel::help);
    h.app->showCommandReference();
    ASSERT_TRUE(CommandsPanel::current());
    CommandsPanel::current()->editCommands();
    EXPECT_EQ(h.app->settingsWindow->current, SettingsWindow::Panel::commands);
    EXPECT_TRUE(h.app->settingsWindow->isVisible());
}

TEST_F(Windows, TheSetupsSpokenRepliesReachAnOpenSettingsWindow)
{
    AppHarness h(true, false);
    h.app->openSettings();
    ASSERT_NE(h.app->settingsWindow->settings.voice.speech, QStringLiteral("refusalsAndState"));
    h.app->firstRunFinished(true);
    EXPECT_EQ(h.app->settingsWindow->settings.voice.speech, QStringLiteral("refusalsAndState"));
    // A later edit in the window keeps it.
    Settings edited = h.app->settingsWindow->settings;
    edited.pauseMedia = !edited.pauseMedia;
    h.app->settingsWindow->save(edited);
    EXPECT_EQ(Settings::load().voice.speech, QStringLiteral("refusalsAndState"));
}

TEST_F(Windows, AStartWithoutTypingAsksTheUserBeforeSwitchingTheBusOn)
{
    struct Case {
        int button;      // 0 "Switch on", 1 "Not now"
        bool switchesOn; // the bus switches itself on when asked
        int requests;
        bool howNotice; // the notice that says where to switch it on by hand
    };
    for (const Case c : {Case{1, true, 0, false}, Case{0, true, 1, false}, Case{0, false, 1, true}}) {
        AppHarness h(false);
        h.grants.accessibility = false;
        h.grants.accessibilityOnRequest = c.switchesOn;
        h.app->start();
        h.settle();
        h.advance(1.1);
        EXPECT_EQ(h.grants.accessibilityRequests, 0) << "a desktop-wide switch is never flipped unasked";
        ASSERT_EQ(h.shownAlerts.size(), 1);
        const App::Alert ask = h.shownAlerts.first();
        EXPECT_EQ(ask.message, QStringLiteral("Pellix can't type yet"));
        EXPECT_EQ(ask.buttons, QStringList({"Switch on", "Not now"}));
        ask.answered(c.button);
        h.settle();
        EXPECT_EQ(h.grants.accessibilityRequests, c.requests);
        h.advance(1.1);
        EXPECT_EQ(h.shownAlerts.size(), c.howNotice ? 2 : 1) << c.button << c.switchesOn;
    }
}

} // namespace
