// Settings pages: which addresses this desktop can open, and that the
// program behind a page is started directly with its own arguments.
#include "platform/SettingsLinks.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString softwareUpdate =
    QStringLiteral("settings:software-updates");
const QString intelligence = QStringLiteral("settings:language-model");

// A PATH holding only the programs a test puts there.
class OwnPath {
public:
    OwnPath()
        : old_(qgetenv("PATH"))
    {
        qputenv("PATH", dir.path().toUtf8());
    }
    ~OwnPath() { qputenv("PATH", old_); }

    // A program that writes its arguments, one a line, to `<name>.args`.
    void program(const QString& name)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written aside and moved into place, so the file is whole once it is there.
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\" && /bin/mv \"$0.part\" \"$0.args\"\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    QString argsOf(const QString& name) const
    {
        QFile file(dir.filePath(name) + QStringLiteral(".args"));
        QDeadlineTimer deadline(30000);
        while (!file.exists() && !deadline.hasExpired())
            QThread::msleep(20);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;

private:
    QByteArray old_;
};

} // namespace

TEST(SettingsLinks, APageIsOfferedOnlyWhereAProgramShowsIt)
{
    OwnPath path;
    EXPECT_FALSE(platform::hasSettingsPage(softwareUpdate));
    EXPECT_FALSE(platform::openSettingsPage(softwareUpdate));
    EXPECT_FALSE(platform::hasSettingsPage(intelligence)) << "no desktop has an on-device model page";
    EXPECT_FALSE(platform::hasSettingsPage(QStringLiteral("not an address")));
    EXPECT_TRUE(platform::hasSettingsPage(QStringLiteral("https://example.org/help")));

    path.program(QStringLiteral("plasma-discover"));
    EXPECT_TRUE(platform::hasSettingsPage(softwareUpdate));
    EXPECT_FALSE(platform::hasSettingsPage(intelligence));
    ASSERT_TRUE(platform::openSettingsPage(softwareUpdate));
    EXPECT_EQ(path.argsOf(QStringLiteral("plasma-discover")), QStringLiteral("--mode\nupdate\n"));
}
