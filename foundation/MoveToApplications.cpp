#include "foundation/MoveToApplications.h"

#include "platform/Files.h"
#include "platform/Processes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <thread>
#include <unistd.h>

namespace MoveToApplications {

namespace {

const QString kEject = QStringLiteral("--eject-installer");

bool isUnder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString f = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path == folder || path.startsWith(f);
}

bool removableRoot(const QString& root)
{
    return root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/"));
}

// The deepest mount holding the path.
std::optional<Mount> mountOf(const QString& path, const QList<Mount>& mounts)
{
    std::optional<Mount> best;
    for (const Mount& m : mounts)
        if (isUnder(path, m.root) && (!best || m.root.size() > best->root.size()))
            best = m;
    return best;
}

bool copyFile(const QString& from, const QString& to, QString& error)
{
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        error = QStringLiteral("could not copy %1").arg(from);
        return false;
    }
    QFile::setPermissions(to, QFile::permissions(from));
    return true;
}

bool copyFolder(const QString& from, const QString& to, QString& error)
{
    if (!QDir().mkpath(to)) {
        error = QStringLiteral("could not create %1").arg(to);
        return false;
    }
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString dest = to + path.mid(from.size());
        if (info.isSymLink()) {
            // The link as written, so a relative link stays inside the copy.
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
            QFile::remove(dest);
            if (length <= 0 || !QFile::link(QFile::decodeName(QByteArray(target, int(length))), dest)) {
                error = QStringLiteral("could not link %1").arg(dest);
                return false;
            }
        } else if (info.isDir()) {
            if (!QDir().mkpath(dest)) {
                error = QStringLiteral("could not create %1").arg(dest);
                return false;
            }
        } else if (!copyFile(path, dest, error)) {
            return false;
        }
    }
    return true;
}

// Every other process running the program at the target.
void askCopiesToQuit(const QString& executable)
{
    const qint64 self = platform::processes::currentPid();
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && pid != self && platform::processes::executablePath(pid) == executable)
            platform::processes::requestQuit(pid);
    }
}

bool askModally(const QString& message, const QString& informative, const QStringList& buttons)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Pellix"), message);
    box.setInformativeText(informative);
    QList<QAbstractButton*> added;
    for (const QString& title : buttons)
        added << box.addButton(title, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (added.isEmpty())
        added << box.addButton(QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    return box.clickedButton() == added.first();
}

void quitApplication()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void ejectWhenAsked(const QStringList& arguments, const QString& prefix)
{
    const auto volume = ejectRequest(arguments, prefix);
    if (!volume)
        return;
    std::thread([volume = *volume] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        platform::processes::startDetached(QStringLiteral("gio"), {QStringLiteral("mount"), QStringLiteral("--unmount"), volume});
    }).detach();
}

// Copies, writes the desktop entry and starts the copy; the error on failure.
std::optional<QString> move(const Place& from)
{
    const QString to = target();
    const QString executable = to + QStringLiteral("/bin/pellix");
    askCopiesToQuit(executable);
    if (auto error = copyTree(from.prefix, to))
        return error;
    const QString icon = to + QStringLiteral("/share/pellix/mark.svg");
    QString why;
    if (!platform::files::writeAtomically(desktopEntryPath(), desktopEntry(executable, icon).toUtf8(), false, &why))
        return QStringLiteral("could not write %1: %2").arg(desktopEntryPath(), why);
    QStringList args;
    if (const auto volume = installerVolume(from.prefix, from.mounts); volume && removableRoot(*volume))
        args << kEject << *volume;
    // The copy waits for this process to let the instance lock go.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLIX_RELAUNCHED_FROM"), QString::number(platform::processes::currentPid()));
    if (!platform::processes::startDetached(executable, args, env))
        return QStringLiteral("could not start %1").arg(executable);
    return std::nullopt;
}

} // namespace

Place place()
{
    Place p;
    p.prefix = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        p.mounts << Mount{volume.rootPath(), QString::fromLatin1(volume.fileSystemType()), volume.isReadOnly()};
    p.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (p.downloads == QDir::homePath())
        p.downloads.clear(); // no Downloads folder of its own
    return p;
}

std::optional<QString> installerVolume(const QString& path, const QList<Mount>& mounts)
{
    const auto mount = mountOf(path, mounts);
    if (!mount || mount->root == QLatin1String("/"))
        return std::nullopt;
    static const QStringList images{QStringLiteral("iso9660"), QStringLiteral("udf"), QStringLiteral("squashfs")};
    if (removableRoot(mount->root) || (mount->readOnly && images.contains(mount->type)))
        return mount->root;
    return std::nullopt;
}

bool runningFromInstaller(const Place& place)
{
    return installerVolume(place.prefix, place.mounts).has_value() || isUnder(place.prefix, place.downloads);
}

bool runningFromInstaller() { return runningFromInstaller(place()); }

QString target() { return QDir::homePath() + QStringLiteral("/.local/opt/pellix"); }

QString desktopEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QStringLiteral("/pellix.desktop");
}

QString desktopEntry(const QString& executable, const QString& icon)
{
    // Exec quoting by the Desktop Entry rules, so a home folder with blanks stays one argument.
    QString quoted = executable;
    for (const char* c : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    // The string escapes apply before the quoting rules: every backslash is doubled once more.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Pellix\nComment=Dictation with your voice\n"
                          "Exec=\"%1\"\nIcon=%2\nTerminal=false\nCategories=Utility;Accessibility;\n")
        .arg(quoted, icon);
}

std::optional<QString> copyTree(const QString& from, const QString& to, const Trash& trash)
{
    // An older copy goes to the trash or stays where it is: never deleted.
    if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) {
        if (!(trash ? trash(to) : QFile::moveToTrash(to)))
            return QStringLiteral("could not move the older copy at %1 to the trash").arg(to);
    }
    QString error;
    if (!QDir().mkpath(to + QStringLiteral("/bin"))
        || !copyFile(from + QStringLiteral("/bin/pellix"), to + QStringLiteral("/bin/pellix"), error))
        return error.isEmpty() ? QStringLiteral("could not create %1").arg(to) : error;
    // The quick test's editor belongs with the program; other files in bin/ do not.
    const QString editor = from + QStringLiteral("/bin/pellix-test-editor");
    if (QFileInfo::exists(editor) && !copyFile(editor, to + QStringLiteral("/bin/pellix-test-editor"), error))
        return error;
    for (const char* sub : {"lib/pellix", "share/pellix"}) {
        const QString source = from + QLatin1Char('/') + QLatin1String(sub);
        if (QFileInfo(source).isDir() && !copyFolder(source, to + QLatin1Char('/') + QLatin1String(sub), error))
            return error;
    }
    return std::nullopt;
}

std::optional<QString> ejectRequest(const QStringList& arguments, const QString& prefix)
{
    const qsizetype at = arguments.indexOf(kEject);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    const QString volume = arguments.at(at + 1);
    if (!removableRoot(volume) || isUnder(prefix, volume))
        return std::nullopt;
    return volume;
}

bool offerIfNeeded(const QStringList& arguments)
{
    const Place here = place();
    ejectWhenAsked(arguments, here.prefix);
    if (!runningFromInstaller(here))
        return false;
    // Here nothing is tied to where the program lives: it moves so that it
    // outlasts the stick, image or download it came on.
    const auto volume = installerVolume(here.prefix, here.mounts);
    const QString informative = volume && removableRoot(*volume)
        ? QStringLiteral("Pellix needs to live on this computer to start at login and stay in your applications. It "
                         "will copy itself there, open, and close the installer.")
        : QStringLiteral("Pellix needs a place of its own on this computer to start at login and stay in your "
                         "applications. It will copy itself there and open from there.");
    // There is no Applications folder here: the copy goes to a folder of
    // the user's own and joins the applications menu.
    if (!askModally(QStringLiteral("Install Pellix for your account?"),
                    informative + QStringLiteral(" It goes to ") + QDir::toNativeSeparators(target())
                        + QStringLiteral(" and into your applications menu."),
                    {QStringLiteral("Install"), QStringLiteral("Quit")})) {
        quitApplication();
        return true;
    }
    if (const auto error = move(here)) {
        qWarning("pellix: moving into place failed: %s", qPrintable(*error));
        askModally(QStringLiteral("Pellix could not move itself"),
            QStringLiteral("Copy the Pellix folder onto this computer, then open Pellix from there."), {});
    }
    quitApplication();
    return true;
}

} // namespace MoveToApplications
