// The terms gate before every take, the terms window and recording an agreement.
#include "session/App.h"

#include "foundation/DockPresence.h"

#include "firstrun/Agreement.h"
#include "firstrun/Onboarding.h"
#include "firstrun/TermsWindow.h"
#include "platform/Scheduler.h"

bool App::termsNeedAsking() const
{
    return Agreement::needsAsking(settings);
}

void App::askAgreementWhenIdle()
{
    if (!termsNeedAsking())
        return;
    // The setup asks for agreement on its own page.
    if (onboarding)
        return;
    if (!anythingRunning()) {
        askAgreement();
        return;
    }
    const Weak weak = self_;
    scheduler_.after(3, [weak] { with(weak, [](App& app) { app.askAgreementWhenIdle(); }); });
}

void App::askAgreement()
{
    if (!termsWindow) {
        const Weak weak = self_;
        termsWindow = std::make_unique<TermsWindow>(!settings.privacy.termsVersion.isEmpty(), [weak] {
            bool recorded = false;
            with(weak, [&recorded](App& app) {
                recorded = app.recordAgreement(QStringLiteral("re-ask"));
                // Released once control is back in the event loop: this runs
                // inside the window's own button.
                if (recorded && app.termsWindow)
                    app.termsWindow.release()->deleteLater();
            });
            return recorded;
        });
    }
    termsWindow->show();
    DockPresence::follow(termsWindow.get());
    termsWindow->raise();
    termsWindow->activateWindow();
}

bool App::recordAgreement(const QString& method)
{
    const Agreement::Recorded recorded = Agreement::record(method, scheduler_.now());
    if (!recorded.saved) {
        // Agreeing that was never written down is not an agreement: the
        // gate stays shut and the user hears why.
        Permissions::log(QStringLiteral("app: the agreement could not be saved: ") + recorded.error);
        if (presentAlert)
            presentAlert({QStringLiteral("Pellix could not save your agreement"),
                          recorded.error + QStringLiteral(" Check that your home folder has room and can be "
                                                          "written to, then try again."),
                          {QStringLiteral("OK")}, [](int) {}});
        return false;
    }
    settings.privacy.termsVersion = recorded.acceptance.termsVersion;
    settings.privacy.termsAcceptedAt = recorded.acceptance.acceptedAt;
    settings.save();
    settingsChanged();
    applyVoiceSettings();
    return true;
}

bool App::termsAllowNewTake()
{
    const bool needs = termsNeedAsking();
    if (needs) {
        if (onboarding) {
            onboarding->show();
            onboarding->raise();
            onboarding->activateWindow();
        } else if (!anythingRunning()) {
            askAgreement();
        }
        hud.flash(QStringLiteral("Agree to the Terms to keep dictating."), 3);
    }
    return !needs;
}
