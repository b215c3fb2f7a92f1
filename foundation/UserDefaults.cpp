#include "foundation/UserDefaults.h"

#include "foundation/Paths.h"

#include <QHash>
#include <QSettings>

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

QSettings file()
{
    return QSettings(Paths::support() + QStringLiteral("/defaults.ini"), QSettings::IniFormat);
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
