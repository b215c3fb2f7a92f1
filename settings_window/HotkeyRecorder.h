// HotkeyRecorder: the rules of the shortcut recorder, without widgets.
//
// A recorded shortcut is kept as the settings store it: a key name of the
// global shortcut's key table (MacHotkeys) and four modifiers. On this
// desktop Command is Super and Option is Alt, so the combinations refused
// here are those a Linux desktop and its programs already use: Ctrl with a
// clipboard, undo or menu letter, Alt+Tab, Super+L and the like.
#pragma once

#include "foundation/Settings.h"

#include <QString>

#include <optional>

namespace HotkeyRecorder {

// One key press while recording: the key's name in the key table (none for a
// key outside it), the held modifiers as KeyCodes flags, and what kind of
// press it is.
struct Press {
    std::optional<QString> key;
    quint64 flags = 0;
    bool escape = false;        // the Escape key
    bool modifierOnly = false;  // Shift, Ctrl, Alt, Super... pressed alone
    bool synthetic = false;     // sent by this program (the desktop layer says)
};

enum class Verdict {
    pass,     // not ours to judge: the press goes on unchanged, recording continues
    wait,     // swallowed, recording continues (a modifier on its way to a chord)
    cancel,   // swallowed, recording ends without a message
    refuse,   // swallowed, recording ends with the message in the hint
    already,  // the global shortcut itself: say so and end
    accept,   // the new binding is saved and registered
};

struct Decision {
    Verdict verdict = Verdict::pass;
    QString message;
    Settings::Hotkey binding;  // for accept
};

// What a key press while recording does; current is the shortcut in force.
Decision decide(const Press& press, const Settings::Hotkey& current);

// The message for a combination the desktop or most programs keep, or none.
// Only the exact modifier set of a table row counts; the key is compared
// upper-cased.
std::optional<QString> reserved(const QString& key, quint64 flags);

// The KeyCodes flags of a stored shortcut.
quint64 flagsOf(const Settings::Hotkey& hotkey);

// What the box shows for a shortcut: "Ctrl+Alt+Shift+Super+E", modifiers in
// that order, the key upper-cased.
QString label(const Settings::Hotkey& hotkey);

// The key-table name of a Qt key (letters, Space, Tab, Return, Escape,
// F1...F12), or none. Shift+Tab (Backtab) is Tab.
std::optional<QString> keyName(int qtKey);
// Shift, Control, Alt, Super, Meta, AltGr, the lock keys.
bool isModifierKey(int qtKey);

} // namespace HotkeyRecorder
