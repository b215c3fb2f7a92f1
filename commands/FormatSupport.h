// FormatSupport: how bold, italic and underline can be applied in a given
// application: by selecting the text and pressing the style's Control
// shortcut (rich-text editors, mail and chat apps), by wrapping the text in
// Markdown markers (editors that write Markdown), or not at all.
//
// Applications are named by their macOS bundle identifier or, on this
// desktop, by their .desktop id (with or without the ".desktop" ending) or
// their WM_CLASS. Bundle identifiers compare exactly; desktop ids and
// WM_CLASS names in any letter case.
#pragma once

#include "foundation/CommandWords.h"

#include <QString>

#include <optional>

namespace FormatSupport {

struct How {
    enum class Kind { shortcut, markers, unavailable };
    Kind kind = Kind::unavailable;
    QString open, close;  // markers only

    static How shortcut() { return {Kind::shortcut, {}, {}}; }
    static How markers(const QString& open, const QString& close) { return {Kind::markers, open, close}; }
    static How unavailable() { return {}; }
    bool operator==(const How&) const = default;
};

How how(VoiceCommands::Style style, const std::optional<QString>& appId);

} // namespace FormatSupport
