// The floating bird in the whole program: shown at start, a click is the
// shortcut, it mirrors the listening state, its moves and its "shown"
// setting are saved, and the pill stands beside it or where it would rest.
#include "session/AppHarness.h"

#include "settings_window/HotkeyRow.h"
#include "settings_window/SettingsWindow.h"

#include <gtest/gtest.h>

using session_tests::AppHarness;
using State = App::SessionState;

TEST(AppBird, ShownAtStartAndClickedLikeTheShortcut)
{
    AppHarness h;
    ASSERT_TRUE(h.app->bird.isVisible());
    EXPECT_TRUE(h.app->hud.birdVisible());

    h.app->bird.view().onClick();
    h.settle();
    ASSERT_EQ(h.app->session, State::listening());
    EXPECT_EQ(h.app->bird.state(), BirdState::listening);
    // The pill beside the bird leaves the level to the bird.
    EXPECT_EQ(h.app->hud.birdFrame(), h.app->bird.artFrame());

    h.app->bird.view().onClick();
    h.settle();
    EXPECT_EQ(h.app->session, State::off());
    EXPECT_EQ(h.app->bird.state(), BirdState::idle);
}

TEST(AppBird, MovesAndTheShownSettingAreSaved)
{
    AppHarness h;
    const QPointF centre = h.app->bird.frame().center() - QPointF(100, 50);
    h.app->bird.onMoved(centre);
    Settings saved = Settings::load();
    ASSERT_TRUE(saved.bird.x && saved.bird.y);
    EXPECT_EQ(QPointF(*saved.bird.x, *saved.bird.y), centre);

    // "Hide Floating Bird" from its own menu turns the setting off.
    h.app->bird.onHide();
    EXPECT_FALSE(h.app->bird.isVisible());
    EXPECT_FALSE(Settings::load().bird.shown);
    EXPECT_FALSE(h.app->menuFacts().birdVisible);
    // Hidden, the pill still stands where the bird would rest.
    const auto rest = FloatingBird::restingPlace(centre);
    EXPECT_EQ(h.app->hud.birdFrame(), rest.art);
    EXPECT_EQ(h.app->hud.birdFacesLeft(), rest.facesLeft);

    // The status menu shows it again where it was dropped.
    h.app->statusItem.hooks.toggleBird();
    EXPECT_TRUE(h.app->bird.isVisible());
    EXPECT_TRUE(Settings::load().bird.shown);
    EXPECT_EQ(h.app->bird.frame().center(), centre);

    // A window's copy turns it off; the place stays the bird's own.
    Settings changed = h.app->settings;
    changed.bird.shown = false;
    changed.bird.x = 1;
    h.app->applySettings(changed);
    EXPECT_FALSE(h.app->bird.isVisible());
    saved = Settings::load();
    EXPECT_FALSE(saved.bird.shown);
    EXPECT_EQ(saved.bird.x, centre.x());
}

// Without a tray item on the desktop there is still a Quit: in the bird's
// menu and in Settings, General.
TEST(AppBird, QuitIsOfferedWhereNoTrayShows)
{
    for (bool trayShown : {true, false}) {
        AppHarness h;
        h.tray->onDesktop = trayShown;
        ASSERT_TRUE(h.app->bird.offersQuit);
        EXPECT_EQ(h.app->bird.offersQuit(), !trayShown);
        h.app->openSettings();
        EXPECT_EQ(bool(h.app->settingsWindow->quitApp), !trayShown);
    }
}

TEST(AppBird, StaysHiddenWhenTheSettingsSaySo)
{
    AppHarness h(false);
    Settings settings = Settings::load();
    settings.bird.shown = false;
    settings.save();
    h.app->start();
    h.clock.runPending();
    EXPECT_FALSE(h.app->bird.isVisible());
    EXPECT_FALSE(h.app->bird.panel()) << "not even built";
    EXPECT_FALSE(h.app->hud.birdVisible());
}

// A click on the bird starts and stops listening and nothing else: a
// shortcut being recorded in Settings is not the bird's business.
TEST(AppBird, AClickIgnoresTheShortcutRecorder)
{
    AppHarness h;
    h.app->openSettings();
    h.app->settingsWindow->show(SettingsWindow::Panel::general);
    HotkeyRow* row = h.app->settingsWindow->hotkeyRow;
    ASSERT_TRUE(row);
    row->startRecording();
    ASSERT_EQ(HotkeyRow::recordingRow(), row);

    h.app->bird.view().onClick();
    h.settle();
    EXPECT_EQ(h.app->session, State::listening());
    EXPECT_TRUE(row->recording) << "the recorder goes on";
    EXPECT_NE(row->hint->text(), QStringLiteral("That’s already your shortcut."));

    // The shortcut itself is taken by the recorder and stops it.
    h.app->shortcutPressed();
    EXPECT_FALSE(row->recording);
    EXPECT_EQ(h.app->session, State::listening());
    // Straight after, the bird still answers.
    h.app->bird.view().onClick();
    h.settle();
    EXPECT_EQ(h.app->session, State::off());
}

TEST(AppBird, NoRestingPlaceBeforeTheBirdWasEverPlaced)
{
    AppHarness h(false);
    Settings settings = Settings::load();
    settings.bird.shown = false;
    settings.bird.x.reset();
    settings.bird.y.reset();
    settings.save();
    h.app->start();
    h.clock.runPending();
    EXPECT_EQ(h.app->hud.birdFrame(), std::nullopt);

    h.app->setBirdShown(true);
    EXPECT_EQ(h.app->hud.birdFrame(), h.app->bird.artFrame()) << "shown, it stands somewhere";
}
