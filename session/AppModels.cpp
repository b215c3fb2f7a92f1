// The application object's periphery: moving into place at launch, the
// taskbar presence and focus clearing, and updates.
#include "session/App.h"

#include "foundation/DockPresence.h"
#include "foundation/MoveToApplications.h"
#include "foundation/Presence.h"
#include "foundation/Updater.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

bool App::startPresenceAndPlace()
{
    if (MoveToApplications::offerIfNeeded(options_.arguments))
        return true;
    const Weak weak = self_;
    DockPresence::menuActions().openSettings = [weak] { with(weak, [](App& app) { app.openSettings(); }); };
    DockPresence::menuActions().checkForUpdates = [] { Updater::checkNow(); };
    DockPresence::menuActions().quit = &App::quit;
    // The tour and the self-test keep the program an ordinary one for the run.
    if (options_.arguments.contains(QStringLiteral("--tour")) || options_.arguments.contains(QStringLiteral("--check")))
        DockPresence::pin(DockPresence::Policy::ordinary);
    FocusClearing::install();
    return false;
}

void App::startUpdates()
{
    const Weak weak = self_;
    Updater::isBusy = [weak] {
        bool running = false;
        with(weak, [&](App& app) { running = app.anythingRunning(); });
        return running;
    };
    Updater::present = [weak](const Updater::Alert& alert) {
        with(weak, [&](App& app) { app.presentAlert({alert.message, alert.informative, alert.buttons, alert.answered}); });
    };
    Updater::openPage = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    Updater::relaunch = [] { Presence::relaunch(); };
    Updater::start(scheduler_);
}

void App::ownerControlsRefreshed() { Updater::enforceMinimum(scheduler_); }
