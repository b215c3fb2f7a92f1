#include "foundation/AppCatalog.h"

#include "platform/DesktopEntries.h"
#include "platform/Scheduler.h"

#include <QCollator>
#include <QDir>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace AppCatalog {

namespace {

constexpr qint64 kFreshSeconds = 60;

std::mutex scanning;    // held for a scan and the swap after it
std::mutex kept;        // guards the two below, held only to read or swap them
QList<App> cache;
QDateTime readAt;

std::optional<QList<App>> fresh()
{
    std::lock_guard guard(kept);
    if (!readAt.isValid() || readAt.secsTo(platform::Scheduler::shared().now()) > kFreshSeconds)
        return std::nullopt;
    return cache;
}

QList<App> keep(QList<App> scanned)
{
    std::lock_guard guard(kept);
    cache = std::move(scanned);
    readAt = platform::Scheduler::shared().now();
    return cache;
}

QList<App> scan()
{
    const QString locale = platform::messageLocale();
    QList<App> out;
    QSet<QString> names;
    QSet<QString> ids; // the first folder's entry of an id shadows the later ones
    auto consider = [&](const QString& path, const QString& id) {
        if (ids.contains(id))
            return;
        ids.insert(id);
        const auto entry = platform::readDesktopEntry(path, id, locale);
        if (!entry)
            return;
        const QString key = entry->name.toLower();
        if (entry->name.isEmpty() || names.contains(key))
            return;
        if (key.contains(QLatin1String("uninstall")) || key.contains(QLatin1String("installer"))
            || entry->name == QLatin1String("Pellix"))
            return;
        names.insert(key);
        out << App{entry->name, entry->path, entry->id.isEmpty() ? std::nullopt : std::optional(entry->id),
                   entry->icon, entry->categories};
    };
    for (const QString& folder : platform::applicationFolders()) {
        const QDir dir(folder);
        const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : entries) {
            if (info.isDir()) {
                // One level deep, as the id rules name them ("kde4-foo").
                const QDir sub(info.absoluteFilePath());
                for (const QFileInfo& inner : sub.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name))
                    consider(inner.absoluteFilePath(), info.fileName() + QLatin1Char('-') + inner.completeBaseName());
            } else if (info.fileName().endsWith(QLatin1String(".desktop"))) {
                consider(info.absoluteFilePath(), info.completeBaseName());
            }
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(),
                     [&](const App& a, const App& b) { return collator.compare(a.name, b.name) < 0; });
    return out;
}

} // namespace

QList<App> apps()
{
    if (auto list = fresh())
        return *list;
    std::lock_guard guard(scanning);
    if (auto list = fresh()) // made while this one waited
        return *list;
    return keep(scan());
}

QList<App> rescan()
{
    std::lock_guard guard(scanning);
    return keep(scan());
}

std::optional<QList<App>> known()
{
    std::lock_guard guard(kept);
    if (!readAt.isValid())
        return std::nullopt;
    return cache;
}

std::optional<App> app(const QString& name)
{
    for (const App& candidate : apps())
        if (candidate.name.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    return std::nullopt;
}

void resetForTesting()
{
    std::lock_guard guard(scanning);
    std::lock_guard guardKept(kept);
    cache.clear();
    readAt = QDateTime();
}

} // namespace AppCatalog
