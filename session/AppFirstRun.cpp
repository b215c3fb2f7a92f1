// The first-run setup and the guided tour: making them, and storing what the
// setup hands back.
#include "session/App.h"

#include "firstrun/Onboarding.h"
#include "firstrun/Tour.h"
#include "foundation/DockPresence.h"
#include "foundation/MacHotkeys.h"
#include "foundation/Presence.h"

QString App::shortcutLabel() const
{
    const HotkeyBinding binding{settings.hotkey.key.toUpper(), settings.hotkey.control, settings.hotkey.option,
                                settings.hotkey.command, settings.hotkey.shift};
    return platform.hotkeys ? platform.hotkeys->label(binding) : MacHotkeys::labelOf(binding);
}

void App::startTour()
{
    const Weak weak = self_;
    Tour::show({shortcutLabel(), [weak] { with(weak, [](App& app) { app.openSettings(); }); },
                [weak] { with(weak, [](App& app) { app.runSelfTest(); }); }});
}

void App::runOnboarding()
{
    const Weak weak = self_;
    firstRunPhrases.clear();
    onboarding = std::make_unique<Onboarding>(
        int(settings.onboardingStep), shortcutLabel(),
        [weak](int step) { with(weak, [step](App& app) { app.firstRunStep(step); }); },
        [weak](bool share) { with(weak, [share](App& app) { app.firstRunPrivacy(share); }); },
        [weak](const QString& address) { with(weak, [&address](App& app) { app.firstRunEmail(address); }); },
        [weak](const QList<Settings::CustomPhrase>& phrases) {
            with(weak, [&phrases](App& app) { app.firstRunPersonal(phrases); });
        },
        !termsNeedAsking(), [weak] { with(weak, [](App& app) { app.recordAgreement(QStringLiteral("setup")); }); },
        [weak](bool flag) { with(weak, [flag](App& app) { app.firstRunFinished(flag); }); });
    Permissions::log(QStringLiteral("app: the first-run setup opens at ") + OnboardingFlow::title(onboarding->step()));
    onboarding->show();
    DockPresence::follow(onboarding.get());
    onboarding->raise();
    onboarding->activateWindow();
}

void App::firstRunStep(int step)
{
    settings.onboardingStep = step;
    settings.save();
    settingsChanged();
    applyVoiceSettings();
}

void App::firstRunPrivacy(bool share)
{
    settings.privacy.shareUsage = share;
    settings.privacy.asked = true;
    settings.save();
    settingsChanged();
    applyVoiceSettings();
}

void App::firstRunEmail(const QString& address)
{
    settings.privacy.email = address;
    settings.save();
    settingsChanged();
    applyVoiceSettings();
}

void App::firstRunPersonal(const QList<Settings::CustomPhrase>& phrases)
{
    QList<Settings::CustomPhrase>& custom = settings.voice.custom;
    const auto find = [&custom](const QString& phrase) {
        for (int i = 0; i < custom.size(); ++i)
            if (custom[i].phrase.compare(phrase, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // The setup hands its phrases over each time its personal step is done:
    // what it put there earlier in this run follows the latest answer, and a
    // field emptied since takes its phrase away. Anything else already there
    // is the user's and stays as it is.
    QStringList given;
    for (const Settings::CustomPhrase& phrase : phrases)
        given << phrase.phrase.toLower();
    for (const QString& mine : std::as_const(firstRunPhrases))
        if (!given.contains(mine))
            if (const int at = find(mine); at >= 0)
                custom.removeAt(at);
    QStringList kept;
    for (const QString& mine : std::as_const(firstRunPhrases))
        if (given.contains(mine))
            kept << mine;
    firstRunPhrases = kept;
    for (const Settings::CustomPhrase& phrase : phrases) {
        const int at = find(phrase.phrase);
        if (at < 0) {
            custom.append(phrase);
            firstRunPhrases << phrase.phrase.toLower();
        } else if (firstRunPhrases.contains(phrase.phrase.toLower())) {
            custom[at].value = phrase.value;
        }
    }
    settings.save();
    settingsChanged();
    applyVoiceSettings();
}

void App::firstRunFinished(bool refusalsAndState)
{
    if (refusalsAndState) {
        settings.voice.speech = QStringLiteral("refusalsAndState");
        settings.save();
        settingsChanged();
        applyVoiceSettings();
    }
    Presence::adoptInBackground(settings.keepAlive);
    // Released once control is back in the event loop: this runs inside the
    // window's own button.
    if (onboarding)
        onboarding.release()->deleteLater();
    // "Start dictating" while the model is still on its way says how far it
    // is. One message at a time: both open in the same corner, so the
    // shared-shortcut notice waits until the pill has gone.
    if (const std::optional<QString> missing = missingModel()) {
        hud.flash(*missing, 4);
        const Weak weak = self_;
        scheduler_.after(4.5, [weak] { with(weak, [](App& app) { app.noticeSharedShortcut(); }); });
        return;
    }
    noticeSharedShortcut();
}
