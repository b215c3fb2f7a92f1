// The first-run setup's own texts where they name the desktop: this desktop
// has no Mac, no System Settings privacy list and no microphone prompt, so
// these say what the user does here instead.
#pragma once

#include <QString>

namespace OnboardingTexts {

inline QString welcomeHelp()
{
    return QStringLiteral("Talk, and your words appear wherever your cursor is, in any app on your computer.");
}
inline QString privateHelp() { return QStringLiteral("Everything runs on this computer. Your voice never leaves it."); }
inline QString microphoneHelp()
{
    return QStringLiteral("Pellix only listens after you press your key. Your voice never leaves this computer.");
}
inline QString microphoneOff()
{
    return QStringLiteral("Pellix can’t hear a microphone. Open your sound settings, plug one in or switch it on, "
                          "and choose it as the input.");
}
inline QString microphoneNotAsked() { return QStringLiteral("Pellix checks once for a microphone. Have one ready."); }
inline QString openSettings() { return QStringLiteral("Open System Settings"); }
inline QString typingHelp()
{
    return QStringLiteral("Switching on your desktop’s assistive technologies lets Pellix put your words right at "
                          "your cursor.");
}
// The typing step's button switches the desktop's assistive technologies on
// itself (there is no per-program list to send the user to), so it says so.
inline QString switchOnTyping() { return QStringLiteral("Switch on assistive technologies"); }
inline QString typingOff()
{
    return QStringLiteral("Pellix types through your desktop’s assistive technologies. The button below switches "
                          "them on for your whole desktop; your system settings can switch them off again.");
}
inline QString typingFind()
{
    return QStringLiteral("Pellix asked your desktop to switch them on. If it stays off, switch on assistive "
                          "technologies under Accessibility in your system settings.");
}
inline QString restartHelp()
{
    return QStringLiteral("Sometimes your desktop only shows the change after a restart. It takes a second, and "
                          "setup comes back right here.");
}
// When the desktop has no settings program that shows the switch.
inline QString typingCommand()
{
    return QStringLiteral("Your desktop has no settings page for this. In a terminal, run: gsettings set "
                          "org.gnome.desktop.interface toolkit-accessibility true");
}

} // namespace OnboardingTexts
