// Paste: typing text into another application through the clipboard.
//
// atCursor() puts the text on the clipboard, sends the paste chord (Ctrl+V,
// Ctrl+Shift+V in the terminals that take it) and puts the user's clipboard back 1.2 seconds
// later, unless someone copied something in the meantime. Quick successive
// pastes carry the user's contents from before the first one forward. On
// X11 the target fetches the text from us; the restore never runs before it
// has (or before a short bound has passed), so it cannot paste the user's
// old contents instead.
//
// sendKey() posts one press of a virtual key code with exactly the given
// modifier flags (KeyCodes.h). Nothing is posted unless the accessibility bus
// is on; nothing is pasted into a password field, nor into a field whose
// program did not say what it is (it may be a password field).
//
// Main thread only. The clipboard snapshot is never logged.
#pragma once

#include "platform/Accessibility.h"
#include "platform/Clipboard.h"
#include "platform/Workspace.h"

#include <QString>

#include <functional>
#include <optional>

enum class PasteOutcome {
    pasted, // the paste chord was posted
    copiedOnly, // the text is on the clipboard, nothing was posted
    keysRefused, // the text is on the clipboard; access was granted but the paste keys could not be posted
    unanswered, // the text is on the clipboard; the focused program did not say what its field is
    noTextField, // the text is on the clipboard; the focused program said nothing in it has the focus
    held, // not typed and not on the clipboard: an earlier paste's text still waits there for its program
    focusMoved, // the text is on the clipboard; another window came to the front after the field was read
    noPasteKey, // the text is on the clipboard; the program in front is a terminal whose paste key is not known
};

// What is known of the focused field before a paste.
struct PasteField {
    bool answered = true; // its program told what it is
    bool secure = false;
    bool noField = false; // its program answered that nothing in it that takes words has the focus
    QString busRole; // "" when unknown
    quint64 window = 0; // the window in front when the field was read; 0 when not known

    static PasteField of(const platform::FocusedField& field);
};

namespace Paste {

void sendKey(int code, quint64 flags);
// Reads the focused field itself, waiting a few tens of milliseconds.
PasteOutcome atCursor(const QString& text);
// With the field read before, off the main thread, as long as it took.
PasteOutcome atCursor(const QString& text, const PasteField& field);

// Runs then once the target has taken the latest paste's text, or kLandBound
// seconds after the paste when it never does; at once when nothing is pending.
// Steps that read or edit the field after a paste wait for this.
void whenLanded(std::function<void()> then);

// True from a paste chord until the target has taken the text (or the bound
// has passed). Meanwhile the target waits for our clipboard answer and
// answers no accessibility call: asking it would block both programs.
bool awaitingTarget();

// True while a paste chord's text waits for its program to take it: the
// chord was sent, the program has not fetched the text, and the clipboard
// still holds it. Nothing else may go on the clipboard meanwhile, or the
// program pastes that instead once it gets to the chord.
bool owed();
// The program the owed text waits for ("" when none or unknown).
QString owedTo();
// The owed text itself.
QString owedText();
// Runs then once nothing is owed, or `bound` seconds from now.
void whenTaken(double bound, std::function<void()> then);
// The clipboard holds the text of our latest paste.
bool holdsOurs();

// How words are pasted into a program: Ctrl+V; Ctrl+Shift+V in a terminal
// known to take it; none in a terminal whose paste key is not known (xterm
// pastes only the primary selection, and takes Ctrl+V as a control
// character), where the words are handed back.
enum class PasteKey { control, controlShift, none };
PasteKey pasteKey(const platform::RunningApp& app, const QString& busRole);
// A terminal emulator, by its window class, its desktop entry's categories
// or the focused element's role: keys go to what runs in it.
bool isTerminal(const platform::RunningApp& app, const QString& busRole);

inline constexpr double kRestoreDelay = 1.2;
// How long a restore waits at most for the target to take the text.
inline constexpr double kFetchBound = 3.0;
inline constexpr double kLandBound = 1.0;

// When the clipboard still holds our latest paste and the user's contents
// wait to be put back, hands those contents over and cancels the restore:
// the caller now puts them back. Nothing otherwise.
std::optional<platform::ClipboardContents> takePendingRestore();

// Drops any pending restore (tests).
void resetForTesting();

} // namespace Paste
