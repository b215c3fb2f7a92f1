// AppsTab: the pure side of the Voice Actions panel's Apps tab: the three
// voice actions it shows, the enable rule, what the actions try box answers
// for a request, the checks a new send destination must pass, the journal
// folder in short form, and the user's Shortcuts.
//
// On this desktop reminders are tasks in the desktop's calendar store and
// notes are Markdown files, so the texts that name the Mac's own apps name
// those instead. Shortcuts are the executables in the "Shortcuts" folder of
// the actions folder (the action runner runs them directly, never through a
// shell). Pure apart from installedShortcuts(), which reads that folder.
#pragma once

#include "actions/VoiceActions.h"
#include "foundation/Settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace AppsTab {

struct Shown {
    QString key;
    QString title;
    QString detail;
    QStringList examples;
};
// Reminders, Notes, Journal, in that order.
const QList<Shown>& shown();
// The send row, offered only while "send" is not held back.
const Shown& sendRow();
bool sendOffered();

// The enable rule of the switches and the try box: "apps" while app control
// is not off; any other key while switched on and not held back.
bool isEnabled(const QString& key, const Settings& settings);

// The example shown in a try box: the first example and ".", or
// "Pellix, <title in lower case>." without examples.
QString tryPhrase(const Shown& row);

// What the actions try box says about a request, and the action it really
// carries out (only opening a place or an app is carried out).
struct Verdict {
    QString said;
    std::optional<VoiceActions::Action> run;
};
Verdict tryRequest(const QString& text, const Settings& settings);

// Why a destination cannot be added, in the order the form checks, or none.
// `target` is the webhook address (trimmed here) or the picked Shortcut.
std::optional<QString> destinationProblem(const QString& name, VoiceActions::Destination::Kind kind,
                                          const QString& target, const QList<VoiceActions::Destination>& existing);
// The line under a stored destination.
QString destinationHelp(const VoiceActions::Destination& destination);

// The folder path with the home folder shown as "~".
QString shortPath(const QString& path, const QString& home);

// The user's Shortcuts: executables in the folder, sorted by name.
QStringList installedShortcuts(const QString& folder);

// What "… needs access to …" says when an action's switch is refused.
QString accessRefused(const QString& what);

} // namespace AppsTab
