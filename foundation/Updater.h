// Updater and UpdateDriver: the program's side of updates on this desktop.
//
// Installs are the package manager's. What the program does: it checks a
// signed feed on the maker's service (PELLIX_UPDATE_FEED_URL and
// PELLIX_UPDATE_PUBLIC_KEY, build settings; empty means no checks) once a day
// and on request, and tells the user when a newer version exists and where to
// get it. When the package manager has replaced the installed program under
// the running one, the driver relaunches it into the new version, held while
// a take, a recording, a session or its drain runs. Below the owner
// controls' minimum version it reminds the user, at most once a day.
//
// The feed is an envelope {"payload": "<JSON text>", "signature": "<base64>"}
// whose Ed25519 signature covers the payload's exact bytes; the payload is
// {"version": "1.4.0", "displayVersion": "1.4", "url": "https://..."}.
//
// Main thread only (the feed's reply is handed back to it).
#pragma once

#include "platform/Scheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Updater {

struct Release {
    QString version;
    QString displayVersion;
    QString url; // https only
    bool operator==(const Release&) const = default;
};

struct Alert {
    QString message;
    QString informative;
    QStringList buttons;
    std::function<void(int)> answered; // index of the button pressed, -1 when dismissed
};

// Set by the application object: true while a take, a recording, a session
// or a session's drain runs.
inline std::function<bool()> isBusy = [] { return false; };
// How questions reach the user, and how a page is opened; set by the application object.
inline std::function<void(const Alert&)> present;
inline std::function<void(const QString& url)> openPage;
// Starts the program again (the application object: Presence::relaunch).
inline std::function<void()> relaunch;

// When the update reminder was last shown (memory only).
QDateTime lastNag();

// Starts the daily feed check and the watch for a replaced installation; once.
void start(platform::Scheduler& scheduler = platform::Scheduler::shared());
// A check the user asked for ("Check for Updates", the reminder's "Update").
void checkNow();
// Whether this build looks for newer versions itself (a feed and its key
// were built in); otherwise updates come from the package manager alone.
bool checksItself();
// After every refresh of the owner controls.
void enforceMinimum(platform::Scheduler& scheduler = platform::Scheduler::shared());

// The release a feed announces, when its signature verifies against the key.
std::optional<Release> parseFeed(const QByteArray& body, const QString& publicKey);

// The reminder's informative text for the owner controls' reason and pauses.
QString reminderText(const QString& reason, bool featuresPaused);

QString feedAddress();
QString publicKey();
void setFeedForTesting(const std::optional<QString>& address, const QString& publicKey = {});
// Forgets the reminder's day, the driver and the feed override (tests).
void resetForTesting();

} // namespace Updater

// Holds a relaunch into the new version while the program is busy, and logs
// what happens to updates.
class UpdateDriver {
public:
    static UpdateDriver& shared();

    // Whether to postpone the relaunch that continuation performs; when the
    // program is busy it is run once it is idle again (polled every 0.5 s).
    bool hold(std::function<void()> continuation, platform::Scheduler& scheduler = platform::Scheduler::shared());
    // The events of an update, logged.
    void willInstall(const QString& displayVersion, const QString& version);
    void willRelaunch();
    void aborted(const QString& domain, int code);

    bool started = false;
    bool holding() const { return waiting_ && waiting_->active(); }
    void reset();

private:
    platform::TimerPtr waiting_;
};
