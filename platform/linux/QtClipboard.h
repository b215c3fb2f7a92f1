// QtClipboard: Clipboard over QClipboard (the X11 CLIPBOARD selection).
#pragma once

#include "platform/Clipboard.h"

#include <QMetaObject>

namespace platform {

class QtClipboard final : public Clipboard {
public:
    // How long a snapshot of every format may take in all.
    static constexpr qint64 kSnapshotBoundMs = 1000;

    QtClipboard();
    ~QtClipboard() override;
    int changeCount() override;
    std::optional<ClipboardContents> contents() override;
    void write(const ClipboardContents& contents) override;
    void setText(const QString& text, std::function<void()> fetched) override;
    void clear() override;

private:
    int count_ = 0;
    bool ours_ = false; // a change we make ourselves is counted once
    QMetaObject::Connection connection_;
};

} // namespace platform
