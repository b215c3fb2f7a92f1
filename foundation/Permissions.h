// Permissions: the watch of the two grants dictation needs (the microphone,
// and accessibility to read and type into other applications), the
// diagnostic log "hotkeys.log" in the support folder, and the opening of the
// settings pages where the user grants them.
//
// After start() the watch looks at the grants once a second and reports
// every change through onChange; the platform keeps those answers up to
// date on threads of its own, so a look never waits on the desktop. A grant the running process cannot see (a store
// of grants that changed while accessibility still reads as missing) is
// given 6 seconds, then onNeedsRelaunch offers a restart, once per run.
// Main thread, except log().
#pragma once

#include "platform/Scheduler.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class Permissions {
public:
    struct State {
        bool microphone = false;
        bool accessibility = false;
        bool operator==(const State&) const = default;
    };

    // The settings pages the program's buttons open: our own names, which
    // platform::openSettingsPage maps to this desktop's settings programs.
    static inline const QString privacyPanes = QStringLiteral("settings:privacy?");
    static inline const QString microphonePane = privacyPanes + QStringLiteral("Privacy_Microphone");
    static inline const QString accessibilityPane = privacyPanes + QStringLiteral("Privacy_Accessibility");

    Permissions() = default;
    ~Permissions();
    Permissions(const Permissions&) = delete;
    Permissions& operator=(const Permissions&) = delete;

    // Reads both grants, reports them and starts the one-second poll.
    void start();
    // A recording could not start / did start.
    void microphoneFailed();
    void microphoneWorked();

    // Opens a settings page or web address; anything else opens nothing.
    static void open(const QString& address);

    // Appends "<ISO time> permissions: <text>\n". Lines written from several
    // threads never interleave; every failure is swallowed.
    static void log(const QString& text);

    State state;
    std::function<void(State)> onChange;
    std::function<void()> onNeedsRelaunch;

private:
    State read() const;
    void tick();

    platform::TimerPtr timer_;
    std::optional<QDateTime> tccStamp_;
    bool relaunchArmed_ = false;
    bool relaunched_ = false;
    std::optional<QDateTime> graceUntil_;
    std::optional<QDateTime> ignoreStampUntil_;
    bool micRefused_ = false;
};
