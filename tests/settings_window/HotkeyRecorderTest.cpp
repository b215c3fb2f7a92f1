// The shortcut recorder's rules: what each key press while recording does.
#include "foundation/KeyCodes.h"
#include "settings_window/HotkeyRecorder.h"

#include <gtest/gtest.h>

namespace {

using HotkeyRecorder::Press;
using HotkeyRecorder::Verdict;

constexpr quint64 Ctrl = KeyCodes::Control;
constexpr quint64 Alt = KeyCodes::Option;
constexpr quint64 Super = KeyCodes::Command;
constexpr quint64 Shift = KeyCodes::Shift;

Settings::Hotkey superE()
{
    return Settings::Hotkey{};  // the default: Super+E
}

struct Case {
    const char* name;
    Press press;
    Verdict verdict;
    QString message;
};

TEST(HotkeyRecorder, DecidesEveryKindOfPress)
{
    const QList<Case> cases = {
        {"our own synthetic key passes on", {QStringLiteral("V"), Ctrl, false, false, true}, Verdict::pass, {}},
        {"escape cancels silently", {QStringLiteral("ESCAPE"), 0, true, false, false}, Verdict::cancel, {}},
        {"escape cancels whoever sent it", {QStringLiteral("ESCAPE"), 0, true, false, true}, Verdict::cancel, {}},
        {"a modifier alone waits for the key", {std::nullopt, Ctrl, false, true, false}, Verdict::wait, {}},
        {"no modifier", {QStringLiteral("SPACE"), 0, false, false, false}, Verdict::refuse,
         QStringLiteral("Needs at least one of Ctrl, Alt or Super.")},
        {"shift alone does not count", {QStringLiteral("K"), Shift, false, false, false}, Verdict::refuse,
         QStringLiteral("Needs at least one of Ctrl, Alt or Super.")},
        {"a key outside the table", {std::nullopt, Ctrl | Alt, false, false, false}, Verdict::refuse,
         QStringLiteral("That key can’t be used.")},
        {"paste", {QStringLiteral("V"), Ctrl, false, false, false}, Verdict::refuse,
         QStringLiteral("Ctrl+V is Paste in every app. Add Alt or Super.")},
        {"undo", {QStringLiteral("Z"), Ctrl, false, false, false}, Verdict::refuse,
         QStringLiteral("Ctrl+Z is copy, cut, select all or undo. Add Alt or Super.")},
        {"lock screen", {QStringLiteral("L"), Super, false, false, false}, Verdict::refuse,
         QStringLiteral("Super+L locks the screen. Add Ctrl or Alt.")},
        {"switch apps", {QStringLiteral("TAB"), Alt, false, false, false}, Verdict::refuse,
         QStringLiteral("Alt+Tab switches apps. Add Ctrl or Super.")},
        {"the shortcut itself", {QStringLiteral("E"), Super, false, false, false}, Verdict::already,
         QStringLiteral("That’s already your shortcut.")},
        {"ctrl+shift+v is fine", {QStringLiteral("V"), Ctrl | Shift, false, false, false}, Verdict::accept,
         QStringLiteral("Saved, and live now.")},
        {"ctrl+alt+v is fine", {QStringLiteral("V"), Ctrl | Alt, false, false, false}, Verdict::accept,
         QStringLiteral("Saved, and live now.")},
        {"super+shift+d", {QStringLiteral("D"), Super | Shift, false, false, false}, Verdict::accept,
         QStringLiteral("Saved, and live now.")},
    };
    for (const Case& c : cases) {
        const auto decision = HotkeyRecorder::decide(c.press, superE());
        EXPECT_EQ(decision.verdict, c.verdict) << c.name;
        EXPECT_EQ(decision.message, c.message) << c.name;
    }
}

TEST(HotkeyRecorder, AcceptedChordBecomesTheBinding)
{
    const auto decision = HotkeyRecorder::decide({QStringLiteral("D"), Super | Shift, false, false, false}, superE());
    ASSERT_EQ(decision.verdict, Verdict::accept);
    EXPECT_EQ(decision.binding.key, QStringLiteral("D"));
    EXPECT_TRUE(decision.binding.command);
    EXPECT_TRUE(decision.binding.shift);
    EXPECT_FALSE(decision.binding.control);
    EXPECT_FALSE(decision.binding.option);
}

TEST(HotkeyRecorder, ReservedNeedsTheExactModifiers)
{
    EXPECT_EQ(HotkeyRecorder::reserved(QStringLiteral("s"), Ctrl),
              QStringLiteral("Ctrl+S is in most apps’ menus. Add Alt or Super."));
    EXPECT_EQ(HotkeyRecorder::reserved(QStringLiteral("W"), Ctrl),
              QStringLiteral("Ctrl+W quits or closes a window. Add Alt or Super."));
    EXPECT_EQ(HotkeyRecorder::reserved(QStringLiteral("SPACE"), Super),
              QStringLiteral("Super+Space switches the keyboard layout. Add Ctrl or Alt."));
    // Caps Lock and other bits are ignored.
    EXPECT_TRUE(HotkeyRecorder::reserved(QStringLiteral("V"), Ctrl | 0x10000).has_value());
    for (quint64 flags : {Ctrl | Shift, Ctrl | Alt, Ctrl | Super, Super, Alt, quint64(0)})
        EXPECT_FALSE(HotkeyRecorder::reserved(QStringLiteral("V"), flags).has_value()) << flags;
    EXPECT_FALSE(HotkeyRecorder::reserved(QStringLiteral("E"), Super).has_value());
}

TEST(HotkeyRecorder, LabelsAndKeyNames)
{
    Settings::Hotkey all{QStringLiteral("k"), true, true, true, true};
    EXPECT_EQ(HotkeyRecorder::label(all), QStringLiteral("Ctrl+Alt+Shift+Super+K"));
    EXPECT_EQ(HotkeyRecorder::label(superE()), QStringLiteral("Super+E"));
    EXPECT_EQ(HotkeyRecorder::keyName(Qt::Key_Q), QStringLiteral("Q"));
    EXPECT_EQ(HotkeyRecorder::keyName(Qt::Key_F12), QStringLiteral("F12"));
    EXPECT_EQ(HotkeyRecorder::keyName(Qt::Key_Backtab), QStringLiteral("TAB"));
    EXPECT_FALSE(HotkeyRecorder::keyName(Qt::Key_Print).has_value());
    EXPECT_TRUE(HotkeyRecorder::isModifierKey(Qt::Key_Super_L));
    EXPECT_FALSE(HotkeyRecorder::isModifierKey(Qt::Key_A));
}

} // namespace
