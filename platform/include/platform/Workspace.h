// Workspace: running applications and the active window (EWMH).
//
// An application is known by its process, its display name and its id: the
// .desktop id (without ".desktop") when one matches its WM_CLASS, else the
// WM_CLASS class name; its WM_CLASS and its desktop entry's categories come
// along. running() also tells each application's program (the
// file its process runs, from /proc) and the arguments it was started with.
// Without a window manager, the window with input focus stands for the
// active window.
//
// Threading: main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

struct RunningApp {
    qint64 pid = 0;
    QString name; // "" when unknown
    QString id; // "" when unknown
    quint64 window = 0; // its top-level window
    QString executable; // the program's file, symbolic links resolved; "" when unknown
    QStringList arguments; // its command line after the program
    QStringList windowClass; // WM_CLASS: instance and class name ("xterm", "XTerm"); empty when unknown
    QStringList categories; // its desktop entry's Categories ("System", "TerminalEmulator")
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // The application of the active window, pid 0 when there is none.
    virtual RunningApp frontmost() = 0;
    // Applications with a managed top-level window, one per process, in
    // stacking order from the bottom.
    virtual QList<RunningApp> running() = 0;
    // Asks the window manager to raise and focus the application's window.
    virtual bool activate(qint64 pid) = 0;
    virtual bool isRunning(qint64 pid) = 0;
};

} // namespace platform
