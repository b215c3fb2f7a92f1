#include "settings_window/GeneralPanel.h"

namespace GeneralPanel {

const QList<Option>& soundOptions()
{
    static const QList<Option> options = [] {
        QList<Option> list{{QStringLiteral("Off"), QString()}};
        for (const char* name : {"Blow", "Bottle", "Frog", "Glass", "Hero", "Morse", "Ping", "Pop", "Purr",
                                 "Submarine", "Tink"})
            list.push_back({QString::fromLatin1(name), QString::fromLatin1(name)});
        return list;
    }();
    return options;
}

const QList<Option>& speechOptions()
{
    static const QList<Option> options{
        {QStringLiteral("Off"), QStringLiteral("off")},
        {QStringLiteral("Problems only"), QStringLiteral("refusals")},
        {QStringLiteral("Problems and updates"), QStringLiteral("refusalsAndState")},
    };
    return options;
}

const QList<Option>& voiceOptions()
{
    static const QList<Option> options{
        {QStringLiteral("Female"), QStringLiteral("female")},
        {QStringLiteral("Male"), QStringLiteral("male")},
    };
    return options;
}

QString speechHelp(const QString& speech)
{
    if (speech == QLatin1String("off"))
        return QStringLiteral("Pellix stays quiet. Everything still shows on screen.");
    if (speech == QLatin1String("refusalsAndState"))
        return QStringLiteral("Says when it can’t do something, and confirms things like “Listening.”");
    return QStringLiteral("Pellix only speaks when it can’t do what you asked.");
}

bool voiceRowShown(const QString& speech)
{
    return speech != QLatin1String("off");
}

QString shownVoice(const QString& speakingVoice)
{
    return speakingVoice == QLatin1String("male") ? QStringLiteral("male") : QStringLiteral("female");
}

void pickSound(Settings& settings, const QString& value)
{
    settings.sounds.start = value;
    settings.sounds.stop = value;
}

void pickSpeech(Settings& settings, const QString& value)
{
    settings.voice.speech = value;
}

void pickVoice(Settings& settings, const QString& value)
{
    settings.voice.speakingVoice = value;
}

QString voiceSample()
{
    return QStringLiteral("Hi, I'm Pellix. Say what you want typed.");
}

} // namespace GeneralPanel
