// Moving into place: what counts as an installer location, the eject request
// on the command line, and copying the program's tree with temporary folders.
#include "foundation/MoveToApplications.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace MoveToApplications;

namespace {

const QList<Mount> kMounts{
    {"/", "ext4", false},
    {"/usr", "ext4", true},
    {"/media/ann/Pellix Installer", "vfat", false},
    {"/run/media/ann/disc", "iso9660", true},
    {"/mnt/image", "squashfs", true},
    {"/mnt/data", "ext4", false},
};

} // namespace

TEST(MoveToApplications, InstallerLocations)
{
    const struct {
        const char* prefix;
        std::optional<QString> volume;
        bool installer;
    } cases[] = {
        {"/home/ann/.local/opt/pellix", std::nullopt, false},
        {"/usr", std::nullopt, false}, // a read-only system folder is not an installer
        {"/media/ann/Pellix Installer/pellix", QString("/media/ann/Pellix Installer"), true},
        {"/run/media/ann/disc/pellix", QString("/run/media/ann/disc"), true},
        {"/mnt/image/pellix", QString("/mnt/image"), true},
        {"/mnt/data/pellix", std::nullopt, false},
        {"/home/ann/Downloads/pellix-1.0", std::nullopt, true},
        {"/home/ann/Downloads-old/pellix", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const Place place{c.prefix, kMounts, "/home/ann/Downloads"};
        EXPECT_EQ(installerVolume(c.prefix, kMounts), c.volume) << c.prefix;
        EXPECT_EQ(runningFromInstaller(place), c.installer) << c.prefix;
    }
}

TEST(MoveToApplications, EjectRequests)
{
    const QString home = "/home/ann/.local/opt/pellix";
    const struct {
        QStringList arguments;
        QString prefix;
        std::optional<QString> volume;
    } cases[] = {
        {{"--eject-installer", "/media/ann/Pellix Installer"}, home, QString("/media/ann/Pellix Installer")},
        {{"--eject-installer", "/media/ann/it's \"$(rm -rf ~)\""}, home, QString("/media/ann/it's \"$(rm -rf ~)\"")},
        {{"--other", "--eject-installer", "/run/media/ann/disc", "--eject-installer", "/media/x"}, home,
         QString("/run/media/ann/disc")},
        {{"--eject-installer"}, home, std::nullopt},
        {{}, home, std::nullopt},
        {{"--eject-installer", "/home/ann"}, home, std::nullopt},
        {{"--eject-installer", "/media/ann/stick"}, "/media/ann/stick/pellix", std::nullopt}, // runs from it
    };
    for (const auto& c : cases)
        EXPECT_EQ(ejectRequest(c.arguments, c.prefix), c.volume) << c.arguments.join(' ').toStdString();
}

TEST(MoveToApplications, CopiesTheTreeOverAnOlderCopy)
{
    QTemporaryDir root;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    QDir().mkpath(root.path() + "/data");
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    const QString from = root.path() + "/stick/pellix";
    const QString to = root.path() + "/home/.local/opt/pellix";
    testing_support::writeFile(from + "/bin/pellix", "program");
    QFile::setPermissions(from + "/bin/pellix", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testing_support::writeFile(from + "/bin/unrelated", "not ours");
    testing_support::writeFile(from + "/bin/pellix-test-editor", "editor");
    QFile::setPermissions(from + "/bin/pellix-test-editor", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testing_support::writeFile(from + "/lib/pellix/engine/libpellix-engine.so", "engine");
    testing_support::writeFile(from + "/share/pellix/sounds/Tink.wav", "sound");
    QFile::link("libpellix-engine.so", from + "/lib/pellix/engine/libwhisper.so.1");
    testing_support::writeFile(to + "/bin/pellix", "older");
    testing_support::writeFile(to + "/share/pellix/stale.txt", "stale");

    ASSERT_EQ(copyTree(from, to), std::nullopt);
    EXPECT_EQ(testing_support::readFile(to + "/bin/pellix"), "program");
    EXPECT_TRUE(QFileInfo(to + "/bin/pellix").isExecutable());
    EXPECT_FALSE(QFile::exists(to + "/bin/unrelated"));
    EXPECT_TRUE(QFileInfo(to + "/bin/pellix-test-editor").isExecutable()) << "the quick test's editor moves along";
    EXPECT_EQ(testing_support::readFile(to + "/lib/pellix/engine/libpellix-engine.so"), "engine");
    EXPECT_EQ(QFileInfo(to + "/lib/pellix/engine/libwhisper.so.1").symLinkTarget(),
              to + "/lib/pellix/engine/libpellix-engine.so");
    EXPECT_EQ(testing_support::readFile(to + "/share/pellix/sounds/Tink.wav"), "sound");
    EXPECT_FALSE(QFile::exists(to + "/share/pellix/stale.txt"));

    EXPECT_TRUE(copyTree(root.path() + "/nowhere", root.path() + "/other").has_value());

    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

TEST(MoveToApplications, AnOlderCopyThatCannotBeTrashedIsKept)
{
    QTemporaryDir root;
    const QString from = root.path() + "/stick/pellix";
    const QString to = root.path() + "/home/.local/opt/pellix";
    testing_support::writeFile(from + "/bin/pellix", "program");
    testing_support::writeFile(to + "/bin/pellix", "older");
    testing_support::writeFile(to + "/share/pellix/mine.txt", "kept");

    QStringList asked;
    const auto error = copyTree(from, to, [&](const QString& path) {
        asked << path;
        return false; // no trash on this volume
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("trash")) << error->toStdString();
    EXPECT_EQ(asked, QStringList{to});
    EXPECT_EQ(testing_support::readFile(to + "/bin/pellix"), "older");
    EXPECT_EQ(testing_support::readFile(to + "/share/pellix/mine.txt"), "kept");

    ASSERT_EQ(copyTree(from, to, [](const QString& path) { return QDir(path).rename(path, path + ".trashed"); }),
              std::nullopt);
    EXPECT_EQ(testing_support::readFile(to + "/bin/pellix"), "program");
    EXPECT_EQ(testing_support::readFile(to + ".trashed/bin/pellix"), "older");
}

TEST(MoveToApplications, DesktopEntryQuotesTheProgram)
{
    const QString entry = desktopEntry("/home/ann b/$x/.local/opt/pellix/bin/pellix", "/i.svg");
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\nName=Pellix\n"));
    EXPECT_TRUE(entry.contains("Exec=\"/home/ann b/\\\\$x/.local/opt/pellix/bin/pellix\"\n"));
    EXPECT_TRUE(entry.contains("Icon=/i.svg\n"));
}
