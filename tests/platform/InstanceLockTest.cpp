// Where the single-instance lock lives: in the runtime folder only when that
// folder is the user's alone, otherwise in a private folder of the user's own.
#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace {

class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    ~EnvironmentVariable()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    void set(const QString& value) { qputenv(name_, QFile::encodeName(value)); }
    void unset() { qunsetenv(name_); }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST(InstanceLock, LivesInAFolderOfTheUsersAlone)
{
    QTemporaryDir home;
    EnvironmentVariable runtimeVar("XDG_RUNTIME_DIR"), cacheVar("XDG_CACHE_HOME"), homeVar("HOME");
    homeVar.set(home.path());
    cacheVar.unset();
    const QString ownCache = home.path() + "/.cache/pellix";

    const QString privateRuntime = home.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(privateRuntime));
    QFile::setPermissions(privateRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString sharedRuntime = home.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(sharedRuntime));
    QFile::setPermissions(sharedRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString linkedRuntime = home.path() + "/linked";
    ASSERT_TRUE(QFile::link(privateRuntime, linkedRuntime));

    const struct {
        const char* why;
        std::optional<QString> runtime;
        QString folder;
    } cases[] = {
        {"the runtime folder", privateRuntime, privateRuntime},
        {"unset", std::nullopt, ownCache},
        {"empty", QString(), ownCache},
        {"open to others", sharedRuntime, ownCache},
        {"a link", linkedRuntime, ownCache},
        {"relative", QStringLiteral("run"), ownCache},
        {"missing", home.path() + "/gone", ownCache},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.runtime)
            runtimeVar.set(*c.runtime);
        else
            runtimeVar.unset();
        const QString path = platform::InstanceLock::defaultPath();
        EXPECT_EQ(path, c.folder + "/pellix.lock");
        EXPECT_EQ(QFileInfo(c.folder).permissions() & 0x0077, 0) << "private to the user";
        platform::InstanceLock lock(path);
        EXPECT_TRUE(lock.tryAcquire());
    }

    // A chosen cache folder is used the same way.
    runtimeVar.unset();
    cacheVar.set(home.path() + "/elsewhere");
    EXPECT_EQ(platform::InstanceLock::defaultPath(), home.path() + "/elsewhere/pellix/pellix.lock");
}
