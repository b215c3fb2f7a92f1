#include "platform/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

namespace platform {

QStringList applicationFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList out{home + QStringLiteral("/applications")};
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString folder = QDir::cleanPath(dir) + QStringLiteral("/applications");
        if (!out.contains(folder))
            out << folder;
    }
    return out;
}

QString messageLocale()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(var);
        if (!value.isEmpty())
            return value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    }
    return {};
}

namespace {

// Undoes the escapes of a .desktop string value.
QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += next; break;
        }
    }
    return out;
}

} // namespace

std::optional<DesktopEntry> readDesktopEntry(const QString& path, const QString& id, const QString& locale,
                                             bool withNoDisplay)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QHash<QString, QString> keys;
    bool inMain = false;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key))
            keys.insert(key, unescape(line.mid(eq + 1).trimmed()));
    }
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application"))
        return std::nullopt;
    auto isTrue = [&](const char* key) { return keys.value(QString::fromLatin1(key)) == QLatin1String("true"); };
    if ((isTrue("NoDisplay") && !withNoDisplay) || isTrue("Hidden"))
        return std::nullopt;

    // Name[lang_COUNTRY], then Name[lang], then Name.
    QString name;
    if (!locale.isEmpty()) {
        name = keys.value(QStringLiteral("Name[%1]").arg(locale));
        if (name.isEmpty())
            name = keys.value(QStringLiteral("Name[%1]").arg(locale.section(QLatin1Char('_'), 0, 0)));
    }
    if (name.isEmpty())
        name = keys.value(QStringLiteral("Name"));
    if (name.isEmpty())
        return std::nullopt;
    return DesktopEntry{id,
                        name,
                        path,
                        keys.value(QStringLiteral("StartupWMClass")),
                        keys.value(QStringLiteral("Exec")),
                        keys.value(QStringLiteral("Icon")),
                        keys.value(QStringLiteral("Path")),
                        keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts),
                        isTrue("Terminal")};
}

std::optional<DesktopEntry> findDesktopEntry(const QString& id, bool withNoDisplay)
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString locale = messageLocale();
    for (const QString& folder : applicationFolders()) {
        // "a-b-c" may be a-b-c.desktop, a/b-c.desktop or a/b/c.desktop. Each
        // step is a sub-folder by name: never "." or "..", so the entry
        // found always lies inside this applications folder.
        QString rest = id;
        QString dir = folder;
        while (true) {
            const QString path = dir + QLatin1Char('/') + rest + QStringLiteral(".desktop");
            if (QFileInfo::exists(path) && QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
                return readDesktopEntry(path, id, locale, withNoDisplay);
            const qsizetype dash = rest.indexOf(QLatin1Char('-'));
            if (dash <= 0)
                break;
            const QString step = rest.left(dash);
            if (step == QLatin1String(".") || step == QLatin1String(".."))
                break;
            dir += QLatin1Char('/') + step;
            rest = rest.mid(dash + 1);
            if (!QFileInfo(dir).isDir())
                break;
        }
    }
    return std::nullopt;
}

} // namespace platform
