#include "foundation/UserDefaults.h"

#include "foundation/Paths.h"

#include "platform/Files.h"

#include <QFile>
#include <QHash>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace UserDefaults {

namespace {

std::mutex g_lock;
bool g_memory = false;
QHash<QString, QString>& memory()
{
    static QHash<QString, QString> values;
    return values;
}

QString filePath()
{
    return Paths::support() + QStringLiteral("/defaults.ini");
}

QSettings file()
{
    return QSettings(filePath(), QSettings::IniFormat);
}

// QSettings writes a new file with the usual mode (0644) and keeps the mode
// of one that is there: the file is made, or narrowed, to 0600 first.
void makePrivate()
{
    if (!platform::files::makePrivateDir(Paths::support()))
        return;
    const QByteArray name = QFile::encodeName(filePath());
    const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 0077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
}

} // namespace

std::optional<QString> string(const QString& key)
{
    std::lock_guard lock(g_lock);
    if (g_memory) {
        const auto found = memory().constFind(key);
        return found == memory().constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    const QVariant value = file().value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void set(const QString& key, const QString& value)
{
    std::lock_guard lock(g_lock);
    if (g_memory) {
        memory().insert(key, value);
        return;
    }
    makePrivate();
    QSettings settings = file();
    settings.setValue(key, value);
    settings.sync();
}

void remove(const QString& key)
{
    std::lock_guard lock(g_lock);
    if (g_memory) {
        memory().remove(key);
        return;
    }
    makePrivate();
    QSettings settings = file();
    settings.remove(key);
    settings.sync();
}

void useMemoryForTesting(bool on)
{
    std::lock_guard lock(g_lock);
    g_memory = on;
    memory().clear();
}

} // namespace UserDefaults
