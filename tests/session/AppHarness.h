// The whole program over fakes: App on the fake clock, a file-fed microphone
// at manual pace, a transcriber that answers from a script, the in-memory
// desktop with one text field in front, and presence, grants and sounds of
// the test's own. Header only, so the session and app suites share it.
#pragma once

#include "audio/Engine.h"
#include "audio/HeldAudio.h"
#include "audio/ModelStore.h"
#include "commands/History.h"
#include "firstrun/Agreement.h"
#include "foundation/Paste.h"
#include "foundation/Paths.h"
#include "foundation/Presence.h"
#include "foundation/SoundGate.h"
#include "platform/FakeAudioInput.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeActiveAppWatch.h"
#include "platform/FakeInputMonitor.h"
#include "platform/FakeMediaControl.h"
#include "platform/FakeSessionWatch.h"
#include "platform/FakeTray.h"
#include "platform/FakeAutomation.h"
#include "platform/FakeLoginAgent.h"
#include "platform/FakeScheduler.h"
#include "platform/FakeSoundPlayer.h"
#include "platform/Grants.h"
#include "platform/SystemLog.h"
#include "presentation/Feedback.h"
#include "session/App.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace session_tests {

inline constexpr qint64 kEditor = 4242;

// What a window shows, kept for review as NAME.png in PELLIX_REVIEW_DIR.
inline void keepForReview(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
    if (window && !folder.isEmpty())
        window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Alternating ±amplitude: speech to the segment cutter when loud, silence at 0.
inline std::vector<float> square(float amplitude, double seconds)
{
    std::vector<float> out(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (i % 2 ? -amplitude : amplitude);
    return out;
}

class AppHarness {
public:
    // firstRunDone: the settings on disk say the first-run setup was finished,
    // as on every start but the very first.
    explicit AppHarness(bool startApp = true, bool firstRunDone = true)
    {
        // No terms ship unless a test puts them in `legal`, so takes are not gated.
        Agreement::setFolderForTesting(legal.path());
        Agreement::clearCacheForTesting();
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        platform::setSystemLogSink([this](const QString& line) {
            std::lock_guard guard(lock_);
            systemLog << line;
        });
        Presence::resetForTesting();
        Presence::setExitForTesting([this](int status) { exits << status; });
        Paste::resetForTesting();
        // A spoken line of the run before, on a clock that starts at the same time, would silence this one's speech.
        Feedback::resetForTesting();
        SoundGate::heard.store(false);
        grants.microphone = true;
        grants.accessibility = true;

        desk.workspace.apps = {{kEditor, QStringLiteral("Editor"), QStringLiteral("org.example.editor"), 1}};
        desk.workspace.front = kEditor;
        field = std::make_shared<platform::FakeElement>();
        field->pidValue = kEditor;
        field->roleName = QStringLiteral("text");
        field->value = QString();
        field->selected = platform::TextSpan{0, 0};
        desk.accessibility.focus = field;

        // The chosen model's file exists (the transcriber is scripted anyway).
        const QString model = ModelStore::model(QStringLiteral("clear")).url();
        testing_support::placeModelFile(model, "SCRIPTED");

        if (firstRunDone) {
            Settings done = Settings::load();
            done.onboardingStep = -1;
            done.save();
        }

        App::Options options;
        auto input = std::make_unique<platform::FakeAudioInput>();
        mic = input.get();
        options.microphone = std::move(input);
        options.transcribe = [this](const QString& wav, const QString& vocabulary, const QString& model,
                                    const QList<Spelling::Rule>& spelling, bool) {
            if (whileTranscribing)
                whileTranscribing();
            // Read as the engine reads it: from memory when the disk had no room.
            const std::optional<std::vector<float>> audio = Engine::samples(wav);
            const Heard given{audio ? audio->size() : 0, HeldAudio::holds(wav)};
            std::lock_guard guard(lock_);
            transcribed << wav;
            heard << given;
            primed << Transcribed{vocabulary, model, spelling};
            if (hearIn)
                return Transcriber::Result{hearIn(wav), std::nullopt};
            if (script.empty())
                return Transcriber::Result{};
            Transcriber::Result next = script.front();
            script.pop_front();
            return next;
        };
        options.polishQueue = clock.makeQueue(QStringLiteral("pellix.polish"));
        auto players = std::make_unique<platform::FakeMediaControl>();
        media = players.get();
        options.mediaControl = std::move(players);
        auto watch = std::make_unique<platform::FakeSessionWatch>();
        sessionWatch = watch.get();
        options.sessionWatch = std::move(watch);
        auto monitor = std::make_unique<platform::FakeInputMonitor>();
        inputMonitor = monitor.get();
        options.inputMonitor = std::move(monitor);
        auto activation = std::make_unique<platform::FakeActiveAppWatch>();
        activeAppWatch = activation.get();
        options.activeAppWatch = std::move(activation);
        auto trayItem = std::make_unique<platform::FakeTray>();
        tray = trayItem.get();
        options.tray = std::move(trayItem);
        auto actions = std::make_unique<platform::FakeAutomation>();
        automation = actions.get();
        options.automation = std::move(actions);
        app = std::make_unique<App>(Platform::make(), clock, std::move(options));
        app->presentAlert = [this](const App::Alert& alert) {
            alerts << alert.message;
            shownAlerts << alert;
        };
        if (startApp) {
            app->start();
            clock.runPending();
        }
        app->settings.actions.folder = support.root() + QStringLiteral("/actions");
    }

    ~AppHarness()
    {
        app.reset();
        clock.runPending();
        Paste::resetForTesting();
        Presence::resetForTesting();
        Presence::setExitForTesting({});
        platform::setSystemLogSink({});
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        Agreement::setFolderForTesting({});
        Agreement::clearCacheForTesting();
    }

    // What the scripted transcriber answers next.
    void willHear(const QString& text) { script.push_back(Transcriber::Result{text, std::nullopt}); }
    void willFail(const QString& why)
    {
        script.push_back(Transcriber::Result{{}, Transcriber::Failure{QStringLiteral("Pellix"), 3, why}});
    }

    // Speech and silence into the microphone.
    void say(double seconds = 1.0) { mic->append(square(0.1f, seconds)); }
    void quiet(double seconds) { mic->append(square(0.0f, seconds)); }

    // Captures everything queued. The microphone is opened on a thread of
    // its own, which a busy machine may take up only after the press has
    // returned: that is waited for first.
    std::size_t pump()
    {
        deviceSettled();
        return mic->pump();
    }
    // Whether the microphone runs, once the device thread is done with it.
    bool micRuns()
    {
        deviceSettled();
        return mic->running();
    }
    void deviceSettled()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (app->recorder.deviceBusy() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Captures everything queued, runs the program's work and lets the field
    // take every paste.
    void run()
    {
        pump();
        settle();
    }
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            clock.runPending();
            if (!takePastes())
                break;
        }
    }
    void advance(double seconds)
    {
        clock.advance(seconds);
        settle();
    }

    // The focused program takes each posted paste: it asks the clipboard
    // for it and inserts the text at its caret.
    bool takePastes()
    {
        if (stalled || pastesHeld)
            return false; // the chords wait in its queue
        bool took = false;
        while (handledPresses_ < desk.keys.presses.size()) {
            const auto press = desk.keys.presses[handledPresses_++];
            if (press.keysym != XK_v || !(press.modifiers & platform::ModControl))
                continue;
            const auto at = field->selected.value_or(platform::TextSpan{});
            const QString text = desk.clipboard.pasteInto(desk.workspace.frontmost().window);
            field->value->replace(at.location, at.length, text);
            field->selected = platform::TextSpan{int(at.location + text.size()), 0};
            clock.runPending();
            took = true;
        }
        return took;
    }

    // The focused program has stopped: it neither takes pastes nor answers.
    void stall(bool stopped)
    {
        stalled = stopped;
        desk.accessibility.answering = !stopped;
    }
    bool stalled = false;
    // The focused program answers, but takes posted pastes only once this is
    // false again (a busy machine keeps it from them a while).
    bool pastesHeld = false;

    // One line said into a session, which then stops and drains.
    void dictateAndStop(const QString& words)
    {
        app->startSession();
        EXPECT_EQ(app->session, App::SessionState::listening());
        willHear(words);
        say();
        quiet(1.0);
        run();
        app->stopSession();
        settle();
    }

    // The focus on a dialog's button (an About dialog's Close): nothing
    // there takes words.
    void focusWithoutATextBox()
    {
        field->roleName = QStringLiteral("push button");
        field->editable = false;
        field->selectionSettable = false;
    }

    // xterm in front, off the accessibility bus: it pastes only the primary
    // selection (Shift+Insert, the middle button).
    void xtermInFront()
    {
        platform::RunningApp& xterm = desk.workspace.apps[0];
        xterm.name = QStringLiteral("XTerm");
        xterm.id = QStringLiteral("debian-xterm");
        xterm.windowClass = {QStringLiteral("xterm"), QStringLiteral("XTerm")};
        xterm.categories = {QStringLiteral("System"), QStringLiteral("TerminalEmulator")};
        desk.accessibility.focus = nullptr;
    }

    QString typed() const { return field->value.value_or(QString()); }
    QString pill() { return app->hud.view().text; }
    QList<History::Entry> history() const
    {
        std::lock_guard guard(History::lock());
        return History::read();
    }
    QString diagnostics() const { return QString::fromUtf8(testing_support::readFile(support.file("hotkeys.log"))); }
    bool journalWritten() const { return QFile::exists(support.root() + QStringLiteral("/actions/Journal.md")); }
    QStringList scratch() const { return QDir(Paths::scratch()).entryList({QStringLiteral("*.wav")}, QDir::Files); }

    QTemporaryDir legal;
    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeDesktop desk;
    platform::FakeGrants grants;
    platform::FakeSoundPlayer sounds;
    platform::FakeLoginAgent agent;
    std::shared_ptr<platform::FakeElement> field;
    platform::FakeAudioInput* mic = nullptr;
    platform::FakeMediaControl* media = nullptr;
    platform::FakeSessionWatch* sessionWatch = nullptr;
    platform::FakeInputMonitor* inputMonitor = nullptr;
    platform::FakeActiveAppWatch* activeAppWatch = nullptr;
    platform::FakeTray* tray = nullptr;
    platform::FakeAutomation* automation = nullptr;
    std::deque<Transcriber::Result> script;
    // When set, the transcriber answers with what it finds in the recording
    // instead of from the script.
    std::function<QString(const QString& wav)> hearIn;
    // Runs inside every transcription, before it answers.
    std::function<void()> whileTranscribing;
    QStringList transcribed;
    // What each transcription was given beside the recording.
    struct Transcribed {
        QString vocabulary;
        QString model;
        QList<Spelling::Rule> spelling;
    };
    QList<Transcribed> primed;
    // The audio each transcription was given.
    struct Heard {
        std::size_t samples = 0;
        bool fromMemory = false;
    };
    QList<Heard> heard;
    QStringList alerts;
    QList<App::Alert> shownAlerts;
    QStringList systemLog;
    QList<int> exits;
    std::unique_ptr<App> app;

private:
    QTemporaryDir runtime_;
    QByteArray savedRuntime_;
    std::mutex lock_;
    std::size_t handledPresses_ = 0;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::Grants> withGrants{grants};
    testing_support::Installed<platform::SoundPlayer> withSounds{sounds};
    testing_support::Installed<platform::LoginAgent> withAgent{agent};
};

} // namespace session_tests

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
