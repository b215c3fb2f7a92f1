// The try-it area's side of the application object: what the settings
// window's try boxes may ask of the program, and dictation handed to a try
// box that has the keyboard focus.
#include "session/App.h"

#include "firstrun/Tour.h"
#include "settings_window/TryArea.h"

void App::installTryArea()
{
    const Weak weak = self_;
    TryArea::takeWaiting = [weak] {
        std::optional<QString> text;
        with(weak, [&](App& app) {
            if (app.sessionOn())
                text = app.router().takeWaitingText();
        });
        return text;
    };
    TryArea::showCommands = [weak] { with(weak, [](App& app) { app.showCommandReference(); }); };
    TryArea::runAction = [weak](const VoiceActions::Action& action) {
        with(weak, [&](App& app) { app.runAction(action); });
    };
    wired_ << QStringLiteral("tryArea");
}

bool App::handledByTryBox(const QString& transcript)
{
    TryArea* area = TryArea::takingDictation();
    Tour* tour = area ? nullptr : Tour::takingDictation();
    if ((!area || !area->run) && !tour)
        return false;
    // The stop phrase still ends the session; everything else stays in the box.
    const QList<VoiceCommands::Item> items = VoiceCommands::parse(
        transcript, VoiceCommands::Rule::wake, settings.resolvedWakeWord(), {}, {}, commandEnabled());
    for (const VoiceCommands::Item& item : items)
        if (item.kind == VoiceCommands::Item::Kind::command
            && item.command.kind == VoiceCommands::Command::Kind::stopListening)
            return false;
    if (tour)
        tour->dictate(items);
    else
        area->run(transcript, area);
    return true;
}

bool App::listeningInTryBox() const
{
    return TryArea::takingDictation() != nullptr;
}
