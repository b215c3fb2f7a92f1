#include "EwmhWorkspace.h"

#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include "X11Display.h"
#include "X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cerrno>
#include <vector>

namespace platform {


void EwmhWorkspace::loadEntries()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (entriesAt_.isValid() && entriesAt_.secsTo(now) < 60)
        return;
    entriesAt_ = now;
    byClass_.clear();
    const QString locale = messageLocale();
    const QStringList folders = applicationFolders();
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const QDir dir(*it);
        for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files)) {
            const auto entry = readDesktopEntry(info.absoluteFilePath(), info.completeBaseName(), locale);
            if (!entry)
                continue;
            byClass_.insert(entry->id.toLower(), *entry);
            if (!entry->wmClass.isEmpty())
                byClass_.insert(entry->wmClass.toLower(), *entry);
        }
    }
}

RunningApp EwmhWorkspace::describe(unsigned long window)
{
    RunningApp app;
    Display* dpy = x11Display();
    const Window client = window ? x11ClientOf(dpy, window) : None;
    if (client == None)
        return app;
    app.window = client;
    const auto pids = x11WindowList(dpy, client, "_NET_WM_PID");
    if (!pids.empty())
        app.pid = static_cast<qint64>(pids.front());
    XClassHint hint{};
    if (XGetClassHint(dpy, client, &hint)) {
        const QString cls = QString::fromLocal8Bit(hint.res_class);
        const QString res = QString::fromLocal8Bit(hint.res_name);
        XFree(hint.res_name);
        XFree(hint.res_class);
        app.windowClass = {res, cls};
        loadEntries();
        const auto it = byClass_.constFind(cls.toLower());
        const auto alt = byClass_.constFind(res.toLower());
        if (it != byClass_.constEnd() || alt != byClass_.constEnd()) {
            const DesktopEntry& entry = it != byClass_.constEnd() ? *it : *alt;
            app.id = entry.id;
            app.name = entry.name;
            app.categories = entry.categories;
        } else {
            app.id = cls;
            app.name = cls;
        }
    }
    return app;
}

RunningApp EwmhWorkspace::frontmost()
{
    Display* dpy = x11Display();
    if (!dpy)
        return {};
    if (x11HasWindowManager(dpy)) {
        const auto active = x11WindowList(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW");
        if (!active.empty() && active.front() != 0)
            return describe(active.front());
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return {};
    return describe(x11TopLevelOf(dpy, focus));
}

QList<RunningApp> EwmhWorkspace::running()
{
    QList<RunningApp> out;
    Display* dpy = x11Display();
    if (!dpy)
        return out;
    const std::vector<unsigned long> windows = x11TopLevels(dpy);
    QSet<qint64> seen;
    for (unsigned long w : windows) {
        const RunningApp app = describe(w);
        if (app.pid == 0 || seen.contains(app.pid))
            continue;
        seen.insert(app.pid);
        RunningApp described = app;
        described.executable = processes::executablePath(app.pid);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(app.pid));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> parts = cmdline.readAll().split('\0');
            for (qsizetype i = 1; i < parts.size(); ++i)
                if (!(i == parts.size() - 1 && parts[i].isEmpty())) // the closing NUL
                    described.arguments << QFile::decodeName(parts[i]);
        }
        out << described;
    }
    return out;
}

bool EwmhWorkspace::activate(qint64 pid)
{
    Display* dpy = x11Display();
    if (!dpy)
        return false;
    for (const RunningApp& app : running()) {
        if (app.pid != pid)
            continue;
        if (x11HasWindowManager(dpy)) {
            x11RequestActive(dpy, app.window);
            return true;
        }
        const Window top = x11TopLevelOf(dpy, app.window);
        return x11Checked(dpy, [&] {
            XRaiseWindow(dpy, top ? top : app.window);
            XSetInputFocus(dpy, app.window, RevertToParent, CurrentTime);
        });
    }
    return false;
}

bool EwmhWorkspace::isRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // A process that has exited but not been reaped yet has quit all the same.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || (line[close + 2] != 'Z' && line[close + 2] != 'X');
}

} // namespace platform
