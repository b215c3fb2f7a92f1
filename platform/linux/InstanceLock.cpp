#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

// A folder of this user's alone: a real folder (not a link) that the user
// owns and nobody else may enter.
bool privateFolder(const QString& path)
{
    struct stat st = {};
    return !path.isEmpty() && QDir::isAbsolutePath(path) && ::lstat(QFile::encodeName(path).constData(), &st) == 0
           && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString InstanceLock::defaultPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (privateFolder(runtime))
        return runtime + QStringLiteral("/pellix.lock");
    // Without a usable runtime folder a shared place such as /tmp could be
    // taken by another user first: the lock goes under the user's own cache
    // folder instead, in a folder made private to the user.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/pellix");
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(cache);
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    return folder + QStringLiteral("/pellix.lock");
}

} // namespace platform
