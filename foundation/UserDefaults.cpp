#include "foundation/UserDefaults.h"

#include "foundation/Paths.h"

#include <QSettings>

#include <mutex>

namespace UserDefaults {

namespace {

std::mutex g_lock;

QSettings file()
{
    return QSettings(Paths::support() + QStringLiteral("/defaults.ini"), QSettings::IniFormat);
}

} // namespace

std::optional<QString> string(const QString& key)
{
    std::lock_guard lock(g_lock);
    const QVariant value = file().value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void set(const QString& key, const QString& value)
{
    std::lock_guard lock(g_lock);
    QSettings settings = file();
    settings.setValue(key, value);
    settings.sync();
}

void remove(const QString& key)
{
    std::lock_guard lock(g_lock);
    QSettings settings = file();
    settings.remove(key);
    settings.sync();
}

} // namespace UserDefaults
