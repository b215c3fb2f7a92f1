// GeneralPanel: what the General panel shows and how its menus edit the
// window's copy of the settings, without widgets.
#pragma once

#include "foundation/Settings.h"

#include <QList>
#include <QString>

namespace GeneralPanel {

// One entry of a menu: what it reads and what is stored.
struct Option {
    QString label;
    QString value;
    bool operator==(const Option&) const = default;
};

// "Off" (silence) and the program's own sound set.
const QList<Option>& soundOptions();
const QList<Option>& speechOptions();
const QList<Option>& voiceOptions();

// The Spoken replies help line for a stored value.
QString speechHelp(const QString& speech);
// The Voice row (and the hairline above it) shows unless replies are off.
bool voiceRowShown(const QString& speech);
// The Voice menu's selection: "male" for male, "female" for anything else.
QString shownVoice(const QString& speakingVoice);

// The edits of the menus; each changes only its own fields.
void pickSound(Settings& settings, const QString& value);
void pickSpeech(Settings& settings, const QString& value);
void pickVoice(Settings& settings, const QString& value);

// The sentence the voice sample says.
QString voiceSample();

} // namespace GeneralPanel
