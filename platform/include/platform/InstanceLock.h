// InstanceLock: one running copy per user, decided by a record lock on a
// file in the runtime folder ($XDG_RUNTIME_DIR). The lock goes away with its
// process, however that process ends, so a crashed copy never blocks the
// next one. The holder's pid is read from the lock itself, so it is known
// even before the holder has written anything into the file.
#pragma once

#include <QString>

namespace platform {

class InstanceLock {
public:
    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process holds the lock (now or already).
    bool tryAcquire();
    bool held() const { return held_; }
    // The pid of another process holding the lock; 0 when none does, -1 when
    // that cannot be told (the file cannot be opened or the holder's pid is
    // not visible from here).
    qint64 holder();
    const QString& path() const { return path_; }
    // Lets the lock go (a relaunch hands it to the new copy).
    void release();

    // "pellix.lock" in $XDG_RUNTIME_DIR when that is a folder of this user's
    // alone; otherwise in "pellix" under the user's cache folder
    // ($XDG_CACHE_HOME or ~/.cache), made 0700 when missing.
    static QString defaultPath();

private:
    bool open();
    QString path_;
    int fd_ = -1;
    bool held_ = false;
};

} // namespace platform
