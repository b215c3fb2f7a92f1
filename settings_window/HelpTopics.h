// HelpTopics: the Help panel's common problems, their fixes and where each
// fix's button goes, and the accordion rule, without widgets.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace HelpTopics {

// Where a topic's button leads.
enum class Go { accessibilitySettings, microphoneSettings, corrections, model, essentialCommands, general };

struct Action {
    QString title;
    Go go;
};

struct Topic {
    QString symptom;
    QString fix;  // "**" pairs mark emphasis
    std::optional<Action> action;
};

// The seven topics, in order.
const QList<Topic>& topics();

// The open flags after a click on row `clicked`: that row flips, every other
// open row closes. At most one row is open afterwards.
QList<bool> toggled(const QList<bool>& open, int clicked);

// The support line under "Email a person".
QString supportHelp(const QString& address);

} // namespace HelpTopics
