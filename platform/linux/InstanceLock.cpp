#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

InstanceLock::InstanceLock(QString path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::open()
{
    if (fd_ >= 0)
        return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd_ >= 0;
}

bool InstanceLock::tryAcquire()
{
    if (held_)
        return true;
    if (!open())
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_SETLK, &lock) != 0)
        return false;
    held_ = true;
    // The pid in the file is for people; the lock itself is what counts.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd_, 0) == 0) {
        ssize_t ignored = ::pwrite(fd_, pid.constData(), static_cast<size_t>(pid.size()), 0);
        (void)ignored;
    }
    return true;
}

qint64 InstanceLock::holder()
{
    if (held_)
        return 0;
    if (!open())
        return -1;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_GETLK, &lock) != 0)
        return -1;
    if (lock.l_type == F_UNLCK)
        return 0;
    // A holder in another pid namespace shows as 0.
    return lock.l_pid > 0 ? static_cast<qint64>(lock.l_pid) : -1;
}

void InstanceLock::release()
{
    if (fd_ >= 0)
        ::close(fd_); // closing drops the record lock
    fd_ = -1;
    held_ = false;
}

QString InstanceLock::defaultPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder + QStringLiteral("/pellix.lock");
}

} // namespace platform
