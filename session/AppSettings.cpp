// The settings window: made on first use, its save callback, and handing it
// the record again after the application object changed it itself.
#include "session/App.h"

#include "settings_window/SettingsWindow.h"

void App::openSettings()
{
    if (!settingsWindow) {
        const Weak weak = self_;
        settingsWindow = std::make_unique<SettingsWindow>(
            settings, [weak](const Settings& changed) { with(weak, [&](App& app) { app.settingsSaved(changed); }); },
            [weak] { with(weak, [](App& app) { app.showCommandReference(); }); },
            [weak] { with(weak, [](App& app) { app.runSelfTest(); }); },
            [weak] { with(weak, [](App& app) { app.startTour(); }); });
    }
    settingsWindow->showWindow();
}

void App::settingsSaved(const Settings& changed)
{
    const qint64 portBefore = settings.api.port;
    applySettings(changed);
    if (!syncLocalApi)
        return;
    if (const std::optional<QString> failure = syncLocalApi(portBefore)) {
        settings.api.enabled = false;
        settings.save();
        settingsChanged();
        presentAlert({QStringLiteral("Could not start the local API"), *failure, {}, {}});
    }
}

void App::settingsChanged()
{
    if (settingsWindow)
        settingsWindow->refresh(settings);
}
