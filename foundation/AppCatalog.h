// AppCatalog: the applications installed on this computer, from their
// .desktop entries, named as the desktop's menus show them.
//
// The list is kept for 60 seconds. Callable from any thread: one lock makes
// the staleness test, the scan and the swap one step; the list last made is
// read under a lock of its own, which a scan never holds for long. A scan
// reads every entry once, its icon included.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace AppCatalog {

struct App {
    QString name; // the localised Name
    QString url; // the .desktop file
    std::optional<QString> bundleID; // the .desktop id
    QString icon; // the entry's Icon: a theme name or a path, "" when absent
    QStringList categories; // the entry's Categories ("WebBrowser", "Player"...)
    bool operator==(const App&) const = default;
};

// Sorted by name; rescanned first when the last scan is older than 60 seconds.
QList<App> apps();
// Scans afresh now, whatever the age of the list (the settings' app list).
QList<App> rescan();
// The list as last scanned, whatever its age, without scanning or waiting
// for a scan under way; none before the first scan.
std::optional<QList<App>> known();
// The first app whose name equals name ignoring case.
std::optional<App> app(const QString& name);

// Forgets the cache (tests).
void resetForTesting();

} // namespace AppCatalog
