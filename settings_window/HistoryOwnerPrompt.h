// HistoryOwnerPrompt: our own password dialog for the owner check before the
// history is deleted. It asks for the account's password with the reason and
// checks what was typed (OwnerCheck, off the main thread) while it stays up:
// a wrong password is said in it and it waits for another try, and so does a
// password that could not be checked; only a confirmed one closes it and
// runs what was asked. The typed bytes are handed to the check once and kept
// nowhere: the field is emptied and its text overwritten at once.
//
// Main thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace HistoryOwnerPrompt {

// Shows the dialog over the window of `from` (window-modal) and returns at
// once; confirmed runs once the owner's password was confirmed. Cancelling
// or closing runs nothing.
void request(const QString& reason, QWidget* from, std::function<void()> confirmed);

// Tests answer in place of the dialog: the fake gets the reason and types
// one password (none cancels), which is checked as the dialog checks it; an
// empty function restores the dialog.
using Typing = std::function<void(std::optional<QByteArray>)>;
void replaceForTesting(std::function<void(const QString& reason, Typing type)> fake);

// The dialog's texts.
QString message(const QString& reason);
QString informative();
QString checkingText();
QString refusedText();
QString failedText();

} // namespace HistoryOwnerPrompt
