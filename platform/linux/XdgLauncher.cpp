// Launcher over .desktop entries and the XDG MIME application defaults.
#include "platform/Launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <atomic>

namespace platform {

namespace {

// A file given to a %u code travels as a URL; one already a URL stays as it is.
QString asUrl(const QString& file)
{
    const QUrl url(file);
    if (!url.scheme().isEmpty() && url.scheme().size() > 1)
        return file;
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

QString asPath(const QString& file)
{
    const QUrl url(file);
    return url.isLocalFile() ? url.toLocalFile() : file;
}

} // namespace

std::optional<QStringList> expandExec(const QString& exec, const ExecContext& context)
{
    QStringList out;
    QString arg;
    bool inArg = false; // something (maybe an empty quoted string) was started
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()
                       && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                arg += exec[++i];
            } else {
                arg += c; // field codes are not expanded inside quotes
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArg)
                out << arg;
            arg.clear();
            inArg = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            inArg = true;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            arg += exec[++i];
            inArg = true;
            continue;
        }
        if (c != QLatin1Char('%')) {
            arg += c;
            inArg = true;
            continue;
        }
        if (i + 1 >= exec.size())
            return std::nullopt;
        const char code = exec[++i].toLatin1();
        const bool alone = !inArg && (i + 1 == exec.size() || exec[i + 1].isSpace());
        switch (code) {
        case '%':
            arg += QLatin1Char('%');
            inArg = true;
            break;
        case 'f':
        case 'u': {
            const QString file = context.files.isEmpty()
                ? QString()
                : (code == 'f' ? asPath(context.files.front()) : asUrl(context.files.front()));
            if (alone) {
                if (!file.isEmpty())
                    out << file;
            } else {
                arg += file;
                inArg = true;
            }
            break;
        }
        case 'F':
        case 'U':
        case 'i':
            if (!alone)
                return std::nullopt; // list codes stand alone
            if (code == 'i') {
                if (!context.icon.isEmpty())
                    out << QStringLiteral("--icon") << context.icon;
            } else {
                for (const QString& file : context.files)
                    out << (code == 'F' ? asPath(file) : asUrl(file));
            }
            break;
        case 'c':
            arg += context.name;
            inArg = true;
            break;
        case 'k':
            arg += context.entryPath;
            inArg = true;
            break;
        case 'd':
        case 'D':
        case 'n':
        case 'N':
        case 'v':
        case 'm':
            break; // deprecated: removed
        default:
            return std::nullopt;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        out << arg;
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

namespace {

QStringList mimeappsLists()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (configDirs.isEmpty())
        configDirs = QStringLiteral("/etc/xdg");
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower();

    QStringList folders{configHome};
    folders += configDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders += applicationFolders();
    QStringList out;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            out << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        out << folder + QStringLiteral("/mimeapps.list");
    }
    return out;
}

// The ids listed for a type under [Default Applications] of one file.
QStringList defaultsIn(const QString& path, const QString& mimeType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    bool inDefaults = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inDefaults || eq <= 0 || line.left(eq).trimmed() != mimeType)
            continue;
        QStringList ids;
        for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = id.trimmed();
            ids << (trimmed.endsWith(QLatin1String(".desktop")) ? trimmed.chopped(8) : trimmed);
        }
        return ids;
    }
    return {};
}

std::optional<DesktopEntry> handlerOf(const QString& mimeType)
{
    for (const QString& list : mimeappsLists())
        for (const QString& id : defaultsIn(list, mimeType))
            if (auto entry = findDesktopEntry(id, true); entry && !entry->exec.isEmpty())
                return entry;
    for (const QString& folder : applicationFolders()) {
        const QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            // Only the installed copy of an id counts.
            const auto entry = findDesktopEntry(info.completeBaseName(), true);
            if (entry && entry->path == info.absoluteFilePath() && entry->mimeTypes.contains(mimeType)
                && !entry->exec.isEmpty())
                return entry;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<DesktopEntry> defaultAppFor(const QString& mimeType)
{
    QStringList pending{mimeType};
    QStringList seen;
    const QMimeDatabase db;
    while (!pending.isEmpty()) {
        const QString type = pending.takeFirst();
        if (seen.contains(type))
            continue;
        seen << type;
        if (auto entry = handlerOf(type))
            return entry;
        const QMimeType known = db.mimeTypeForName(type);
        if (known.isValid())
            pending += known.parentMimeTypes();
    }
    return std::nullopt;
}

namespace {

class XdgLauncher final : public Launcher {
public:
    bool launch(const QString& desktopFile, const QStringList& files) override
    {
        const auto entry = readDesktopEntry(desktopFile, QFileInfo(desktopFile).completeBaseName(), messageLocale(), true);
        if (!entry)
            return false;
        return start(*entry, files);
    }

    bool openPath(const QString& path) override
    {
        const QFileInfo info(path);
        if (!info.exists())
            return false;
        const QString type = QMimeDatabase().mimeTypeForFile(info).name();
        const auto entry = defaultAppFor(type);
        return entry && start(*entry, {info.absoluteFilePath()});
    }

private:
    static bool start(const DesktopEntry& entry, const QStringList& files)
    {
        // %f and %u take one file: one start per file, as the rules say.
        const bool single = !entry.exec.contains(QLatin1String("%F")) && !entry.exec.contains(QLatin1String("%U"));
        if (single && files.size() > 1) {
            bool all = true;
            for (const QString& file : files)
                all = start(entry, {file}) && all;
            return all;
        }
        auto args = expandExec(entry.exec, {files, entry.name, entry.icon, entry.path});
        if (!args)
            return false;
        if (entry.terminal) {
            const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
            if (terminal.isEmpty())
                return false;
            args->prepend(QStringLiteral("-e"));
            args->prepend(terminal);
        }
        const QString program = args->takeFirst();
        const QString resolved = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
        if (resolved.isEmpty())
            return false;
        QProcess process;
        process.setProgram(resolved);
        process.setArguments(*args);
        process.setStandardInputFile(QProcess::nullDevice());
        const QString dir = entry.workingDir.isEmpty() ? QDir::homePath() : entry.workingDir;
        process.setWorkingDirectory(QFileInfo(dir).isDir() ? dir : QDir::homePath());
        return process.startDetached();
    }
};

std::atomic<Launcher*> g_launcher{nullptr};

} // namespace

Launcher& Launcher::shared()
{
    if (Launcher* installed = g_launcher.load())
        return *installed;
    static XdgLauncher real;
    return real;
}

Launcher* Launcher::install(Launcher* launcher)
{
    return g_launcher.exchange(launcher);
}

} // namespace platform
