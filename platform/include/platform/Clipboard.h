// Clipboard: the desktop clipboard (the X11 CLIPBOARD selection).
//
// Contents are every format the owner offers, as MIME type and bytes, so a
// snapshot puts back exactly what the user had. Another program's contents
// are read ahead, off the main thread, once prepare() was called (and again
// on each change for a while after): contents() never waits on their owner.
// It gives nothing at all when that read is missing, still running, or the
// owner did not hand everything over in time (one bound for the whole
// snapshot, about a second), so a partial copy is never taken for the whole.
// changeCount() grows by one every time the contents change, by us or by
// anyone else.
//
// On X11 the target application fetches the data from our process when it
// pastes; setText() reports that moment through fetched, so a paste is known
// to have landed.
//
// Threading: main thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

using ClipboardContents = QList<QPair<QString, QByteArray>>;

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual int changeCount() = 0;
    // Nothing when the owner did not answer in time.
    virtual std::optional<ClipboardContents> contents() = 0;
    // Starts reading the contents ahead, so a paste soon after has them.
    virtual void prepare() {}
    virtual void write(const ClipboardContents& contents) = 0;
    // Plain text; fetched runs each time another program takes it.
    virtual void setText(const QString& text, std::function<void()> fetched = {}) = 0;
    virtual void clear() = 0;
};

} // namespace platform
