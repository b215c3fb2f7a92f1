// The single take, listen-and-return, the global shortcut's registration
// and what it and a click on the bird do in every state.
#include "session/App.h"

#include "audio/ModelStore.h"
#include "commands/History.h"
#include "foundation/Analytics.h"
#include "foundation/Meter.h"
#include "foundation/TextContext.h"
#include "foundation/UserDefaults.h"
#include "platform/Desktop.h"
#include "platform/Grants.h"
#include "platform/SystemLog.h"
#include "presentation/kit/Nudges.h"
#include "session/SessionTexts.h"
#include "settings_window/HotkeyRow.h"
#include "settings_window/SettingsWindow.h"

#include <QFile>
#include <algorithm>
#include <QRegularExpression>

std::optional<QString> App::toggle()
{
    if (busy)
        return std::nullopt;
    if (sessionOn()) {
        stopSession();
        return std::nullopt;
    }
    if (listenDone) {
        finishListening(recorder.stop(), false);
        return std::nullopt;
    }
    if (platform::Grants::shared().accessibilityTrusted())
        commands().warnedClipboardOnly = false;

    // Stopping comes first: a take ends whatever became of the model.
    if (recorder.isRecording()) {
        const std::optional<QString> recording = recorder.stop();
        if (!recording) {
            takeEnd = SessionSafety::TakeEnd::pressed;
            mediaTakeEnded();
            setIcon(true, false);
            feedback.play(settings.sounds.stop);
            hud.flash(QStringLiteral("Didn’t catch that"), 4);
            unfollowFocusWhenIdle();
            return std::nullopt;
        }
        busy = true;
        setIcon(false, true);
        feedback.play(settings.sounds.stop);
        mediaTakeEnded();
        // A queue of its own: a take never waits behind session segments.
        transcribeInBackground(takeQueue_, *recording, QStringLiteral("take"),
                               [](App& app, const Transcriber::Result& result, double seconds) {
                                   app.takeResult(result, seconds);
                               });
        return std::nullopt;
    }

    if (const std::optional<QString> missing = missingModel()) {
        feedback.failed(*missing, missingModelSpoken());
        openModelPanel();
        return missing;
    }

    if (!termsAllowNewTake())
        return std::nullopt;
    installDiskNotices();
    const Recorder::StartResult started = recorder.start(false, 0.7);
    if (started.error) {
        if (saidNoRoom(*started.error))
            return std::nullopt;
        permissions.microphoneFailed();
        reportRecordingFailure(*started.error);
        return std::nullopt;
    }
    if (!started.started)
        return std::nullopt;
    takeEnd = SessionSafety::TakeEnd::pressed;
    setIcon(false, false);
    feedback.takeStarted();
    feedback.play(settings.sounds.start);
    permissions.microphoneWorked();
    mediaTakeStarted();
    takeStartedAt = scheduler_.now();
    // Said before the words are spoken, not only once they failed to land.
    if (!platform::Grants::shared().accessibilityTrusted())
        hud.flash(SessionTexts::typingOffAtStart(), 4);
    const std::optional<AppRef> front = platform.context ? platform.context->frontmostApp() : std::nullopt;
    takeTargetBundleID = front ? front->bundleID : std::nullopt;
    takeTargetAppName = front ? std::optional<QString>(front->name) : std::nullopt;
    followFocus();
    // The words belong to the window in front now, however late they are
    // typed; or, while the end of a session holds in front a window it
    // brought there, to the one the user was in.
    auto* workspace = platform::Desktop::shared().workspace;
    const platform::RunningApp frontApp = workspace ? workspace->frontmost() : platform::RunningApp{};
    takeWindow_ = workspace ? std::optional<quint64>(frontApp.window) : std::nullopt;
    if (const std::optional<Place> users = router_ ? router_->usersPlaceBehind(qint32(frontApp.pid)) : std::nullopt) {
        takeWindow_ = users->window;
        takeTargetAppName = users->name;
        takeTargetBundleID.reset();
        for (const platform::RunningApp& app : workspace->running())
            if (app.pid == users->pid && !app.id.isEmpty())
                takeTargetBundleID = app.id;
    }
    readClipboardAhead();
    tooSlowSaid_ = false; // a new take is told again
    prewarm(true);
    return std::nullopt;
}

void App::takeResult(const Transcriber::Result& result, double seconds)
{
    busy = false;
    setIcon(true, false);
    struct Unfollow {
        App& app;
        ~Unfollow() { app.unfollowFocusWhenIdle(); }
    } unfollow{*this}; // after the words went where they go
    const SessionSafety::TakeEnd end = std::exchange(takeEnd, SessionSafety::TakeEnd::pressed);
    const std::optional<quint64> window = std::exchange(takeWindow_, std::nullopt);
    if (saidModelMissing(result)) {
        openModelPanel();
        return;
    }
    if (!result.ok()) {
        feedback.failed(QStringLiteral("Couldn’t turn that into text"),
                        QStringLiteral("Something went wrong transcribing that."));
        platform::systemLog(QStringLiteral("Pellix: ") + result.failure->message);
        return;
    }
    const QString text = result.text;
    if (text.isEmpty()) {
        if (feedback.hud)
            feedback.hud->flash(QStringLiteral("Didn’t catch that"), 4);
        return;
    }

    History::Entry entry;
    entry.at = scheduler_.now();
    entry.text = text;
    entry.app = takeTargetAppName;
    entry.seconds = seconds;
    entry.source = History::Source::take;
    keepInHistory(entry);
    const int words = wordCount(text);

    // The counters save to disk on every change: after the entry, on the
    // history's queue, so the words are typed without waiting for the disk.
    if (end == SessionSafety::TakeEnd::pressed) {
        const double elapsed = takeStartedAt ? takeStartedAt->msecsTo(scheduler_.now()) / 1000.0 : 0.0;
        historyQueue_->async([words, elapsed, app = takeTargetBundleID] {
            Analytics::recordDictation(words, elapsed, app);
            Meter::recordDictation();
            Meter::record(words, elapsed);
        });
        // Said with no window in front, the words have nowhere to go: they
        // are handed back rather than typed wherever is in front later.
        std::optional<Place> saidAt;
        if (window) {
            saidAt = places.current();
            saidAt->window = *window != 0 ? *window : CommandRunner::kNoWindow;
        }
        handle(text, false, saidAt, false, true, std::nullopt);
        const bool personal = std::any_of(settings.voice.custom.cbegin(), settings.voice.custom.cend(),
                                          [](const Settings::CustomPhrase& phrase) {
                                              return phrase.action == QLatin1String("text") ||
                                                     phrase.action == QLatin1String("snippet");
                                          });
        Nudges::afterDictation(personal);
        return;
    }
    historyQueue_->async([words, seconds] {
        Meter::recordDictation();
        Meter::record(words, seconds);
    });
    handBack(text, SessionTexts::takeNotTyped(), QString());
}

void App::listenAndReturn(std::function<void(const std::variant<QString, ListenError>&)> completion)
{
    if (busy || recorder.isRecording() || sessionOn() || listenDone) {
        completion(ListenError::busy());
        return;
    }
    if (!termsAllowNewTake()) {
        completion(ListenError::failed(QStringLiteral("Agree to Pellix’s Terms of Use first")));
        return;
    }
    if (const std::optional<QString> missing = missingModel()) {
        feedback.failed(*missing, missingModelSpoken());
        openModelPanel();
        completion(ListenError::noModel(*missing));
        return;
    }
    listenDone = std::move(completion);
    auto heard = std::make_shared<bool>(false);
    const Weak weak = self_;
    installRecorderLevel();
    recorder.onSegment = [weak](const QString& wav, double) {
        with(weak, [&](App& app) { app.finishListening(wav, false); });
    };
    recorder.onSpeechStart = [heard] { *heard = true; };

    const Recorder::StartResult started = recorder.start(true, 1.5);
    if (started.error) {
        if (started.error->noRoom()) {
            endListening(ListenError::failed(SessionTexts::noRoomToListen()));
            return;
        }
        permissions.microphoneFailed();
        endListening(ListenError::failed(QStringLiteral("Couldn't reach the microphone")));
        return;
    }
    if (!started.started) {
        endListening(ListenError::busy());
        return;
    }
    setIcon(false, false);
    feedback.takeStarted();
    mediaTakeStarted();
    if (feedback.soundsOn)
        feedback.play(feedback.startSound);
    hud.flash(QStringLiteral("Listening. Pause when you’re done."), 4);
    listenTimer = scheduler_.after(10, [weak, heard] {
        with(weak, [&](App& app) {
            if (!app.listenDone)
                return;
            if (!*heard) {
                app.finishListening(app.recorder.stop(), false);
                return;
            }
            app.listenTimer = app.scheduler_.after(110, [weak] {
                with(weak, [](App& later) {
                    if (later.listenDone)
                        later.finishListening(later.recorder.stop(), true);
                });
            });
        });
    });
}

void App::finishListening(const std::optional<QString>& recording, bool timedOut)
{
    if (!listenDone) {
        if (recording)
            Recorder::release(*recording);
        return;
    }
    if (listenTimer)
        listenTimer->cancel();
    listenTimer.reset();
    recorder.onSegment = nullptr;
    recorder.onLevel = nullptr;
    recorder.onSpeechStart = nullptr;
    if (const std::optional<QString> further = recorder.stop())
        Recorder::release(*further);
    mediaTakeEnded();
    feedback.play(settings.sounds.stop);
    if (!recording) {
        setIcon(true, false);
        endListening(timedOut ? ListenError::timedOut() : ListenError::nothingHeard());
        return;
    }
    setIcon(false, true);
    transcribeInBackground(transcribeQueue, *recording, QStringLiteral("listen"),
                           [](App& app, const Transcriber::Result& result, double seconds) {
                               app.listenResult(result, seconds);
                           });
}

void App::listenResult(const Transcriber::Result& result, double seconds)
{
    setIcon(true, false);
    if (const std::optional<QString> missing = result.ok() ? std::nullopt : missingModel()) {
        endListening(ListenError::noModel(*missing));
        return;
    }
    if (!result.ok()) {
        endListening(ListenError::failed(result.failure->message));
        return;
    }
    if (result.text.trimmed().isEmpty()) {
        endListening(ListenError::nothingHeard());
        return;
    }
    History::Entry entry;
    entry.at = scheduler_.now();
    entry.text = result.text;
    entry.seconds = seconds;
    entry.source = History::Source::listen;
    keepInHistory(entry);
    historyQueue_->async([words = wordCount(result.text), seconds] {
        Meter::recordDictation();
        Meter::record(words, seconds);
    });
    if (auto done = std::exchange(listenDone, nullptr))
        done(result.text);
}

void App::endListening(const ListenError& error)
{
    auto done = std::exchange(listenDone, nullptr);
    switch (error.kind) {
    case ListenError::Kind::busy:
        break;
    case ListenError::Kind::nothingHeard:
        if (feedback.hud)
            feedback.hud->flash(QStringLiteral("Didn’t catch that"), 4);
        break;
    case ListenError::Kind::timedOut:
        if (feedback.hud)
            feedback.hud->flash(QStringLiteral("Stopped after two minutes"), 4);
        break;
    case ListenError::Kind::noModel:
    case ListenError::Kind::failed:
        if (feedback.soundsOn)
            feedback.play(QStringLiteral("Basso"));
        if (feedback.hud)
            feedback.hud->flash(error.message, 4);
        break;
    }
    if (done)
        done(error);
}

void App::followFocus()
{
    if (focusUnfollowTimer)
        focusUnfollowTimer->cancel();
    focusUnfollowTimer.reset();
    auto* accessibility = platform::Desktop::shared().accessibility;
    if (focusFollowing || !accessibility)
        return;
    focusFollowing = accessibility->followFocus();
    // Nothing was announced before now: one look finds where the speech
    // begins, so the first words need not look for it.
    if (focusFollowing)
        AXText::focusedElement();
}

void App::unfollowFocusWhenIdle()
{
    if (!focusFollowing || anythingRunning())
        return;
    if (focusUnfollowTimer)
        focusUnfollowTimer->cancel();
    const Weak weak = self_;
    focusUnfollowTimer = scheduler_.after(focusLingerSeconds, [weak] {
        with(weak, [](App& app) {
            app.focusUnfollowTimer.reset();
            if (!app.anythingRunning())
                app.focusFollowing.reset();
        });
    });
}

void App::registerHotKey()
{
    if (!platform.hotkeys)
        return;
    platform.hotkeys->unregisterAll();
    const HotkeyBinding binding{settings.hotkey.key.toUpper(), settings.hotkey.control, settings.hotkey.option,
                                settings.hotkey.command, settings.hotkey.shift};
    const Weak weak = self_;
    hotkeyRegistered_ = true;
    const bool grabbed =
        platform.hotkeys->registerHotkey(binding, 1, [weak] { with(weak, [](App& app) { app.shortcutPressed(); }); });
    shortcutShared_ = !grabbed && platform.hotkeys->sharedWithOthers(1);
    if (shortcutShared_)
        platform::systemLog(QStringLiteral("Pellix: another program holds the hotkey too — both act on it"));
    else if (!grabbed)
        platform::systemLog(QStringLiteral("Pellix: the hotkey was refused — its key can’t be a shortcut"));
    if (settingsWindow)
        settingsWindow->setShortcutShared(shortcutShared_);
}

void App::noticeSharedShortcut()
{
    if (!shortcutShared_)
        return;
    // Shown once for each shortcut: the settings row keeps saying it.
    const QString label = shortcutLabel();
    const QString key = QStringLiteral("pellix.notice.sharedShortcut");
    QStringList seen = UserDefaults::string(key).value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (seen.contains(label))
        return;
    seen << label;
    UserDefaults::set(key, seen.join(QLatin1Char(' ')));
    const Weak weak = self_;
    NoticeCard::show({SessionTexts::sharedShortcutTitle(label), SessionTexts::sharedShortcutBody(),
                      SessionTexts::changeShortcut(),
                      [weak] { with(weak, [](App& app) { app.openShortcutRecorder(); }); }},
                     30);
}

void App::openShortcutRecorder()
{
    openSettings();
    settingsWindow->show(SettingsWindow::Panel::general);
    if (settingsWindow->hotkeyRow)
        settingsWindow->hotkeyRow->startRecording();
}

void App::shortcutPressed()
{
    // A new shortcut being recorded takes the press; so does the press the
    // recorder already answered itself.
    if (HotkeyRow* row = HotkeyRow::recordingRow()) {
        row->say(QStringLiteral("That’s already your shortcut."));
        row->stopRecording();
        return;
    }
    if (HotkeyRow::tookShortcutRecently())
        return;
    if (listenDone) {
        toggle();
        return;
    }
    birdClicked();
}

void App::birdClicked()
{
    if (recorder.isRecording()) {
        if (sessionOn())
            stopSession();
        else
            toggle();
        return;
    }
    if (sessionOn())
        stopSession();
    else
        startSession();
}
