// Launcher: starts installed applications from their .desktop entries and
// opens files and folders with the application the desktop chose for them,
// always as a program with an argument list, never through a shell.
//
// expandExec() turns an entry's Exec value into that argument list by the
// Desktop Entry Specification's rules: the value is split at unquoted blanks,
// double quotes group an argument in which \" \` \$ and \\ stand for the
// character, and the field codes are expanded (%f %F %u %U with the given
// files, %i the icon, %c the name, %k the entry's path, %% a percent sign;
// deprecated codes are dropped). A field code always expands to whole
// arguments (or one part of an argument), so a file name with blanks or
// quotes stays one argument; inside quotes nothing is expanded. Malformed
// values (an unclosed quote, an unknown field code, a list code that does not
// stand alone) give nothing.
//
// defaultAppFor() follows the XDG MIME applications rules: the defaults of
// mimeapps.list in the config and data folders, then the installed entries
// that list the type, then those of the type's parents.
//
// Linux: QProcess::startDetached. Fake: FakeLauncher.
// Threading: main thread only (expandExec and defaultAppFor: any thread).
#pragma once

#include "platform/DesktopEntries.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct ExecContext {
    QStringList files; // paths or URLs to open
    QString name; // %c
    QString icon; // %i ("--icon" and the icon, when there is one)
    QString entryPath; // %k
};
std::optional<QStringList> expandExec(const QString& exec, const ExecContext& context = {});

// The .desktop entry chosen to open this MIME type, when there is one.
std::optional<DesktopEntry> defaultAppFor(const QString& mimeType);

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts the entry at this .desktop path with the given files; false when
    // the entry is unreadable, its Exec malformed or the program not started.
    virtual bool launch(const QString& desktopFile, const QStringList& files = {}) = 0;
    // Opens a file or folder with its default application; false when there is
    // none or it could not be started.
    virtual bool openPath(const QString& path) = 0;

    // The real service, made on first use; a test installs its own with
    // install() and restores with nullptr.
    static Launcher& shared();
    // Returns the one it replaces, for the caller to put back.
    static Launcher* install(Launcher* launcher);
};

} // namespace platform
