// MoveToApplications: noticing at launch that the program runs from where it
// cannot stay, and offering to install itself in place.
//
// On this desktop the installer's counterparts are a removable or read-only
// mount (a USB stick or an opened disc image under /media or /run/media, an
// ISO or squashfs image) and the Downloads folder. The program's tree (bin/
// with the executable, lib/pellix and share/pellix, found relative to the
// executable) is copied to ~/.local/opt/pellix; an older copy there goes to
// the trash first (or the move stops with the error; it is never deleted)
// and a running one is asked to quit. A desktop entry in
// ~/.local/share/applications makes it a program of the desktop's menu. The
// copy is started with "--eject-installer" and the mount point, as two
// arguments (never through a shell), and unmounts that volume with
// "gio mount --unmount" 2 seconds after its own start.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace MoveToApplications {

struct Mount {
    QString root;   // mount point
    QString type;   // file system type
    bool readOnly = false;
};

// The facts the decision rests on; place() reads them from the system.
struct Place {
    QString prefix;    // the folder holding bin/, lib/ and share/
    QList<Mount> mounts;
    QString downloads; // the user's Downloads folder
};
Place place();

// The mount holding a path when it is an installer volume (removable, or a
// read-only image), else nothing.
std::optional<QString> installerVolume(const QString& path, const QList<Mount>& mounts);
// Whether the program runs from an installer location.
bool runningFromInstaller(const Place& place);
bool runningFromInstaller();

// Where the program installs itself, and its desktop entry.
QString target();
QString desktopEntryPath();
QString desktopEntry(const QString& executable, const QString& icon);

// Called first at start-up; true means start-up must stop (the program quits).
bool offerIfNeeded(const QStringList& arguments);

// Copies the program's tree from one prefix to another. An older tree there
// goes to the trash first (the desktop's, unless one is given); when it
// cannot, it is left as it was and nothing is copied. The error's text on
// failure.
using Trash = std::function<bool(const QString& path)>;
std::optional<QString> copyTree(const QString& from, const QString& to, const Trash& trash = {});

// The volume to unmount when the command line asks for it and it is a
// removable mount the program does not run from.
std::optional<QString> ejectRequest(const QStringList& arguments, const QString& prefix);

} // namespace MoveToApplications
