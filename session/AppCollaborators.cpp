// The collaborators other parts of the program build, as the application
// object calls them: media pause, idle prompt, voice-action runner, choice
// panel.
#include "session/App.h"

#include "presentation/IdlePrompt.h"
#include "presentation/Screens.h"

void App::mediaTakeStarted()
{
    media.takeStarted();
}

void App::mediaTakeEnded()
{
    media.takeEnded();
}

void App::showIdlePrompt(double seconds)
{
    const Weak weak = self_;
    IdlePrompt::show(
        seconds, [weak] { with(weak, [](App& app) { app.idleKeep(); }); },
        [weak] { with(weak, [](App& app) { app.stopSession(); }); });
}

void App::dismissIdlePrompt()
{
    if (IdlePrompt* prompt = IdlePrompt::current())
        prompt->dismiss();
}

bool App::idlePromptShown() const
{
    return IdlePrompt::current() != nullptr;
}

void App::runAction(const VoiceActions::Action& action)
{
    actions().run(action, settings.actions);
}

bool App::meetingRunning() const
{
    return actions_ && actions_->meeting.has_value();
}

void App::captureMeeting(const QString& text)
{
    actions().capture(text);
}

void App::endMeeting()
{
    actions().endMeeting(settings.actions.folderURL());
}

void App::showChoicePanel(const QList<Suggest::Choice>& choices, const QString& words)
{
    const Weak weak = self_;
    choicePanel.onPick = [weak](int n) { with(weak, [n](App& app) { app.pickChoice(n); }); };
    choicePanel.onType = [weak](const QString& text) { with(weak, [&](App& app) { app.typeChoice(text); }); };
    choicePanel.onCancel = [weak] { with(weak, [](App& app) { app.cancelChoice(); }); };
    // Beside the bird, or where the hidden bird would stand.
    const FloatingBird::Resting place = birdPlace();
    QRectF screen;
    for (const Screens::Area& area : Screens::all())
        if (screen.isNull() || area.frame.contains(place.art.center()))
            screen = area.visible;
    choicePanel.show(choices, words, place.art, screen, place.facesLeft);
}

void App::hideChoicePanel()
{
    choicePanel.hide();
}

bool App::choicePanelShown() const
{
    return choicePanel.shown();
}
