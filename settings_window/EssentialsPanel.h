// EssentialsPanel: the Essential tab of the Voice Actions panel without
// widgets: the themed groups of built-in commands, the phrases a row shows,
// switching a command off, the second-phrase choice, and the verdicts of the
// examples that show why commands start with the wake word.
#pragma once

#include "commands/VoiceCommands.h"
#include "foundation/Settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace EssentialsPanel {

struct Group {
    QString title;
    QString help; // empty for "More"
    QList<VoiceCommands::Reference> rows;
};

// The five themed groups and then "More" (every listed row in none of them),
// each holding its rows in the reference table's order; groups left empty
// are left out.
QList<Group> groups(const QList<VoiceCommands::Reference>& listed = VoiceCommands::listed());

// The phrases a row shows: its main phrase and the chosen second one when
// the choice is still among the row's choices, else all its phrases.
QStringList shownPhrases(const VoiceCommands::Reference& row, const Settings& settings);
// The try box's example: from the first shown phrase, or the row's name.
QString tryPlaceholder(const VoiceCommands::Reference& row, const Settings& settings);

bool isOn(const Settings& settings, const QString& key);
// Off appends the key once; on removes every copy.
void setOn(Settings& settings, const QString& key, bool on);

// The second-phrase list of a row: its options ("“Never mind”"...) and the
// option marked, none when the shown phrase is not among the choices.
struct SecondChoice {
    QStringList options;
    std::optional<int> selected;
};
SecondChoice secondChoice(const VoiceCommands::Reference& row, const Settings& settings);
// Option 0 (the row's own second phrase) forgets the choice; others store it.
void pickSecond(Settings& settings, const VoiceCommands::Reference& row, int option);

// The reference row of a key, hidden rows included.
std::optional<VoiceCommands::Reference> row(const QString& key);

// The three example lines and whether each is read as a command under the
// user's wake word.
struct RuleExample {
    QString line;
    bool command = false;
};
QList<RuleExample> ruleExamples(const Settings& settings);
QString verdict(bool command);

struct SupportLevel {
    QString title;
    QString help;
    QString apps;
};
const QList<SupportLevel>& supportLevels();

} // namespace EssentialsPanel
