// The settings window's texts that name keys, places or programs of the
// desktop, written for this desktop in one place. Everything else the
// window says stands where it is used.
#pragma once

#include <QString>

namespace SettingsTexts {

// The shortcut recorder.
inline QString needsModifier() { return QStringLiteral("Needs at least one of Ctrl, Alt or Super."); }
inline QString keyUnusable() { return QStringLiteral("That key can’t be used."); }
inline QString alreadyShortcut() { return QStringLiteral("That’s already your shortcut."); }
inline QString savedLive() { return QStringLiteral("Saved, and live now."); }
inline QString recorderHint()
{
    return QStringLiteral("Press once to start, again to stop. Works in every app, ahead of its own shortcuts.");
}
inline QString pressCombination() { return QStringLiteral("Press a combination…"); }
inline QString sharedShortcut() { return QStringLiteral("Another program uses this shortcut too; both react to it."); }

// The footer: where the work happens.
inline QString footerTail() { return QStringLiteral(" · Everything runs on this computer"); }

// Help topics whose fix names the desktop.
inline QString fixNothingTyped()
{
    return QStringLiteral("Pellix needs **assistive technologies** switched on, the same switch screen readers "
                          "need. Open your system settings, go to Accessibility and switch it on. If it looks "
                          "like it's already on, switch it off and on again. Pellix restarts itself to pick it up.");
}
inline QString fixWrongApp()
{
    return QStringLiteral("Pellix types into **whatever app you were in when you pressed the hotkey**, not "
                          "wherever you ended up. Click into the app you want first, then press the key.");
}
inline QString fixHeardNothing()
{
    return QStringLiteral("Check the **microphone** is not muted, and that the **input device** chosen in your "
                          "Sound settings is the one you are actually speaking into. Bluetooth headsets often "
                          "switch themselves to a second, much worse microphone on a call.");
}
inline QString fixSlow()
{
    return QStringLiteral("Bigger levels are more accurate and slower. **Clear** is the everyday balance; "
                          "**Precise** is the slowest by a long way. Everything is transcribed on your own "
                          "computer, so an older machine is slower than a new one.");
}
inline QString fixHotkey()
{
    return QStringLiteral("**Another app has probably claimed the same combination.** Your desktop gives it to "
                          "whoever asked first and tells the loser nothing. Pick a different key under **General**.");
}
inline QString quickTestHelp()
{
    // What the test really does: it checks both permissions and the path
    // words take once they exist; the microphone itself needs a real voice.
    return QStringLiteral("Quick Test checks both permissions, then types, reads back and deletes text in a test "
                          "editor the way your dictation does, and tells you which step failed. About ten seconds. "
                          "Nothing leaves your computer.");
}

// The Account panel.
inline QString notLinked()
{
    return QStringLiteral("How much you dictate, which features you use, and which well-known app you were in. "
                          "Not linked to you or this computer.");
}
inline QString countedHere() { return QStringLiteral("Counted on this computer"); }
inline QString allowlistText()
{
    return QStringLiteral("If you share usage statistics, Pellix records which of these apps you dictated into. "
                          "Anything not on this list is counted only as “other”, and its name never leaves this "
                          "computer.");
}

} // namespace SettingsTexts
