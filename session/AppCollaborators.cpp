// The collaborators other parts of the program build (media pause, idle
// prompt, voice-action runner, choice panel), as the application object
// calls them. Each does the least those parts need until it is wired.
#include "session/App.h"

void App::mediaTakeStarted() {}

void App::mediaTakeEnded() {}

void App::showIdlePrompt(double)
{
    idlePromptShown_ = true;
}

void App::dismissIdlePrompt()
{
    idlePromptShown_ = false;
}

void App::runAction(const VoiceActions::Action& action)
{
    Permissions::log(QStringLiteral("actions: no runner in this build for ") + action.enableKey());
}

bool App::meetingRunning() const
{
    return false;
}

void App::captureMeeting(const QString&) {}

void App::endMeeting() {}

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
