#include "settings_window/HelpTopics.h"

#include "settings_window/SettingsTexts.h"

namespace HelpTopics {

const QList<Topic>& topics()
{
    static const QList<Topic> list{
        {QStringLiteral("Nothing gets typed"), SettingsTexts::fixNothingTyped(),
         Action{QStringLiteral("Open Accessibility settings"), Go::accessibilitySettings}},
        {QStringLiteral("The text went into the wrong app"), SettingsTexts::fixWrongApp(), std::nullopt},
        {QStringLiteral("It didn’t hear anything"), SettingsTexts::fixHeardNothing(),
         Action{QStringLiteral("Open Microphone settings"), Go::microphoneSettings}},
        {QStringLiteral("It gets names and technical words wrong"),
         QStringLiteral("Add them under **Words to get right** in Corrections. Pellix primes on those words and "
                        "stops guessing at them. If it still struggles, **Sharp** under Model is noticeably better "
                        "at names and accents."),
         Action{QStringLiteral("Go to Corrections"), Go::corrections}},
        {QStringLiteral("It feels slow"), SettingsTexts::fixSlow(), Action{QStringLiteral("Go to Model"), Go::model}},
        {QStringLiteral("A command deleted nothing"),
         QStringLiteral("Pellix only removes **text it typed itself**, within the last minute and a half. If you "
                        "have typed or clicked since, it refuses rather than deleting something it did not write."),
         Action{QStringLiteral("See the commands"), Go::essentialCommands}},
        {QStringLiteral("The hotkey does nothing"), SettingsTexts::fixHotkey(),
         Action{QStringLiteral("Change the hotkey"), Go::general}},
    };
    return list;
}

QList<bool> toggled(const QList<bool>& open, int clicked)
{
    QList<bool> next = open;
    for (int i = 0; i < next.size(); ++i)
        next[i] = (i == clicked) ? !open[i] : false;
    return next;
}

QString supportHelp(const QString& address)
{
    return address
           + QStringLiteral(". A person reads it, there is no ticket system. Say what you expected and what happened "
                            "instead.");
}

} // namespace HelpTopics
