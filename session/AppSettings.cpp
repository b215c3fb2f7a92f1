// The settings window: made on first use, its save callback, and handing it
// the record again after the application object changed it itself.
#include "session/App.h"

#include "foundation/DockPresence.h"

#include "actions/LocalLanguageModel.h"
#include "settings_window/SettingsWindow.h"

void App::openSettings()
{
    const Weak weak = self_;
    if (!settingsWindow) {
        settingsWindow = std::make_unique<SettingsWindow>(
            settings, [weak](const Settings& changed) { with(weak, [&](App& app) { app.settingsSaved(changed); }); },
            [weak] { with(weak, [](App& app) { app.showCommandReference(); }); },
            [weak] { with(weak, [](App& app) { app.runSelfTest(); }); },
            [weak] { with(weak, [](App& app) { app.startTour(); }); });
        // Its polish try box waits its turn behind dictated lines.
        settingsWindow->polishQueue = polishQueue_;
        settingsWindow->setShortcutShared(shortcutShared_);
        settingsWindow->onHistoryCleared = [weak] { with(weak, [](App& app) { app.historyCleared(); }); };
        // A language model downloaded or removed there is looked at again.
        settingsWindow->onLanguageModelFile = [weak] {
            with(weak, [](App& app) {
                if (app.languageModel_)
                    app.languageModel_->refresh();
            });
        };
    }
    // Looked at on every opening: a panel with a tray may start later.
    if (statusItem.tray().shownByDesktop())
        settingsWindow->quitApp = nullptr;
    else
        settingsWindow->quitApp = [weak] { with(weak, [](App& app) { app.quit(); }); };
    settingsWindow->showWindow();
    DockPresence::follow(settingsWindow.get());
}

void App::settingsSaved(const Settings& changed)
{
    // Applying shows or hides the bird and brings the local interface in line.
    applySettings(changed);
}

void App::settingsChanged()
{
    if (settingsWindow)
        settingsWindow->refresh(settings);
}
