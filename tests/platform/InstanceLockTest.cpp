// The single-instance lock between real processes, never taken in a folder
// others can change.
#include "platform/InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A copy of this test program started with PELLIX_TEST_LOCK_COPY set to a
// path takes the lock there, says how that went ("held", "busy <pid>" or
// "refused <why>") and keeps what it holds until its standard input closes.
const bool g_lockCopy = [] {
    const QString path = qEnvironmentVariable("PELLIX_TEST_LOCK_COPY");
    if (path.isEmpty())
        return false;
    platform::InstanceLock lock(path);
    if (lock.tryAcquire())
        std::printf("held\n");
    else if (!lock.problem().isEmpty())
        std::printf("refused %s\n", lock.problem().toLocal8Bit().constData());
    else
        std::printf("busy %lld\n", static_cast<long long>(lock.holder()));
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    std::_Exit(0);
}();

class Copy {
public:
    explicit Copy(const QString& lockPath)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELLIX_TEST_LOCK_COPY"), lockPath);
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationFilePath(), {});
        if (process_.waitForReadyRead(30000))
            said_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~Copy() { end(); }
    void end()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }
    const QString& said() const { return said_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QString said_;
};

QString privateFolder(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// Two processes, not one taking it twice: the second is told who holds it,
// and takes it once the first is gone however it ended.
TEST(InstanceLock, OneProcessAtATimeHoldsIt)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/Pellix/pellix.lock";
    Copy first(path);
    ASSERT_EQ(first.said(), "held");
    EXPECT_EQ(QFileInfo(folder.path() + "/Pellix").permissions() & 0x0077, 0) << "made private";
    {
        Copy second(path);
        EXPECT_EQ(second.said(), QStringLiteral("busy %1").arg(first.pid()));
    }
    platform::InstanceLock here(path);
    EXPECT_EQ(here.holder(), first.pid());
    EXPECT_FALSE(here.tryAcquire());
    first.end();
    EXPECT_EQ(here.holder(), 0);
    EXPECT_TRUE(here.tryAcquire());
    Copy third(path);
    EXPECT_EQ(third.said(), QStringLiteral("busy %1").arg(QCoreApplication::applicationPid()));
}

// Another user who may change the folder could replace the lock and the
// socket beside it: such a folder is refused, and nothing is made in it.
TEST(InstanceLock, RefusesAFolderThatIsNotTheUsersAlone)
{
    QTemporaryDir data;
    const QString folder = data.path() + "/Pellix";
    struct Case {
        const char* why;
        std::function<bool()> make;
        const char* said;
    };
    const Case cases[] = {
        {"open to everyone", [&] { return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder), 0777) == 0; },
         "Other users may change the folder"},
        {"open to the group", [&] { return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder), 0770) == 0; },
         "Other users may change the folder"},
        {"another user's",
         [&] {
             // Only the superuser can give a folder away.
             return ::geteuid() == 0 && QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder), 0700) == 0
                    && ::chown(QFile::encodeName(folder), 65534, 65534) == 0;
         },
         "belongs to another user"},
        {"a file", [&] { QFile f(folder); return f.open(QIODevice::WriteOnly); }, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        if (!c.make()) {
            std::printf("skipped: %s\n", c.why);
            continue;
        }
        Copy copy(folder + "/pellix.lock");
        EXPECT_TRUE(copy.said().startsWith("refused ")) << copy.said().toStdString();
        EXPECT_TRUE(copy.said().contains(QString::fromLatin1(c.said))) << copy.said().toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + "/pellix.lock"));
    }
    QDir(folder).removeRecursively();
    QFile::remove(folder);

    // The user's own private folder is taken.
    privateFolder(folder);
    {
        Copy copy(folder + "/pellix.lock");
        EXPECT_EQ(copy.said(), "held");
    }

    // A folder where the lock file goes is said, not taken for a held lock.
    QFile::remove(folder + "/pellix.lock");
    ASSERT_TRUE(QDir().mkpath(folder + "/pellix.lock"));
    Copy blocked(folder + "/pellix.lock");
    EXPECT_TRUE(blocked.said().startsWith("refused " + folder + "/pellix.lock is a folder")) << blocked.said().toStdString();
}
