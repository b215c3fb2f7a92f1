// Installed applications: a .desktop entry with its Exec line, an id looked
// up through the applications folders and a mimeapps.list default. The
// input's first line is an id, its second the default listed for
// text/plain, the rest an entry's text. Whatever is chosen lies inside an
// applications folder (entries beside them wait to be picked), and an
// Exec line that expands gives a program to start.
#include "Fuzz.h"

#include "platform/DesktopEntries.h"
#include "platform/Launcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir* g_root = nullptr;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

bool insideAnApplicationsFolder(const QString& path)
{
    if (QDir::cleanPath(path) != path)
        return false;
    for (const QString& folder : platform::applicationFolders())
        if (path.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
            return true;
    return false;
}

void checkChosen(const std::optional<platform::DesktopEntry>& entry)
{
    if (!entry)
        return;
    FUZZ_CHECK(insideAnApplicationsFolder(entry->path));
    FUZZ_CHECK(!entry->name.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_root = new QTemporaryDir;
    const QString root = g_root->path();
    qputenv("XDG_DATA_HOME", (root + "/home/share").toUtf8());
    qputenv("XDG_DATA_DIRS", (root + "/usr/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/home/config").toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + "/etc").toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    // Entries beside and above the applications folders, and folders inside
    // them for ids with dashes to walk through.
    const QByteArray outside = "[Desktop Entry]\nType=Application\nName=Outside\nExec=outside %f\nMimeType=text/plain;\n";
    for (const QString& where : {root + "/outside.desktop", root + "/usr/outside.desktop",
                                 root + "/usr/share/outside.desktop", root + "/home/outside.desktop"})
        writeFile(where, outside);
    writeFile(root + "/usr/share/applications/kde4/writer.desktop",
              "[Desktop Entry]\nType=Application\nName=Writer\nExec=writer %U\nMimeType=text/plain;\n");
    QDir().mkpath(root + "/home/share/applications/x/y");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const QString id = in.line();
    const QString listed = in.line();
    const QByteArray entry = in.rest().toUtf8();
    const QString apps = g_root->path() + "/home/share/applications";
    writeFile(apps + "/fuzz.desktop", entry);
    writeFile(apps + "/x/fuzz.desktop", entry);
    writeFile(g_root->path() + "/home/config/mimeapps.list",
              "[Default Applications]\ntext/plain=" + listed.toUtf8() + "\n");

    const auto read = platform::readDesktopEntry(apps + "/fuzz.desktop", QStringLiteral("fuzz"), QStringLiteral("de_DE"), true);
    if (read) {
        FUZZ_CHECK(!read->name.isEmpty());
        const QStringList files{QStringLiteral("/tmp/a file \"quoted\" $HOME.txt"), QStringLiteral("/tmp/b")};
        if (const auto args = platform::expandExec(read->exec, {files, read->name, read->icon, read->path}))
            FUZZ_CHECK(!args->isEmpty());
    }
    checkChosen(platform::findDesktopEntry(id, true));
    checkChosen(platform::findDesktopEntry(id, false));
    checkChosen(platform::defaultAppFor(QStringLiteral("text/plain")));
    return 0;
}
