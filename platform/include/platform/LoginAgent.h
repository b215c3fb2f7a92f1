// LoginAgent: starting the program at login and keeping it alive.
//
// With a systemd user session the agent is a user unit,
// "com.dravel.pellix.service", which restarts the program when it fails,
// together with an XDG autostart entry that starts the program at login: not
// every desktop starts graphical-session.target, which the unit is wanted by,
// but their session managers run autostart entries, and a program started
// that way hands over to the unit. An autostart entry without the unit is
// the "plain login item" that the agent replaces. Without systemd the agent
// is the autostart entry alone, which does not supervise the program.
//
// "enabled" means the program will really start at the next login; when this
// session runs neither the unit's target nor autostart entries (a bare window
// manager), the status is "requires approval": the user must have the
// session run them.
//
// Every call runs on the caller's thread and waits for systemctl.
#pragma once

#include <QString>

#include <memory>

namespace platform {

class LoginAgent {
public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };
    struct Kick {
        int exitStatus = -1;
        bool unknownJob = false; // the service manager does not know the job
    };

    virtual ~LoginAgent() = default;

    virtual Status status() = 0;
    // Register (on) or unregister (off); false with a readable reason on failure.
    virtual bool enable(QString* error) = 0;
    virtual bool disable(QString* error) = 0;

    // Whether the agent restarts the program (and can say which pid it runs).
    virtual bool supervises() const = 0;
    // The agent's running job is this process.
    virtual bool runs(qint64 pid) = 0;
    // Starts the job when it is not running; a running job is left alone.
    virtual Kick kickstart() = 0;
    // The registration belongs to another build or its job failed to spawn.
    virtual bool registrationIsStale() = 0;
    // Asks the service manager to restart the job, without waiting.
    virtual bool restart() = 0;

    virtual bool plainLoginItemEnabled() = 0;
    virtual void retirePlainLoginItem() = 0;

    // The agent of this session (systemd when a user manager runs); another
    // one when installed.
    static LoginAgent& shared();
    // Returns the one it replaces, for the caller to put back.
    static LoginAgent* install(LoginAgent* agent);
};

namespace login {

inline constexpr const char* kLabel = "com.dravel.pellix";

// The user unit for an executable: restarted on failure, started with the
// graphical session.
QString unitText(const QString& executable);
// The XDG autostart entry for an executable. It starts the program with
// "--at-login", so a copy started at login that finds another one running
// leaves quietly instead of bringing that one forward.
QString autostartText(const QString& executable);
// $XDG_CONFIG_HOME/systemd/user/com.dravel.pellix.service
QString unitPath();
// $XDG_CONFIG_HOME/autostart/com.dravel.pellix.desktop
QString autostartPath();

// What the session does at login.
struct Session {
    QString currentDesktop; // $XDG_CURRENT_DESKTOP, colon-separated names
    bool graphicalTargetActive = false; // graphical-session.target
    bool autostartTargetActive = false; // xdg-desktop-autostart.target
};
// Whether such a session starts the agent: the unit through its target (with
// a systemd unit), or the autostart entry through the session manager or
// systemd's autostart target.
bool startsAtLogin(const Session& session, bool systemdUnit);

// The two agents, whatever this session has (shared() picks one).
std::unique_ptr<LoginAgent> systemdAgent();
std::unique_ptr<LoginAgent> autostartAgent();

} // namespace login

} // namespace platform
