// InstanceLock: one running copy per user, decided by a record lock on a
// file (Presence keeps it in the user's data folder). The lock goes away with its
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

    // True when this process holds the lock (now or already). The lock is
    // never taken in a folder that untrustedFolder() refuses; problem() says
    // why in full sentences, as it does when the lock file cannot be opened
    // (a folder or a link in its place).
    bool tryAcquire();
    const QString& problem() const { return problem_; }
    bool held() const { return held_; }
    // The pid of another process holding the lock; 0 when none does, -1 when
    // that cannot be told (the file cannot be opened or the holder's pid is
    // not visible from here).
    qint64 holder();
    const QString& path() const { return path_; }
    // Lets the lock go (a relaunch hands it to the new copy).
    void release();

    // Why the folder holding the lock cannot be trusted with it: not a
    // folder, not this user's, or open to others' writes (they could
    // replace the lock and the socket beside it). Empty when it is fine.
    static QString untrustedFolder(const QString& folder);

private:
    bool open();
    QString path_;
    int fd_ = -1;
    bool held_ = false;
    QString problem_;
};

} // namespace platform
