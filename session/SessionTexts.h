// The session's texts that name keys, places or programs of the desktop,
// written for this desktop in one place. Spoken lines stay as recorded.
#pragma once

#include <QString>
#include <QStringList>

namespace SessionTexts {

inline QString copiedPressPaste() { return QStringLiteral("Couldn’t type here. It’s copied, press Ctrl+V."); }
// Words said into a terminal that pastes only the primary selection (xterm),
// where Ctrl+V is a control character.
inline QString copiedPastePrimary()
{
    return QStringLiteral("Couldn’t type here. It’s copied, paste with Shift+Insert or the middle button.");
}
inline QString wordsNotTyped()
{
    return QStringLiteral("Your words aren’t being typed. They’ll be copied when you stop.");
}
inline QString workingOut(const QString& app) { return QStringLiteral("Working out your words for ") + app + QStringLiteral("…"); }
inline QString slowSegmentText(const QString& app)
{
    return QStringLiteral("Still working on your words for ") + app
        + QStringLiteral(". This line is taking much longer than usual.");
}
inline QString takeNotTyped()
{
    return QStringLiteral("Your computer locked or slept, so that take wasn’t typed. It’s in History and copied.");
}
inline QString micDeniedTitle() { return QStringLiteral("Pellix can't hear you"); }
inline QString micDeniedText()
{
    return QStringLiteral("Your system hasn't given Pellix a microphone. Open your system settings → Sound → "
                          "Input, choose a microphone and make sure it isn't muted.");
}
inline QString accessibilityTitle() { return QStringLiteral("Pellix can't type yet"); }
inline QString accessibilityText()
{
    return QStringLiteral("Turn on assistive technologies under your system settings → Accessibility. If it "
                          "looks like it's already on, switch it off and on again. Pellix restarts itself once "
                          "you've done it.");
}
// In the pill as a take or a session starts while typing is off.
inline QString typingOffAtStart()
{
    return QStringLiteral("Typing is off, so your words will be copied to the clipboard.");
}
// In the pill once a take, when the language model is too slow on this
// computer to wait for.
inline QString modelTooSlow()
{
    return QStringLiteral("The language model is too slow here, so Polished uses its rules alone.");
}
// In the pill while the language model reads a loosely worded request.
inline QString readingRequest() { return QStringLiteral("Working on your request…"); }
inline QString accessibilityRequestText()
{
    return QStringLiteral("Pellix types into other programs through your desktop's assistive technologies, and "
                          "they are switched off. Switch them on now? It's a setting for your whole desktop; your "
                          "system settings can switch it off again.");
}
inline QString switchOn() { return QStringLiteral("Switch on"); }
inline QString openSystemSettings() { return QStringLiteral("Open System Settings"); }
inline QString notNow() { return QStringLiteral("Not now"); }
inline QString restartTitle() { return QStringLiteral("Restart Pellix to finish"); }
inline QString restartBody()
{
    return QStringLiteral("If you switched typing on in your system settings, a quick restart lets Pellix see it.");
}
inline QString restart() { return QStringLiteral("Restart"); }
// A save that failed (a full disk, a folder gone read-only): the file on
// disk is as it was.
inline QString historyNotKept() { return QStringLiteral("Couldn’t keep those words in History. Is the disk full?"); }
inline QString diskFullWhileListening()
{
    return QStringLiteral("The disk is full. Your words are kept in memory and typed as usual; free some space.");
}
// The disk still full and memory holding all it may for it: the take ends.
inline QString memoryFullStopped()
{
    return QStringLiteral("The disk is full and there’s no more room in memory, so listening stopped. "
                          "Everything you said before is kept; free some space.");
}
// A take asked for while the disk is full and memory already holds all it may.
inline QString noRoomToListen()
{
    return QStringLiteral("The disk is full and there’s no room in memory to listen. Free some space and try again.");
}
inline QString settingsNotSaved() { return QStringLiteral("Couldn’t save your settings. Is the disk full?"); }
// No speech model on disk: said in the pill as the words of the model
// downloads (how far the first one has come, or where to get one).
inline QString noModelSpoken() { return QStringLiteral("There's no speech model yet. Get one in Settings, under Model."); }
inline QString modelArrived(const QString& model, const QString& shortcut)
{
    return model + QStringLiteral(" is in. Press ") + shortcut + QStringLiteral(" and talk.");
}
inline QString sharedShortcutTitle(const QString& shortcut)
{
    return QStringLiteral("Another program uses ") + shortcut + QStringLiteral(" too");
}
inline QString sharedShortcutBody()
{
    return QStringLiteral("Pellix still hears it, but that program reacts to it as well. Choose a shortcut of your "
                          "own to keep them apart.");
}
inline QString changeShortcut() { return QStringLiteral("Change shortcut"); }
// The program a card about words the user copied over says may paste the
// copy when it wakes (CommandRunner names it so); "" when it names none.
inline QString wakingIn(const QString& title)
{
    const QString before = QStringLiteral("You copied something before ");
    const QString took = QStringLiteral(" took your words");
    const qsizetype end = title.indexOf(took);
    if (!title.startsWith(before) || end < before.size() || !title.contains(QStringLiteral("when it wakes")))
        return {};
    return title.mid(before.size(), end - before.size());
}
// Words that join a card naming words the user copied over: named too, and
// so is every program that may still paste the copy when it wakes.
inline QString namedBesideTheUsersCopy(const QStringList& waking = {})
{
    QString out = QStringLiteral("More words weren’t typed. They’re in History; your copy stays on the clipboard");
    if (waking.isEmpty())
        return out + QLatin1Char('.');
    QString who = waking.last();
    if (waking.size() > 1)
        who = QStringList(waking.mid(0, waking.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" or ") + who;
    return out + QStringLiteral(", and ") + who
        + (waking.size() > 1 ? QStringLiteral(" may paste it when they wake.") : QStringLiteral(" may paste it when it wakes."));
}
// A copy of the user's that came back without the formats its program was
// too slow to hand over.
inline QString partlyBackTitle() { return QStringLiteral("Part of your copy couldn’t be read back"); }
inline QString missedNamed(const QStringList& missed)
{
    QStringList what;
    const auto add = [&](const char* kind) {
        if (!what.contains(QLatin1String(kind)))
            what << QLatin1String(kind);
    };
    for (const QString& type : missed) {
        if (type.startsWith(QLatin1String("image/")))
            add("picture");
        else if (type.startsWith(QLatin1String("text/plain")) || type == QLatin1String("UTF8_STRING")
                 || type == QLatin1String("STRING") || type == QLatin1String("TEXT")
                 || type == QLatin1String("COMPOUND_TEXT"))
            add("text");
        else if (type.startsWith(QLatin1String("text/")) || type.contains(QLatin1String("rtf")))
            add("formatting");
        else
            add("other formats");
    }
    QString named = what.value(0);
    if (what.size() > 1)
        named = QStringList(what.mid(0, what.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + what.last();
    return named;
}
inline QString partlyBackBody(const QStringList& missed)
{
    return QStringLiteral("The program you copied from was too slow to hand over its ") + missedNamed(missed)
        + QStringLiteral(". The rest is back on your clipboard; copy it again there to paste it all.");
}
// A copy of the user's its program was too slow to hand over at all: the
// dictated words stay on the clipboard.
inline QString nothingBackTitle() { return QStringLiteral("Your copy couldn’t be read back"); }
inline QString nothingBackBody(const QStringList& missed)
{
    return QStringLiteral("The program you copied from was too slow to hand over its ") + missedNamed(missed)
        + QStringLiteral(", so your dictated words are still on the clipboard. Copy it again there to paste it.");
}
inline QString voiceActionsOff() { return QStringLiteral("Voice actions aren’t available right now. Your words are copied."); }
inline QString voiceActionsOffSpoken() { return QStringLiteral("Voice actions aren't available, so I copied your words."); }

} // namespace SessionTexts
