// DesktopEntries: installed applications from XDG .desktop files.
//
// applicationFolders() lists $XDG_DATA_HOME/applications then every
// $XDG_DATA_DIRS entry's applications folder (defaults as the XDG base
// directory rules say). read() parses one entry; entries that are not
// applications, or are Hidden, come back as none, and so do NoDisplay ones
// unless hidden entries are asked for (helpers that open files are often
// kept out of the menus). findDesktopEntry() finds an entry by its id.
//
// Threading: any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct DesktopEntry {
    QString id; // file name without ".desktop", sub-folders joined by '-'
    QString name; // Name, localised for the locale given
    QString path;
    QString wmClass; // StartupWMClass, "" when absent
    QString exec;
    QString icon;
    QString workingDir; // Path
    QStringList mimeTypes;
    bool terminal = false;
    QStringList categories; // Categories, such as "WebBrowser", "Player"
};

QStringList applicationFolders();
std::optional<DesktopEntry> readDesktopEntry(const QString& path, const QString& id, const QString& locale,
                                             bool withNoDisplay = false);
// The installed entry of an id ("org.gnome.Nautilus", or "kde4-kwrite" for
// kde4/kwrite.desktop), the first folder's copy winning.
std::optional<DesktopEntry> findDesktopEntry(const QString& id, bool withNoDisplay = false);
// The user's message locale from LC_ALL, LC_MESSAGES or LANG, e.g. "de_DE".
QString messageLocale();

} // namespace platform
