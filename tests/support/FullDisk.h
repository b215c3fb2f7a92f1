// A folder whose filesystem runs out of room on demand.
//
// As root, a 1 MiB tmpfs is mounted over the folder and fill() takes its
// last byte, so writes fail with ENOSPC as on a real full disk; called
// again, it takes whatever room came free since, as a program that keeps
// the disk full would. Where
// mounting is not allowed, fill() lowers this process's file-size limit
// instead (writes then stop short and fail with EFBIG), which reaches the
// same code paths. free() gives the room back.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testing_support {

class FullDisk {
public:
    explicit FullDisk(const QString& folder) : folder_(folder)
    {
        QDir().mkpath(folder_);
        const QByteArray where = QFile::encodeName(folder_);
        mounted_ = ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=1m,mode=0700") == 0;
    }
    ~FullDisk()
    {
        free();
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return mounted_; }

    void fill()
    {
        if (mounted_) {
            const QByteArray filler = QFile::encodeName(folder_ + QStringLiteral("/.filler"));
            const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            static const char block[4096] = {};
            while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
            }
            while (fd >= 0 && ::write(fd, block, 1) > 0) {
            }
            if (fd >= 0)
                ::close(fd);
            return;
        }
        if (limited_)
            return;
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved_;
        tight.rlim_cur = 1;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }

    void free()
    {
        if (mounted_)
            QFile::remove(folder_ + QStringLiteral("/.filler"));
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, oldHandler_);
            limited_ = false;
        }
    }

private:
    QString folder_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit saved_ {};
    void (*oldHandler_)(int) = SIG_DFL;
};

} // namespace testing_support
