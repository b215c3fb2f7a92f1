#include "commands/FormatSupport.h"
#include "Printing.h"

#include <gtest/gtest.h>

using FormatSupport::How;
using VoiceCommands::Style;

TEST(FormatSupport, MethodsPerApplication)
{
    const How keys = How::shortcut();
    const How none = How::unavailable();
    const QList<std::tuple<std::optional<QString>, Style, How>> cases = {
        {QString("com.apple.Notes"), Style::underline, keys},
        {QString("com.apple.notes"), Style::bold, none},  // exact comparison
        {QString("com.todesktop.230313mzl4w4u92"), Style::bold, keys},
        {QString("com.todesktop.230313mzl4w4u92"), Style::underline, none},
        {QString("com.microsoft.VSCode"), Style::bold, How::markers("**", "**")},
        {QString("com.microsoft.VSCode"), Style::italic, How::markers("*", "*")},
        {QString("md.obsidian"), Style::underline, none},
        {QString("com.hnc.Discord"), Style::underline, How::markers("__", "__")},
        {QString("net.whatsapp.WhatsApp"), Style::italic, How::markers("_", "_")},
        {QString("net.whatsapp.WhatsApp"), Style::bold, How::markers("*", "*")},
        {QString("net.whatsapp.WhatsApp"), Style::underline, none},
        {QString("org.mozilla.firefox"), Style::bold, none},
        {std::nullopt, Style::bold, none},
        // The same applications as this desktop names them.
        {QString("code.desktop"), Style::bold, How::markers("**", "**")},
        {QString("Code"), Style::italic, How::markers("*", "*")},
        {QString("slack"), Style::underline, keys},
        {QString("cursor.desktop"), Style::underline, none},
        {QString("com.discordapp.Discord.desktop"), Style::underline, How::markers("__", "__")},
        {QString("CODE"), Style::bold, How::markers("**", "**")},  // WM_CLASS in any case
        {QString("thunderbird"), Style::underline, keys},
        {QString("Thunderbird"), Style::bold, keys},
        {QString("org.gnome.Evolution.desktop"), Style::italic, keys},
        {QString("libreoffice-writer"), Style::underline, keys},
        {QString("org.libreoffice.LibreOffice.writer.desktop"), Style::bold, keys},
        {QString("libreoffice-impress"), Style::italic, keys},
        {QString("org.gnome.Gnote"), Style::bold, keys},
        {QString("org.gnome.Gnote"), Style::underline, none},
        {QString("org.gnome.TextEditor"), Style::bold, none},  // plain text
        {QString(""), Style::bold, none},
    };
    for (const auto& [id, style, expected] : cases)
        EXPECT_EQ(FormatSupport::how(style, id), expected) << id.value_or("(none)").toStdString() << " "
                                                           << VoiceCommands::rawValue(style).toStdString();
}
