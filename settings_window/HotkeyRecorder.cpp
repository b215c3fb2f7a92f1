#include "settings_window/HotkeyRecorder.h"

#include "foundation/KeyCodes.h"
#include "foundation/MacHotkeys.h"
#include "settings_window/SettingsTexts.h"

#include <QStringList>

namespace HotkeyRecorder {

namespace {

constexpr quint64 kModifierBits = KeyCodes::Shift | KeyCodes::Control | KeyCodes::Option | KeyCodes::Command;

struct Row {
    quint64 modifiers;
    QStringList keys;
    QString (*message)(const QString& key);
};

const QList<Row>& table()
{
    static const QList<Row> rows = {
        {KeyCodes::Control, {QStringLiteral("V")},
         [](const QString&) { return QStringLiteral("Ctrl+V is Paste in every app. Add Alt or Super."); }},
        {KeyCodes::Control, {QStringLiteral("C"), QStringLiteral("X"), QStringLiteral("A"), QStringLiteral("Z")},
         [](const QString& key) {
             return QStringLiteral("Ctrl+") + key + QStringLiteral(" is copy, cut, select all or undo. Add Alt or Super.");
         }},
        {KeyCodes::Control, {QStringLiteral("Q"), QStringLiteral("W")},
         [](const QString& key) {
             return QStringLiteral("Ctrl+") + key + QStringLiteral(" quits or closes a window. Add Alt or Super.");
         }},
        {KeyCodes::Control,
         {QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("F"), QStringLiteral("N"), QStringLiteral("T")},
         [](const QString& key) {
             return QStringLiteral("Ctrl+") + key + QStringLiteral(" is in most apps’ menus. Add Alt or Super.");
         }},
        {KeyCodes::Command, {QStringLiteral("SPACE")},
         [](const QString&) { return QStringLiteral("Super+Space switches the keyboard layout. Add Ctrl or Alt."); }},
        {KeyCodes::Command, {QStringLiteral("TAB")},
         [](const QString&) { return QStringLiteral("Super+Tab switches apps. Add Ctrl or Alt."); }},
        {KeyCodes::Command, {QStringLiteral("L")},
         [](const QString&) { return QStringLiteral("Super+L locks the screen. Add Ctrl or Alt."); }},
        {KeyCodes::Option, {QStringLiteral("TAB")},
         [](const QString&) { return QStringLiteral("Alt+Tab switches apps. Add Ctrl or Super."); }},
        {KeyCodes::Option, {QStringLiteral("F4")},
         [](const QString&) { return QStringLiteral("Alt+F4 closes the window. Add Ctrl or Super."); }},
    };
    return rows;
}

bool same(const Settings::Hotkey& a, const Settings::Hotkey& b)
{
    return a.key.toUpper() == b.key.toUpper() && a.control == b.control && a.option == b.option
           && a.command == b.command && a.shift == b.shift;
}

} // namespace

std::optional<QString> reserved(const QString& key, quint64 flags)
{
    const QString name = key.toUpper();
    for (const Row& row : table())
        if ((flags & kModifierBits) == row.modifiers && row.keys.contains(name))
            return row.message(name);
    return std::nullopt;
}

quint64 flagsOf(const Settings::Hotkey& hotkey)
{
    quint64 flags = 0;
    if (hotkey.shift)
        flags |= KeyCodes::Shift;
    if (hotkey.control)
        flags |= KeyCodes::Control;
    if (hotkey.option)
        flags |= KeyCodes::Option;
    if (hotkey.command)
        flags |= KeyCodes::Command;
    return flags;
}

QString label(const Settings::Hotkey& hotkey)
{
    return MacHotkeys::labelOf({hotkey.key, hotkey.control, hotkey.option, hotkey.command, hotkey.shift});
}

Decision decide(const Press& press, const Settings::Hotkey& current)
{
    // Escape always cancels, whoever pressed it.
    if (press.escape)
        return {Verdict::cancel, {}, {}};
    if (press.synthetic)
        return {Verdict::pass, {}, {}};
    Settings::Hotkey chord;
    chord.key = press.key.value_or(QString());
    chord.control = press.flags & KeyCodes::Control;
    chord.option = press.flags & KeyCodes::Option;
    chord.command = press.flags & KeyCodes::Command;
    chord.shift = press.flags & KeyCodes::Shift;
    // The recorder holds the keyboard, so the global shortcut reaches it
    // as a plain key press instead of starting dictation.
    if (press.key && same(chord, current))
        return {Verdict::already, SettingsTexts::alreadyShortcut(), {}};
    if (press.modifierOnly)
        return {Verdict::wait, {}, {}};
    if (!(press.flags & (KeyCodes::Control | KeyCodes::Option | KeyCodes::Command)))
        return {Verdict::refuse, SettingsTexts::needsModifier(), {}};
    if (!press.key)
        return {Verdict::refuse, SettingsTexts::keyUnusable(), {}};
    if (const auto message = reserved(*press.key, press.flags))
        return {Verdict::refuse, *message, {}};
    return {Verdict::accept, SettingsTexts::savedLive(), chord};
}

std::optional<QString> keyName(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return QString(QChar('A' + (qtKey - Qt::Key_A)));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return QStringLiteral("F%1").arg(qtKey - Qt::Key_F1 + 1);
    switch (qtKey) {
    case Qt::Key_Space:
        return QStringLiteral("SPACE");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QStringLiteral("TAB");
    case Qt::Key_Return:
        return QStringLiteral("RETURN");
    case Qt::Key_Escape:
        return QStringLiteral("ESCAPE");
    default:
        return std::nullopt;
    }
}

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace HotkeyRecorder
