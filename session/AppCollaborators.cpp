// The collaborators other parts of the program build, as the application
// object calls them: media pause, idle prompt, voice-action runner, choice
// panel. The choice panel's window is not part of this build yet: until it
// is, an offer is kept (and answered by voice) without a window.
#include "session/App.h"

#include "presentation/IdlePrompt.h"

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

void App::showChoicePanel(const QList<Suggest::Choice>&, const QString&)
{
    choiceShown_ = true;
}

void App::hideChoicePanel()
{
    choiceShown_ = false;
}

bool App::choicePanelShown() const
{
    return choiceShown_;
}
