#include "platform/InstanceLock.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Why the lock file at path cannot be opened (errno `error`).
QString unusableFile(const QString& path, int error)
{
    struct stat st = {};
    const bool there = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    const QString what = !there ? QString()
                         : S_ISDIR(st.st_mode) ? QStringLiteral("a folder")
                         : S_ISLNK(st.st_mode) ? QStringLiteral("a link")
                         : !S_ISREG(st.st_mode) ? QStringLiteral("not a plain file")
                                                : QString();
    if (!what.isEmpty())
        return QStringLiteral("%1 is %2, where Pellix keeps its lock file. Pellix will not start until it is moved away.")
            .arg(path, what);
    return QStringLiteral("Pellix cannot open its lock file %1 (%2).").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

InstanceLock::InstanceLock(QString path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::open()
{
    if (fd_ >= 0)
        return true;
    const QString folder = QFileInfo(path_).absolutePath();
    files::makePrivateDir(folder);
    problem_ = untrustedFolder(folder);
    if (!problem_.isEmpty()) {
        problem_ += QStringLiteral(" Pellix keeps its lock there and will not start until the folder is yours alone.");
        return false;
    }
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        problem_ = unusableFile(path_, errno);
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

QString InstanceLock::untrustedFolder(const QString& folder)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("The folder %1 cannot be read.").arg(folder);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(folder);
    if (st.st_uid != ::getuid())
        return QStringLiteral("The folder %1 belongs to another user.").arg(folder);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("Other users may change the folder %1.").arg(folder);
    return {};
}

} // namespace platform
