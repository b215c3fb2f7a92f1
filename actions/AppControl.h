// AppControl: the voice actions that act on applications, for the action
// runner: open, hide or quit an installed app by name, quit the app in front,
// minimise or close the window in front, and open the journal file; and the
// generic pieces the runner's other places need (open an installed app, open
// a file or folder with its default application).
//
// On this desktop an app is its .desktop entry (the installed-app catalogue)
// and its running process is found through the workspace by the entry's id,
// or, when the window's class names no installed entry, by the program the
// entry's Exec line starts.
// Opening activates a running copy, or starts the entry's Exec line directly
// (never through a shell); hiding and minimising iconify its windows; closing
// and quitting ask its windows to close politely, so it can ask to save
// first, and never kill it.
//
// Every call answers its outcome for the runner to report (done: "Tink" and
// the text; quiet: the text only; nothing: no report). A start that fails is
// told afterwards, on the main queue, through onLate while this object lives.
// Main thread only.
#pragma once

#include "actions/VoiceActions.h"
#include "foundation/AppCatalog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class AppWindows;
class Launcher;
class Workspace;
struct RunningApp;
} // namespace platform

class AppControl {
public:
    struct Outcome {
        enum class Kind { nothing, done, quiet };
        Kind kind = Kind::nothing;
        QString text;

        static Outcome done(const QString& t) { return {Kind::done, t}; }
        static Outcome quiet(const QString& t) { return {Kind::quiet, t}; }
        bool operator==(const Outcome&) const = default;
    };

    // The desktop's own services.
    AppControl();
    // Given services (tests); ownPid is this program's process.
    AppControl(platform::Workspace& workspace, platform::AppWindows& windows, platform::Launcher& launcher,
               qint64 ownPid);
    ~AppControl();
    AppControl(const AppControl&) = delete;
    AppControl& operator=(const AppControl&) = delete;

    // An outcome that comes after the call returned ("Couldn’t open ...").
    std::function<void(const Outcome&)> onLate;

    // The app verb on the named installed app (the name as spoken; reports
    // repeat it), or with an empty name on the app or window in front.
    Outcome app(VoiceActions::AppVerb verb, const QString& name);
    // Opens "Journal.md" in the folder, first making it with "# Journal" when
    // there is none: done "Opening your journal".
    Outcome openJournal(const QString& folder);

    // Generic pieces. The first installed app among these .desktop ids.
    static std::optional<AppCatalog::App> installed(const QStringList& desktopIds);
    // Activates the app when it runs, else starts it; false when it could not be started.
    bool openApp(const AppCatalog::App& app);
    // A file or folder with its default application; false when none could be started.
    bool openPath(const QString& path);
    // Whether the running app is the program of this expanded Exec line: the
    // same file (found on PATH, links resolved), started with every argument
    // the line gives (the script an interpreter runs, a browser's web app).
    static bool startedBy(const QStringList& command, const platform::RunningApp& running);

private:
    Outcome closeFrontWindow();
    Outcome minimizeFrontWindow();
    Outcome quitFront();
    std::optional<qint64> runningPid(const AppCatalog::App& app);
    void tellLate(const Outcome& outcome);

    platform::Workspace& workspace_;
    platform::AppWindows& windows_;
    platform::Launcher& launcher_;
    qint64 ownPid_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
