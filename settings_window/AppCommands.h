// AppCommands: the pure side of the app-control card at the top of the Apps
// tab: its sample-command grid, the line that counts the installed apps, the
// search over them, each row's detail line, and the short spoken name
// suggested for an app whose name starts with its maker's.
//
// The apps are the desktop's installed applications (AppCatalog: .desktop
// entries, named as the menus show them). Pure and thread-safe.
#pragma once

#include "foundation/AppCatalog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace AppCommands {

// The programs the sample commands name: ones installed on this computer,
// each of a kind that suits its verb where there is one (a browser to switch
// to, a player to quit), no program twice.
struct Examples {
    QString open;
    QString switchTo;
    QString hide;
    QString quit;
};
Examples examples(const QList<AppCatalog::App>& installed);

struct Cell {
    QString title;
    QString sample;
};
// Three rows of two cells, row by row.
QList<Cell> grid(const Examples& names);

// The maker words a short name may follow ("google", "visual"...).
const QStringList& makerPrefixes();

// The short name suggested for `name` among the installed names, or none:
// two words or more, a maker word first, a last word of three characters or
// more without digits that no other installed name ends in after a space.
std::optional<QString> shortName(const QString& name, const QStringList& installed);

// "All 12 on this computer. …" or "12 on this computer, 2 switched off.".
QString countLine(int apps, int blocked);

// The apps whose name holds the query (trimmed of spaces and tabs) ignoring
// case; an empty query keeps them all. Catalogue order.
QList<AppCatalog::App> matching(const QList<AppCatalog::App>& apps, const QString& query);
// The query as the search uses it: trimmed of spaces and tabs only.
QString trimmedQuery(const QString& query);

// A row's detail: "Switched off", or the verbs with the short name when there is one.
QString detail(bool off, const std::optional<QString>& shortName);

// "  No app called “…”." for a search that finds nothing.
QString nothingFound(const QString& query);

// blockedApps after one app's switch changed: every copy of the name goes,
// and it comes back once at the end when the app was switched off.
QStringList switched(const QStringList& blocked, const QString& name, bool on);

} // namespace AppCommands
