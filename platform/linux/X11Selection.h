// X11Selection: reads every format of the CLIPBOARD selection over a
// connection of its own, so it can run on any thread and never waits on the
// owner longer than its bound. Formats come back as Qt names them (MIME
// types; the X text targets as "text/plain"), ready for QMimeData.
#pragma once

#include "platform/Clipboard.h"

#include <QtGlobal>

#include <optional>

namespace platform {

// Every format of the clipboard; empty when nobody owns it; nothing when the
// owner did not hand everything over within boundMs, or the display could
// not be opened.
std::optional<ClipboardContents> x11ReadClipboard(qint64 boundMs);

} // namespace platform
