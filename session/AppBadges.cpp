// Badges in the application object: every counted word passes the badge
// celebration, and a click on its card opens the badges over the settings.
#include "session/App.h"

#include "foundation/Meter.h"
#include "settings_window/SettingsWindow.h"
#include "stats/BadgeMoment.h"

void App::wireBadges()
{
    // Runs on whatever thread counted the words; the celebration moves to
    // the main thread itself.
    Meter::onCounted = [](qint64 before, qint64 after) { BadgeMoment::counted(before, after); };
    const Weak weak = self_;
    BadgeMoment::onOpen = [weak] { with(weak, [](App& app) { app.openBadges(); }); };
}

void App::openBadges()
{
    openSettings();
    if (!settingsWindow)
        return;
    settingsWindow->show(SettingsWindow::Panel::account);
    settingsWindow->openBadges();
}
