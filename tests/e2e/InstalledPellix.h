// InstalledPellix: the real pellix program, run from a private copy of the
// installed layout (bin/pellix, lib/pellix/engine/ with the scripted engine
// and the fake whisper-cli, share/pellix/) with a home and a support folder
// of its own: first run finished, the terms agreed to (unless asked not to),
// no login agent, and a model file the
// scripted engine loads. The engine gives the script's lines one per run.
#pragma once

#include "foundation/Settings.h"

#include <QProcess>
#include <QRect>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace testing_support {
class PulseServer;
}

namespace testing_desktop {
class Pointer;
}

namespace testing_e2e {

// Adds the output "quiet" to the audio server, which its microphone does not
// hear: the program's own sounds play there.
bool addQuietOutput(const testing_support::PulseServer& pulse);

// The desktop's window manager holds Super+E itself (openbox's stock
// configuration answers it with a dialog that takes the focus): takes that
// are not about that start with a combination nobody else holds.
inline const Settings::Hotkey kFreeShortcut{QStringLiteral("K"), false, false, true, false};
// Presses it through the X server.
bool pressFreeShortcut();

class InstalledPellix {
public:
    // agreed: the shipped terms were agreed to already.
    explicit InstalledPellix(const QStringList& script, bool agreed = true);
    // The real speech engine instead of the scripted one, with this model file
    // as the everyday model.
    static InstalledPellix withRealEngine(const QString& model);
    // Quits the program as the session ending would (SIGTERM) and waits.
    ~InstalledPellix();
    InstalledPellix(const InstalledPellix&) = delete;
    InstalledPellix& operator=(const InstalledPellix&) = delete;

    // The layout is in place.
    bool ready() const { return ready_; }
    // Starts the program with `env` plus its own home, support folder and engine script.
    bool start(QProcessEnvironment env, const QStringList& arguments = {});
    // Launches the program once more beside the running one, as a person
    // would from the applications menu; that copy's exit status, or -1 when
    // it did not end within the time.
    int launchAgain(QProcessEnvironment env, int milliseconds, const QStringList& arguments = {});
    // Waits for the program to end by itself; its exit status, or -1 when it did not.
    int waitForExit(int milliseconds);
    // What the program wrote to standard output.
    QByteArray output() const;
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    // How it ended: its exit status, or -1 when it crashed or still runs.
    int exitStatus() const
    {
        return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit
                   ? process_.exitCode()
                   : -1;
    }

    // Quits the program as the session ending would (SIGTERM) and waits; true when it ended.
    bool stop();
    // Sends the running program a signal.
    void signal(int number);
    // What the main-loop watch logged: every time the main thread stalled.
    QStringList stalls() const;
    // Forgets the settings file, as before the very first start.
    bool forgetSettings();
    // Stores another dictation shortcut, before the start.
    bool setShortcut(const Settings::Hotkey& hotkey);
    // Shows the floating bird from the start (it is hidden otherwise).
    bool showBird();
    // Switches polishing on at this level, before the start.
    bool polish(const QString& level);
    // Puts this GGUF file in place as the language model, taken as the
    // catalogue's, with the language-model library beside the engine.
    bool languageModel(const QString& gguf);
    // The program's owner check (deleting the history) takes this password
    // alone: the program runs in a mount namespace of its own, where the
    // test's rules stand over the system's PAM login rules and `passwd -S`
    // says the account has a password. Needs the superuser: false without.
    bool ownerPassword(const QString& password);
    // A language model whose answers are written beforehand: the scripted
    // library in the place of every level's, giving these answers, one per
    // reading asked of it (a JSON object each).
    bool scriptedLanguageModel(const QStringList& answers);
    // Loose wording on, with these voice actions switched on, before the start.
    bool looseWording(const QStringList& actions);
    // What the language model was asked, one line per call.
    QStringList languageModelCalls() const;
    // A file of the installed copy, by its path inside it ("bin/pellix-test-editor").
    QString installed(const QString& relative) const { return root_.filePath(relative); }
    QString support() const { return root_.filePath(QStringLiteral("data/Pellix")); }
    // The engine's "run ..." calls so far.
    QStringList engineRuns() const;
    // The texts of the history file, oldest first.
    QStringList history() const;
    // The program's standard error and diagnostic log, for failure messages.
    std::string diagnostics();

private:
    InstalledPellix(const QStringList& script, bool agreed, const QString& realModel);
    bool writeSettings();

    void prepare(QProcessEnvironment& env) const;
    QTemporaryDir root_;
    Settings settings_;
    QProcess process_;
    bool ready_ = false;
    // "file=digest,..." of the models in place, which the program then takes
    // as the catalogue's (only a test's loopback server's digests are taken).
    QString modelDigest_;
    // The rules the owner check reads instead of the system's; empty: the system's.
    QString ownerRules_;
};

// The program's environment: its sounds on the "quiet" output, which the
// microphone does not hear.
QProcessEnvironment quietEnvironment(const testing_support::PulseServer& pulse);
// The program is up: it holds the shortcut. A copy launched from then on
// finds it and leaves; one launched before may take the chair itself.
bool holdsTheShortcut(InstalledPellix& pellix);
// Once the program holds the shortcut, one press starts a take.
bool startTake(InstalledPellix& pellix, const testing_support::PulseServer& pulse);
// Starts the program on the free shortcut and starts a take.
bool startDictating(InstalledPellix& pellix, const testing_support::PulseServer& pulse);
// The server is up, with the "quiet" output the program's own sounds play on.
bool withQuietOutput(const testing_support::PulseServer& pulse);
// A player started with PulseServer::play has played its sound to the end,
// also when it ended while the test waited for something else (a stall as
// long as the sound, a machine this busy).
bool played(QProcess& player);

// A control of the program as the accessibility bus shows it.
struct Control {
    QRect onScreen;
    bool enabled = false;
    bool checked = false;
    bool focused = false;
};

// The control of the running program with that accessible name, when it shows.
std::optional<Control> find(const InstalledPellix& pellix, const QString& name);
// The same of any program, by its process id.
std::optional<Control> find(qint64 pid, const QString& name);
// Opens mousepad's About dialog from its Help menu (its process id), each
// key once the one before has shown what it opens; true once the dialog is
// in front.
bool openAbout(qint64 editor);
// Waits until the control shows (and is enabled), then clicks its middle in
// the X window `window` (its id as a number).
::testing::AssertionResult click(testing_desktop::Pointer& pointer, const InstalledPellix& pellix,
                                 const QString& window, const QString& name);
// The whole screen saved for review as NAME.png in PELLIX_REVIEW_DIR, when set.
void keepScreen(const QString& name);
// What xdotool printed, trimmed.
QString xdotool(const QStringList& arguments);
// The X id of the first window on show whose name matches the pattern, or empty.
QString windowId(const QString& pattern);
// Where the X window lies on the screen (its client area).
QRect windowGeometry(const QString& window);

} // namespace testing_e2e
