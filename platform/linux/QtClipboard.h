// QtClipboard: Clipboard over QClipboard (the X11 CLIPBOARD selection).
#pragma once

#include "platform/Clipboard.h"
#include "platform/KeptTexts.h"

#include <QDeadlineTimer>
#include <QMetaObject>

#include <memory>
#include <mutex>

namespace platform {

class QtClipboard final : public Clipboard {
public:
    // How long a snapshot of every format may take in all, and how long its
    // owner may take over one format (or one piece of it): a format it did
    // not hand over by then is left out, the others kept.
    static constexpr qint64 kSnapshotBoundMs = 3000;
    static constexpr qint64 kFormatBoundMs = 1000;

    QtClipboard();
    ~QtClipboard() override;
    int changeCount() override;
    std::optional<ClipboardContents> contents() override;
    QStringList unread() override { return unread_; }
    void prepare() override;
    // How long after prepare() every change is read ahead again.
    static constexpr qint64 kReadAheadMs = 10 * 60 * 1000;
    void write(const ClipboardContents& contents) override;
    void setText(const QString& text, std::function<void()> fetched) override;
    void clear() override;
    void setPrimaryText(const QString& text, std::function<void()> fetched) override;
    void clearPrimary() override;
    int reserve(quint64 window, const QString& text, std::function<void()> taken) override;
    void sent(int kept) override;
    void empty(int kept, bool passed = false) override;
    void release(int kept) override;
    void forgetKeptWords() override;

private:
    // A read ahead, shared with its worker thread.
    struct Ahead {
        std::mutex lock;
        int count = -1;     // the contents it is for
        bool done = false;
        std::optional<ClipboardContents> contents;
        QStringList missed;
    };
    void readAhead();
    // Puts contents on the clipboard through an owner of ours; false where
    // Qt's own must do (no X display).
    bool own(const ClipboardContents& contents, std::function<void()> fetched);

    // Shared with what we put on the clipboard, and with our own owner's thread.
    std::shared_ptr<KeptTexts> kept_;
    std::shared_ptr<Ahead> ahead_;
    QDeadlineTimer readingAhead_;
    int count_ = 0;
    QStringList unread_; // of the contents given last
    bool ours_ = false; // a change we make ourselves is counted once
    QMetaObject::Connection connection_;
};

} // namespace platform
