// Clipboard: the desktop clipboard (the X11 CLIPBOARD selection).
//
// Contents are every format the owner offers, as MIME type and bytes, so a
// snapshot puts back exactly what the user had. Another program's contents
// are read ahead, off the main thread, once prepare() was called (and again
// on each change for a while after): contents() never waits on their owner.
// It gives nothing at all when that read is missing, still running, or the
// owner handed nothing over in time. A format the owner was too slow with
// (a second for one) is left out and named by unread(), so what it did hand
// over is kept, and a partial copy is never taken for the whole.
// changeCount() grows by one every time the contents change, by us or by
// anyone else.
//
// On X11 the target application fetches the data from our process when it
// pastes; setText() reports that moment through fetched, so a paste is known
// to have landed.
//
// A paste chord waits in its program's queue until the program gets to it,
// which a program that hangs may do long after. reserve() keeps the chord's
// text for that program alone: whatever else we put on the clipboard
// meanwhile, its next ask gets its own text (or nothing, when emptied), and
// every other program gets the clipboard's contents. Asks reach us only
// while the clipboard is ours: once another program copied something, a
// program that asks gets that program's contents, and we never see it.
//
// Threading: main thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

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
    // The formats the contents given last leave out: their owner listed
    // them but did not hand them over in time (all of them, when it handed
    // none over and contents() gave nothing).
    virtual QStringList unread() { return {}; }
    // Starts reading the contents ahead, so a paste soon after has them.
    virtual void prepare() {}
    virtual void write(const ClipboardContents& contents) = 0;
    // Plain text; fetched runs each time another program takes it.
    virtual void setText(const QString& text, std::function<void()> fetched = {}) = 0;
    virtual void clear() = 0;
    // Puts plain text in the primary selection, what the middle button and
    // xterm's Shift+Insert paste (nothing where there is none); fetched runs
    // each time another program pastes it.
    virtual void setPrimaryText(const QString& text, std::function<void()> fetched)
    {
        (void)text;
        (void)fetched;
    }
    // Lets go of the primary selection while it is ours: nothing is selected
    // then. Another program's selection stays.
    virtual void clearPrimary() {}

    // Keeps text for the program that owns `window` (its top-level window;
    // 0: the window with the keyboard focus now): its next ask, after those
    // of the texts kept for it before, gets this text, and taken runs. The
    // number names the kept text for empty() and release().
    virtual int reserve(quint64 window, const QString& text, std::function<void()> taken = {}) = 0;
    // Its chord has gone out (the server took its key events): a paste the
    // program starts later is another, which a text emptied since never
    // answers (the user's own paste keys get the clipboard's contents).
    virtual void sent(int kept) { (void)kept; }
    // The ask it was kept for gets nothing at all: that chord pastes nothing.
    // passed: its program runs and went past the chord without asking (it
    // will not ask for it late), so the user's next press into it starts a
    // paste of theirs, whatever it is (a menu's Paste too).
    virtual void empty(int kept, bool passed = false) = 0;
    // Lets it go: the program's asks get the clipboard's contents again.
    virtual void release(int kept) = 0;
    // Drops the words of every kept text and of the answers given from them:
    // an ask that would have had them gets nothing.
    virtual void forgetKeptWords() = 0;
};

} // namespace platform
