// Processes: other processes of this user, by pid and /proc.
//
// - executablePath: what /proc/<pid>/exe points to (a replaced binary's
//   " (deleted)" mark removed); empty when the process is gone or not ours.
// - requestQuit / forceQuit: SIGTERM / SIGKILL.
// - run: a program with an argument list (never a shell line), standard
//   input from /dev/null (or given bytes: runFeeding), waiting for its end;
//   startDetached: one that outlives us.
// - tieToParent: a child we wait for ends with us, even when we are killed.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace platform::processes {

qint64 currentPid();
QString executablePath(qint64 pid);
QString ownExecutable();
// Running and not a zombie.
bool alive(qint64 pid);
bool requestQuit(qint64 pid);
bool forceQuit(qint64 pid);

struct RunResult {
    bool started = false; // false: the program could not be started, or did not end in time
    int exitStatus = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error
};
RunResult run(const QString& program, const QStringList& arguments, int timeoutMs = 15000);
// The same with the bytes of input on its standard input and its standard
// output thrown away; standard error is drained while it runs. No time
// limit with timeoutMs < 0.
RunResult runFeeding(const QString& program, const QStringList& arguments, const QByteArray& input,
                     int timeoutMs = -1);
// Sets up the process (before it starts) so that it is killed when this
// process ends in any way, SIGKILL included. Used for every child we wait
// for; run() and runFeeding() tie theirs.
void tieToParent(QProcess& process);
// The environment is this process's unless one is given.
bool startDetached(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment = QProcessEnvironment());

} // namespace platform::processes
