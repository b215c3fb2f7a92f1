// The application object's side of the settings window: opening it, and the
// save callback applying, saving and acting on the edited copy.
#include "AppHarness.h"

#include "foundation/KeyCodes.h"
#include "settings_window/HotkeyRow.h"
#include "settings_window/SettingsWindow.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <QTcpServer>

namespace session_tests {
namespace {

struct SaveCase {
    const char* name;
    std::function<void(Settings&)> edit;
    bool reRegisters;
    bool birdCall;
};

TEST(SettingsSave, AppliesSavesAndActsOnTheEditedCopy)
{
    const QList<SaveCase> cases = {
        {"modifier changed", [](Settings& s) { s.hotkey.control = true; }, true, false},
        {"key changed", [](Settings& s) { s.hotkey.key = QStringLiteral("K"); }, true, false},
        {"key case only", [](Settings& s) { s.hotkey.key = QStringLiteral("e"); }, false, false},
        {"bird hidden", [](Settings& s) { s.bird.shown = false; }, false, true},
        {"port changed", [](Settings& s) { s.api.port = 9000; }, false, false},
        {"speech only", [](Settings& s) { s.voice.speech = QStringLiteral("off"); }, false, false},
    };
    for (const SaveCase& c : cases) {
        AppHarness h;
        const int grabsBefore = int(h.desk.globalKeys.grabs.size());
        h.app->settings.bird.x = 40;
        h.app->settings.bird.y = 60;
        Settings edited = h.app->settings;
        edited.bird.x = 1;  // an older copy of the bird's place
        edited.bird.y.reset();
        c.edit(edited);
        h.app->settingsSaved(edited);
        h.settle();

        EXPECT_EQ(h.app->settings.bird.x, 40) << c.name;
        EXPECT_EQ(h.app->settings.bird.y, 60) << c.name;
        Settings expected = edited;
        expected.bird.x = 40;
        expected.bird.y = 60;
        EXPECT_EQ(h.app->settings, expected) << c.name;
        EXPECT_EQ(Settings::load(), expected) << c.name << ": saved to the file";
        const auto& grabs = h.desk.globalKeys.grabs;
        if (c.reRegisters) {
            ASSERT_FALSE(grabs.isEmpty()) << c.name;
            const auto sym = KeyCodes::keysym(*MacHotkeys::keyCode(expected.hotkey.key.toUpper()));
            EXPECT_EQ(grabs.last().keysym, *sym) << c.name;
            EXPECT_EQ(grabs.last().modifiers, KeyCodes::shortcutModifiers(expected.hotkey.control, expected.hotkey.option,
                                                                           expected.hotkey.command, expected.hotkey.shift))
                << c.name;
        } else {
            EXPECT_EQ(int(grabs.size()), grabsBefore) << c.name;
        }
        if (c.birdCall)
            EXPECT_FALSE(h.app->bird.isVisible()) << c.name;
    }
}

// A port someone else holds may be let go: the setting stays on, the user
// is told once, and the interface starts once the port is free.
TEST(SettingsSave, AFailedApiStartKeepsTheSettingAndTriesAgain)
{
    AppHarness h;
    // Another program holds the port the user asks for.
    auto holder = std::make_unique<QTcpServer>();
    ASSERT_TRUE(holder->listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder->serverPort();
    h.app->openSettings();
    ASSERT_NE(h.app->settingsWindow, nullptr);
    Settings edited = h.app->settings;
    edited.api.enabled = true;
    edited.api.port = port;
    h.app->settingsWindow->save(edited);
    h.settle();
    EXPECT_TRUE(h.app->settings.api.enabled);
    EXPECT_TRUE(Settings::load().api.enabled);
    // The port is found taken once the interface's own thread tries to bind it.
    EXPECT_EQ(h.alerts, QStringList{QStringLiteral("The local API stopped")});
    EXPECT_FALSE(h.app->api().isRunning());

    h.advance(App::kApiRetrySeconds);
    h.settle();
    EXPECT_FALSE(h.app->api().isRunning());
    EXPECT_EQ(h.alerts.size(), 1) << "told once";

    holder.reset();
    h.advance(App::kApiRetrySeconds);
    h.settle();
    EXPECT_TRUE(h.app->api().isRunning());
    EXPECT_EQ(h.app->api().port(), port);
    EXPECT_TRUE(Settings::load().api.enabled);
}

TEST(SettingsSave, OpenSettingsMakesTheWindowOnceFromTheMenu)
{
    AppHarness h;
    h.app->statusItem.hooks.openSettings();
    SettingsWindow* first = h.app->settingsWindow.get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->settings, h.app->settings);
    first->hide();
    h.app->openSettings();
    EXPECT_EQ(h.app->settingsWindow.get(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST(SettingsSave, TheShortcutStopsARecorderInsteadOfDictating)
{
    AppHarness h;
    h.app->openSettings();
    h.app->settingsWindow->show(SettingsWindow::Panel::general);
    HotkeyRow* row = h.app->settingsWindow->hotkeyRow;
    ASSERT_NE(row, nullptr);
    row->startRecording();
    h.app->shortcutPressed();
    h.settle();
    EXPECT_FALSE(row->recording);
    EXPECT_EQ(row->hint->text(), QStringLiteral("That’s already your shortcut."));
    EXPECT_TRUE(h.app->session.isOff());
}

} // namespace
} // namespace session_tests
