#include "platform/LoginAgent.h"
#include "platform/Files.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

namespace platform {

namespace login {

namespace {

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// systemd's own quoting: a double-quoted word with C escapes, and its
// specifier and variable signs doubled.
QString systemdWord(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            out += c;
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The desktop entry's Exec quoting: reserved characters inside double
// quotes, with backslash, quote, backtick and dollar escaped and "%" doubled.
QString execWord(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            out += c;
        out += c;
    }
    // The desktop-entry reader unescapes backslashes once more.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

QString unitText(const QString& executable)
{
    return QStringLiteral("[Unit]\n"
                          "Description=Pellix dictation\n"
                          "PartOf=graphical-session.target\n"
                          "After=graphical-session.target\n"
                          "\n"
                          "[Service]\n"
                          "Type=simple\n"
                          "ExecStart=%1\n"
                          "Restart=on-failure\n"
                          "RestartSec=2\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=graphical-session.target\n")
        .arg(systemdWord(executable));
}

QString autostartText(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Pellix\n"
                          "Comment=Dictation\n"
                          "Exec=%1 --at-login\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execWord(executable));
}

bool startsAtLogin(const Session& session, bool systemdUnit)
{
    if (systemdUnit && session.graphicalTargetActive)
        return true; // the unit's own WantedBy starts it
    if (session.autostartTargetActive)
        return true; // systemd runs the autostart entries
    // Session managers that run ~/.config/autostart themselves.
    static const QStringList desktops = {
        QStringLiteral("GNOME"),   QStringLiteral("KDE"),      QStringLiteral("XFCE"),   QStringLiteral("LXQt"),
        QStringLiteral("LXDE"),    QStringLiteral("MATE"),     QStringLiteral("X-Cinnamon"), QStringLiteral("Cinnamon"),
        QStringLiteral("Budgie"),  QStringLiteral("Unity"),    QStringLiteral("Pantheon"), QStringLiteral("Deepin"),
        QStringLiteral("UKUI"),    QStringLiteral("Enlightenment")};
    for (const QString& name : session.currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (desktops.contains(name.trimmed(), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString unitPath()
{
    return configHome() + QStringLiteral("/systemd/user/") + QLatin1String(kLabel) + QStringLiteral(".service");
}

QString autostartPath()
{
    return configHome() + QStringLiteral("/autostart/") + QLatin1String(kLabel) + QStringLiteral(".desktop");
}

} // namespace login

namespace {

std::atomic<LoginAgent*> g_installed{nullptr};

const QString kSystemctl = QStringLiteral("systemctl");

QString unitName()
{
    return QLatin1String(login::kLabel) + QStringLiteral(".service");
}

bool writeText(const QString& path, const QString& text, QString* error)
{
    QString why;
    if (files::writeAtomically(path, text.toUtf8(), false, &why))
        return true;
    if (error)
        *error = QStringLiteral("%1 could not be written: %2").arg(path, why);
    return false;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool systemctl(const QStringList& arguments, QString* error = nullptr, QByteArray* output = nullptr)
{
    const auto result = processes::run(kSystemctl, QStringList{QStringLiteral("--user")} + arguments);
    if (output)
        *output = result.output;
    if (result.started && result.exitStatus == 0)
        return true;
    if (error) {
        const QString said = QString::fromUtf8(result.errors).trimmed();
        *error = !result.started ? QStringLiteral("systemctl could not be run")
                 : said.isEmpty() ? QStringLiteral("systemctl %1 failed with status %2").arg(arguments.join(QLatin1Char(' '))).arg(result.exitStatus)
                                  : said;
    }
    return false;
}

// What this session does at login, asked now: the next login is most likely
// the same kind of session.
login::Session currentSession(bool askSystemd)
{
    login::Session session;
    session.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (askSystemd) {
        QByteArray output;
        systemctl({QStringLiteral("is-active"), QStringLiteral("graphical-session.target"),
                   QStringLiteral("xdg-desktop-autostart.target")},
                  nullptr, &output);
        const QList<QByteArray> lines = output.split('\n');
        session.graphicalTargetActive = lines.value(0).trimmed() == "active";
        session.autostartTargetActive = lines.value(1).trimmed() == "active";
    }
    return session;
}

// Properties of the unit as "Name=value" lines.
QString property(const QString& name)
{
    QByteArray output;
    if (!systemctl({QStringLiteral("show"), QStringLiteral("--property=") + name, QStringLiteral("--value"), unitName()},
                   nullptr, &output))
        return {};
    return QString::fromUtf8(output).trimmed();
}

class SystemdLoginAgent final : public LoginAgent {
public:
    // Registered means the unit and the autostart entry that starts it. The
    // unit's WantedBy only reaches sessions that start
    // graphical-session.target (GNOME, Plasma); the entry covers the session
    // managers that do not (Xfce, LXQt...). A session that runs neither
    // waits for the user to have it run autostart entries.
    Status status() override
    {
        if (!QFile::exists(login::unitPath()) || !QFile::exists(login::autostartPath()))
            return Status::notRegistered;
        QByteArray output;
        systemctl({QStringLiteral("is-enabled"), unitName()}, nullptr, &output);
        if (QString::fromUtf8(output).trimmed() != QLatin1String("enabled"))
            return Status::notRegistered;
        return login::startsAtLogin(currentSession(true), true) ? Status::enabled : Status::requiresApproval;
    }

    bool enable(QString* error) override
    {
        const QString executable = processes::ownExecutable();
        if (!writeText(login::unitPath(), login::unitText(executable), error)
            || !writeText(login::autostartPath(), login::autostartText(executable), error))
            return false;
        return systemctl({QStringLiteral("daemon-reload")}, error)
               && systemctl({QStringLiteral("enable"), unitName()}, error);
    }

    bool disable(QString* error) override
    {
        if (QFile::exists(login::autostartPath()) && !QFile::remove(login::autostartPath())) {
            if (error)
                *error = QStringLiteral("the autostart entry could not be removed");
            return false;
        }
        if (!QFile::exists(login::unitPath()))
            return true;
        if (!systemctl({QStringLiteral("disable"), unitName()}, error))
            return false;
        QFile::remove(login::unitPath());
        systemctl({QStringLiteral("daemon-reload")});
        return true;
    }

    bool supervises() const override { return true; }

    bool runs(qint64 pid) override
    {
        bool ok = false;
        const qint64 main = property(QStringLiteral("MainPID")).toLongLong(&ok);
        return ok && main > 0 && main == pid;
    }

    Kick kickstart() override
    {
        // The user manager may have started before the display was known
        // (desktops that never start graphical-session.target do not tell it).
        processes::run(kSystemctl, {QStringLiteral("--user"), QStringLiteral("import-environment"), QStringLiteral("DISPLAY"),
                                    QStringLiteral("XAUTHORITY"), QStringLiteral("XDG_CURRENT_DESKTOP")});
        const auto result = processes::run(kSystemctl, {QStringLiteral("--user"), QStringLiteral("start"), unitName()});
        Kick kick;
        kick.exitStatus = result.started ? result.exitStatus : -1;
        // systemctl's "unit not found" status.
        kick.unknownJob = kick.exitStatus == 5;
        return kick;
    }

    bool registrationIsStale() override
    {
        if (property(QStringLiteral("ExecMainStatus")) == QLatin1String("203")) // the program could not be started
            return true;
        if (property(QStringLiteral("NeedDaemonReload")) == QLatin1String("yes"))
            return true;
        const QString executable = processes::ownExecutable();
        return readText(login::unitPath()) != login::unitText(executable)
               || readText(login::autostartPath()) != login::autostartText(executable);
    }

    bool restart() override
    {
        return processes::startDetached(kSystemctl, {QStringLiteral("--user"), QStringLiteral("restart"), unitName()});
    }

    // An autostart entry without the unit starts the program unsupervised.
    bool plainLoginItemEnabled() override
    {
        return QFile::exists(login::autostartPath()) && !QFile::exists(login::unitPath());
    }
    void retirePlainLoginItem() override { QFile::remove(login::autostartPath()); }
};

// Without systemd: the autostart entry starts the program at login.
class AutostartLoginAgent final : public LoginAgent {
public:
    Status status() override
    {
        if (!QFile::exists(login::autostartPath()))
            return Status::notRegistered;
        return login::startsAtLogin(currentSession(false), false) ? Status::enabled : Status::requiresApproval;
    }
    bool enable(QString* error) override
    {
        return writeText(login::autostartPath(), login::autostartText(processes::ownExecutable()), error);
    }
    bool disable(QString* error) override
    {
        if (QFile::exists(login::autostartPath()) && !QFile::remove(login::autostartPath())) {
            if (error)
                *error = QStringLiteral("the autostart entry could not be removed");
            return false;
        }
        return true;
    }
    bool supervises() const override { return false; }
    bool runs(qint64) override { return false; }
    Kick kickstart() override { return {}; }
    bool registrationIsStale() override
    {
        return readText(login::autostartPath()) != login::autostartText(processes::ownExecutable());
    }
    bool restart() override { return false; }
    bool plainLoginItemEnabled() override { return false; }
    void retirePlainLoginItem() override {}
};

bool systemdUserSession()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QFileInfo::exists(QStringLiteral("/run/systemd/system")) && !runtime.isEmpty()
           && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
}

} // namespace

std::unique_ptr<LoginAgent> login::systemdAgent()
{
    return std::make_unique<SystemdLoginAgent>();
}

std::unique_ptr<LoginAgent> login::autostartAgent()
{
    return std::make_unique<AutostartLoginAgent>();
}

LoginAgent& LoginAgent::shared()
{
    if (LoginAgent* installed = g_installed.load())
        return *installed;
    static LoginAgent* real = (systemdUserSession() ? login::systemdAgent() : login::autostartAgent()).release();
    return *real;
}

LoginAgent* LoginAgent::install(LoginAgent* agent)
{
    return g_installed.exchange(agent);
}

} // namespace platform
