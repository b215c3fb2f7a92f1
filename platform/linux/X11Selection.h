// X11Selection: the CLIPBOARD selection over connections of our own, so the
// user's clipboard can be read on any thread without waiting on its owner
// past a bound, and put back exactly as it was.
//
// A snapshot names each format by its X target: MIME types as they are, and
// the X text targets (UTF8_STRING, STRING, TEXT, COMPOUND_TEXT) by their own
// names, since an owner may give each different bytes (an ASCII text/plain
// beside a UTF-8 UTF8_STRING). A format whose reply had another type than
// its target, or items of 16 or 32 bits, carries that type and size after
// the name on lines of their own. Empty formats are kept, and so are formats
// sent in pieces (INCR). Qt's clipboard cannot hand such a snapshot back (it
// serves every X text target from its one text/plain), so an owner of ours
// does.
#pragma once

#include "platform/Clipboard.h"

#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace platform {

// Every format of the clipboard the owner hands over, within boundMs in all
// and with formatMs at most between its words (the reply, or the next piece
// of one); empty when nobody owns it. A format it did not hand over in time
// is left out and named in missed. Nothing when it did not list its formats
// in time, handed none over (every format it listed named in missed), or the
// display could not be opened.
std::optional<ClipboardContents> x11ReadClipboard(qint64 formatMs, qint64 boundMs, QStringList* missed = nullptr);

// Whether these contents name X targets that only x11OwnClipboard gives back
// as they were (contents made of MIME types alone Qt gives back too).
bool x11NeedsOwnOwner(const ClipboardContents& contents);

// The programs a text is kept for on the clipboard (KeptTexts), asked by
// the owner's thread for each request: whether the requestor's program has
// one (its TARGETS then name the text targets), and what a request of a
// paste started at `time`, for a target, gets: none when not one of a kept text's (the
// contents answer it), else the text, or nothing at all.
struct X11KeptAsks {
    std::function<bool(quint32 requestor)> keptFor;
    std::function<std::optional<std::optional<QString>>(quint32 requestor, quint32 time, const QString& target)> ask;
    // Told, on the owner's thread, once the contents (not a kept text, nor
    // the list of targets) are on their way to `requestor`.
    std::function<void(quint32 requestor)> served;
    // Told of a request the kept texts do not answer (the list of targets),
    // with its time.
    std::function<void(quint32 requestor, quint32 time)> saw;
    // Told, on the owner's thread, once another program took the clipboard.
    std::function<void()> lost;
};

// Takes the CLIPBOARD and hands every format out exactly as given (bytes,
// type and item size; large ones in pieces), until another program takes
// it; a program a text is kept for gets that text instead. Contents named
// the way Qt names them (a text/plain without the X text targets) also
// answer for UTF8_STRING, STRING and TEXT. False where there is no X display
// or the server did not make us the owner. Main thread.
bool x11OwnClipboard(const ClipboardContents& contents, X11KeptAsks kept = {});
// What that owner hands out while it still owns the clipboard.
std::optional<ClipboardContents> x11OwnedContents();
// Whether the X server names that owner the clipboard's owner now.
bool x11OwnerHoldsClipboard();
// Stops that owner. Its window goes, and the server leaves the clipboard
// without an owner, unless another program has taken it since. Main thread.
void x11ReleaseClipboard();

// The X server's time now; 0 when it could not be learnt. Main thread.
quint32 x11ServerTime();

} // namespace platform
