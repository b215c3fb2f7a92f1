// Paste: typing text into another application through the clipboard.
//
// atCursor() puts the text on the clipboard, sends the paste chord (Ctrl+V,
// Ctrl+Shift+V in the terminals that take it) and puts the user's clipboard
// back 1.2 seconds later (UsersClipboard), unless someone copied something in the meantime.
// Quick successive pastes carry the user's contents from before the first
// one forward. On X11 the target fetches the text from us; the restore never
// runs before it has, nor while any chord is still on its way: the user's
// contents come back once, as the last chord ends.
//
// The chord waits in its program's queue until the program gets to it, which
// a program that hangs (or was stopped) may do long after. Its text is kept
// on the clipboard for that program alone, so later pastes into other
// programs and words handed back meanwhile neither take its place nor are
// pasted by it. Every chord ends exactly once, told to its owner: taken by
// its program, or not (the program went away, the user copied something
// before it got to the chord, it ignored the chord, or it did not get to it
// within kOwedBound). A chord that ends untaken pastes nothing when its
// program gets to it after all, so its words can only be handed back. One
// the user copied over is done with once its program answers about its field
// itself, kOwedBound after the chord or later: it got to the chord, and asked
// the copy's owner for its paste.
//
// sendKey() posts one press of a virtual key code with exactly the given
// modifier flags (KeyCodes.h). Nothing is posted unless the accessibility bus
// is on; nothing is pasted into a password field, nor into a field whose
// program did not say what it is (it may be a password field).
//
// Main thread only. The clipboard snapshot is never logged.
#pragma once

#include "foundation/UsersClipboard.h"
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
    focusMoved, // the text is on the clipboard; another window came to the front after the field was read
    noPasteKey, // the text is on the clipboard; the program in front is a terminal whose paste key is not known
};

// What is known of the focused field before a paste.
struct PasteField {
    bool answered = true; // its program told what it is
    bool heard = false; // the program itself answered, with its focused element: it runs
    bool secure = false;
    bool noField = false; // its program answered that nothing in it that takes words has the focus
    QString busRole; // "" when unknown
    quint64 window = 0; // the window in front when the field was read; 0 when not known
    bool keepsClipboard = false; // words not pasted are not left on the clipboard

    static PasteField of(const platform::FocusedField& field);
};

namespace Paste {

// How a posted chord ended.
enum class Ending {
    taken, // its program took the text
    programGone, // its program ended before it did
    userCopied, // someone copied something before it did: it would paste that
    ignored, // its program answers about its field and has not taken it
    notTaken, // it did not within kOwedBound
    withdrawn, // the caller took the words back
};
using Ended = std::function<void(Ending)>;

void sendKey(int code, quint64 flags);
// Reads the focused field itself, waiting a few tens of milliseconds.
PasteOutcome atCursor(const QString& text);
// With the field read before, off the main thread, as long as it took. When
// pasted, ended runs once, as the chord ends; key names the chord for
// withdraw(). Words left on the clipboard stay there until the next words
// of ours, or, when `left` is given, as long as the claim put there lasts.
PasteOutcome atCursor(const QString& text, const PasteField& field, Ended ended = {}, int key = 0,
                      UsersClipboard::ClaimPtr* left = nullptr);

// Runs then once the target has taken the latest paste's text, or kLandBound
// seconds after the paste when it never does; at once when nothing is pending.
// Steps that read or edit the field after a paste wait for this.
void whenLanded(std::function<void()> then);

// True from a paste chord until the target has taken the text (or the bound
// has passed). Meanwhile the target waits for our clipboard answer and
// answers no accessibility call: asking it would block both programs.
bool awaitingTarget();

// The program (by process id) has a chord it has not got to yet.
bool owedBy(qint64 pid);
// Runs then once every chord of the program has ended, or `bound` seconds
// from now (none when 0); at once when none waits.
void whenTaken(qint64 pid, double bound, std::function<void()> then);
// The program answers about its field and has not taken its chords: they
// end as ignored.
void giveUp(qint64 pid);
// Ends the chord of that key as withdrawn: its program pastes nothing for
// it. False when it has ended already.
bool withdraw(int key);
// Ends every chord still on its way as withdrawn (its words were deleted):
// no program pastes them any more.
void withdrawAll();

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
inline constexpr double kLandBound = 1.0;
// How long a chord waits at most for its program; and how often the
// program is looked at meanwhile (gone? the clipboard copied over?).
inline constexpr double kOwedBound = 10.0;
inline constexpr double kOwedLook = 0.25;

// Drops every chord and restore, telling no one (tests).
void resetForTesting();

} // namespace Paste
