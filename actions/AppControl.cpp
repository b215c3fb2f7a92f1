#include "actions/AppControl.h"

#include "platform/AppWindows.h"
#include "platform/DesktopEntries.h"
#include "platform/Files.h"
#include "platform/Desktop.h"
#include "platform/Launcher.h"
#include "platform/Processes.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

using Outcome = AppControl::Outcome;
using platform::AppWindows;

AppControl::AppControl()
    : AppControl(*platform::Desktop::shared().workspace, AppWindows::shared(), platform::Launcher::shared(),
                 platform::processes::currentPid())
{
}

AppControl::AppControl(platform::Workspace& workspace, AppWindows& windows, platform::Launcher& launcher,
                       qint64 ownPid)
    : workspace_(workspace), windows_(windows), launcher_(launcher), ownPid_(ownPid)
{
}

AppControl::~AppControl()
{
    *alive_ = false;
}

Outcome AppControl::app(VoiceActions::AppVerb verb, const QString& name)
{
    using VoiceActions::AppVerb;
    switch (verb) {
    case AppVerb::closeWindow: return closeFrontWindow();
    case AppVerb::minimize: return minimizeFrontWindow();
    case AppVerb::quit:
        if (name.isEmpty())
            return quitFront();
        break;
    case AppVerb::open:
    case AppVerb::hide: break;
    }

    const auto entry = AppCatalog::app(name);
    if (!entry)
        return Outcome::quiet(QStringLiteral("Can’t find %1 on this computer").arg(name));
    const auto pid = runningPid(*entry);
    switch (verb) {
    case AppVerb::open:
        if (!openApp(*entry))
            tellLate(Outcome::quiet(QStringLiteral("Couldn’t open %1").arg(name)));
        return Outcome::done(QStringLiteral("Opening %1").arg(name));
    case AppVerb::hide: {
        if (!pid)
            return Outcome::quiet(QStringLiteral("%1 isn’t open").arg(name));
        bool any = false;
        for (quint64 window : windows_.windowsOf(*pid))
            any = windows_.minimize(window) || any;
        if (!any)
            return Outcome::quiet(QStringLiteral("Couldn’t hide %1").arg(name));
        return Outcome::done(QStringLiteral("%1 hidden").arg(name));
    }
    case AppVerb::quit: {
        if (!pid)
            return Outcome::quiet(QStringLiteral("%1 isn’t open").arg(name));
        bool any = false;
        for (quint64 window : windows_.windowsOf(*pid))
            any = windows_.close(window) == AppWindows::Close::requested || any;
        if (!any)
            return Outcome::quiet(QStringLiteral("Couldn’t quit %1").arg(name));
        return Outcome::done(QStringLiteral("Quitting %1").arg(name));
    }
    default: return {};
    }
}

Outcome AppControl::closeFrontWindow()
{
    const platform::RunningApp front = workspace_.frontmost();
    if (front.pid == 0 && front.window == 0)
        return {};
    if (front.window == 0)
        return Outcome::quiet(QStringLiteral("No window to close"));
    switch (windows_.close(front.window)) {
    case AppWindows::Close::requested: return Outcome::done(QStringLiteral("Closed"));
    case AppWindows::Close::unsupported: return Outcome::quiet(QStringLiteral("No window to close"));
    case AppWindows::Close::failed: break;
    }
    return Outcome::quiet(QStringLiteral("Couldn’t close that window"));
}

Outcome AppControl::minimizeFrontWindow()
{
    const platform::RunningApp front = workspace_.frontmost();
    if (front.pid == 0 && front.window == 0)
        return {};
    if (front.window == 0)
        return Outcome::quiet(QStringLiteral("No window to minimise"));
    if (!windows_.minimize(front.window))
        return Outcome::quiet(QStringLiteral("Couldn’t minimise that window"));
    return Outcome::done(QStringLiteral("Minimised"));
}

Outcome AppControl::quitFront()
{
    const platform::RunningApp front = workspace_.frontmost();
    if (front.pid == 0 || front.pid == ownPid_)
        return Outcome::quiet(QStringLiteral("No app in front to quit"));
    const QString name = front.name.isEmpty() ? QStringLiteral("the app") : front.name;
    QList<quint64> windows = windows_.windowsOf(front.pid);
    if (windows.isEmpty() && front.window)
        windows << front.window;
    bool any = false;
    for (quint64 window : windows)
        any = windows_.close(window) == AppWindows::Close::requested || any;
    if (!any)
        return Outcome::quiet(QStringLiteral("Couldn’t quit %1").arg(name));
    return Outcome::done(QStringLiteral("Quitting %1").arg(name));
}

Outcome AppControl::openJournal(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Journal.md"));
    // A journal that could not be started is not there to open, which is said below.
    if (!QFileInfo::exists(path))
        platform::files::writeAtomically(path, "# Journal\n");
    if (!openPath(path))
        tellLate(Outcome::quiet(QStringLiteral("Couldn’t open your journal")));
    return Outcome::done(QStringLiteral("Opening your journal"));
}

// After the "Opening" report, as a start that fails is known only then.
void AppControl::tellLate(const Outcome& outcome)
{
    platform::Scheduler::shared().onMain([alive = std::weak_ptr<bool>(alive_), this, outcome] {
        const auto live = alive.lock();
        if (live && *live && onLate)
            onLate(outcome);
    });
}

std::optional<AppCatalog::App> AppControl::installed(const QStringList& desktopIds)
{
    const QList<AppCatalog::App> apps = AppCatalog::apps();
    for (const QString& id : desktopIds)
        for (const AppCatalog::App& app : apps)
            if (app.bundleID == id)
                return app;
    return std::nullopt;
}

bool AppControl::openApp(const AppCatalog::App& app)
{
    if (const auto pid = runningPid(app))
        return workspace_.activate(*pid);
    return launcher_.launch(app.url);
}

bool AppControl::openPath(const QString& path)
{
    return launcher_.openPath(path);
}

std::optional<qint64> AppControl::runningPid(const AppCatalog::App& app)
{
    const QList<platform::RunningApp> running = workspace_.running();
    if (app.bundleID && !app.bundleID->isEmpty())
        for (const platform::RunningApp& r : running)
            if (r.pid > 0 && r.id.compare(*app.bundleID, Qt::CaseInsensitive) == 0)
                return r.pid;
    // A window whose class names no installed entry is known by its program,
    // as the entry starts it.
    const auto entry =
        platform::readDesktopEntry(app.url, app.bundleID.value_or(QString()), platform::messageLocale(), true);
    const auto command =
        entry ? platform::expandExec(entry->exec, {{}, entry->name, entry->icon, entry->path}) : std::nullopt;
    if (!command || command->isEmpty())
        return std::nullopt;
    QSet<QString> claimed;
    for (const AppCatalog::App& installed : AppCatalog::apps())
        if (installed.bundleID)
            claimed.insert(installed.bundleID->toLower());
    for (const platform::RunningApp& r : running)
        if (r.pid > 0 && !claimed.contains(r.id.toLower()) && startedBy(*command, r))
            return r.pid;
    return std::nullopt;
}

bool AppControl::startedBy(const QStringList& command, const platform::RunningApp& running)
{
    if (command.isEmpty() || running.executable.isEmpty())
        return false;
    const QString program = command.first().contains(QLatin1Char('/'))
        ? command.first()
        : QStandardPaths::findExecutable(command.first());
    const QString resolved = QFileInfo(program).canonicalFilePath();
    if (resolved.isEmpty() || resolved != QFileInfo(running.executable).canonicalFilePath())
        return false;
    // One program can be several entries (an interpreter and its scripts, a
    // browser and its web apps): every argument the entry gives must be there.
    for (qsizetype i = 1; i < command.size(); ++i)
        if (!running.arguments.contains(command[i]))
            return false;
    return true;
}
