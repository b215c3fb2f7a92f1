// ReferenceContents: what "What can I say?" lists, built afresh from the
// settings of the moment: the built-in commands that are switched on under
// plain headings, the user's own phrases, and the voice actions that are on.
// Pure; the caller shows the result.
#pragma once

#include "foundation/Settings.h"
#include "settings_window/CommandsPanel.h"

namespace ReferenceContents {

// `actionsAllowed`: the owner controls let voice actions run now.
CommandsPanel::Content build(const Settings& settings, bool actionsAllowed);

// The wake word as the parser hears it, for showing: the resolved words
// joined by a space with a capital first letter, or "Pellix".
QString wakeLabel(const Settings& settings);

} // namespace ReferenceContents
