// HistoryOwnerPrompt: our own password dialog for the owner check before the
// history is deleted. It asks for the account's password with the reason,
// hands the typed bytes over once and keeps nothing: the field is emptied and
// its text overwritten as soon as the dialog closes.
//
// Main thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace HistoryOwnerPrompt {

// done(bytes) on "Allow"; done(none) on "Cancel" or closing.
using Answer = std::function<void(std::optional<QByteArray>)>;

// Shows the dialog over the window of `from` (window-modal) and returns at once.
void ask(const QString& reason, QWidget* from, Answer done);

// Tests answer in place of the dialog; an empty function restores it.
void replaceForTesting(std::function<void(const QString& reason, Answer done)> fake);

// The dialog's texts.
QString message(const QString& reason);
QString informative();

} // namespace HistoryOwnerPrompt
