// The hands-free session: start, segments in spoken order, the idle rule,
// the microphone taken and picked back up, stop and the drain.
#include "session/App.h"

#include "audio/ModelDownloads.h"
#include "audio/ModelFiles.h"
#include "audio/ModelStore.h"
#include "settings_window/SettingsWindow.h"

#include "commands/History.h"
#include "firstrun/Tour.h"
#include "foundation/Analytics.h"
#include "foundation/Meter.h"
#include "foundation/Paste.h"
#include "platform/Desktop.h"
#include "platform/Grants.h"
#include "platform/SettingsLinks.h"
#include "platform/SystemLog.h"
#include "session/SessionTexts.h"
#include "settings_window/SettingsWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

void App::startSession()
{
    if (sessionOn() || recorder.isRecording() || !termsAllowNewTake())
        return;
    // Any window takes a session, also one no program owns on the desktop's
    // record (a window manager's own dialog): its words wait for a text box
    // and are handed back when none comes.
    const std::optional<AppRef> front = platform.context ? platform.context->frontmostApp() : std::nullopt;
    // Nothing could turn the words into text: say so rather than record.
    if (missingModel()) {
        holdWithoutModel();
        return;
    }

    router().reset();
    speechStartedAt.reset();
    sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    routerEnding_ = false;
    runAfterRouter(); // takes held back for the session before go first
    routerOpen = true;
    router().finishesElsewhere = true;

    const Weak weak = self_;
    installRecorderLevel();
    recorder.onSpeechStart = [weak] {
        with(weak, [](App& app) {
            app.speechStartedAt = app.places.current();
            app.readClipboardAhead();
        });
    };
    // Talking keeps the session going, also while the engine is behind or
    // a stretch of speech runs on without the pause that ends a line.
    recorder.onSpeaking = [weak] {
        with(weak, [](App& app) {
            if (app.session.kind != SessionState::Kind::listening)
                return;
            app.idleKeep();
            app.dismissIdlePrompt();
        });
    };
    recorder.onSegment = [weak](const QString& wav, double gap) {
        with(weak, [&](App& app) { app.transcribeSegment(wav, gap); });
    };
    recorder.onInterrupted = [weak] { with(weak, [](App& app) { app.microphoneTaken(); }); };

    const Recorder::StartResult started = recorder.start(true, settings.voice.segmentPause);
    if (started.error) {
        if (!saidNoRoom(*started.error))
            feedback.failed(QStringLiteral("Couldn't start listening"), QStringLiteral("I couldn't reach the microphone."));
        return;
    }
    if (!started.started)
        return;

    session = SessionState::listening();
    // What the session's lines leave on the clipboard is handed back at its end.
    commands().collecting = true;
    feedback.takeStarted();
    mediaTakeStarted();
    followFocus();
    readClipboardAhead();
    tooSlowSaid_ = false; // a new take is told again
    prewarm(true);

    // Counted on the history's queue: the pill shows without waiting for the disk.
    historyQueue_->async([app = front ? front->bundleID : std::nullopt] {
        Analytics::recordFeature(Analytics::Feature::continuousSession);
        Analytics::recordSessionStart(app);
        Meter::recordDictation();
    });

    idleWarned = false;
    lastSpeech = scheduler_.now();
    setIcon(false, false);
    showSessionHUD();
    // With typing off, what matters first is where the words will go.
    feedback.announce(platform::Grants::shared().accessibilityTrusted()
                          ? QStringLiteral("Listening. Say “Pellix, stop listening” to finish.")
                          : SessionTexts::typingOffAtStart(),
                      Feedback::Tone::opening, QStringLiteral("Listening."));
    startIdleTimer();
    if (routerTimer)
        routerTimer->cancel();
    routerTimer = scheduler_.every(0.3, [weak] { with(weak, [](App& app) { app.router().tick(); }); });
}

void App::installRecorderLevel()
{
    const Weak weak = self_;
    recorder.onLevel = [weak](float level) {
        with(weak, [level](App& app) {
            app.hud.view().level = std::clamp(double(level), 0.0, 1.0);
            app.bird.view().level = std::clamp(double(level), 0.0, 1.0);
        });
    };
    installDiskNotices();
}

void App::installDiskNotices()
{
    const Weak weak = self_;
    // Said while the take goes on: the words are kept and typed all the same.
    recorder.onDiskFull = [weak] {
        with(weak, [](App& app) { app.feedback.announce(SessionTexts::diskFullWhileListening(), Feedback::Tone::alarm); });
    };
    recorder.onHeldFull = [weak] { with(weak, [](App& app) { app.heldAudioFull(); }); };
}

void App::heldAudioFull()
{
    if (sessionOn())
        stopSession();
    else if (listenDone)
        finishListening(recorder.stop(), false);
    else if (recorder.isRecording() && !busy)
        toggle();
    else
        return;
    feedback.announce(SessionTexts::memoryFullStopped(), Feedback::Tone::alarm);
}

bool App::saidNoRoom(const Recorder::Error& error)
{
    if (!error.noRoom())
        return false;
    platform::systemLog(QStringLiteral("Pellix: ") + error.description);
    feedback.announce(SessionTexts::noRoomToListen(), Feedback::Tone::failure);
    return true;
}

void App::clearRecorderHooks()
{
    recorder.onLevel = nullptr;
    recorder.onSegment = nullptr;
    recorder.onSpeechStart = nullptr;
    recorder.onSpeaking = nullptr;
    recorder.onInterrupted = nullptr;
    recorder.onDiskFull = nullptr;
    recorder.onHeldFull = nullptr;
}

void App::transcribeSegment(const QString& wav, double gap)
{
    const Place place = speechStartedAt ? *speechStartedAt : places.current();
    speechStartedAt.reset();
    const double pause = settings.voice.paragraphPause;
    const bool paragraph = pause > 0 && gap >= pause;
    const std::optional<QString> line = sessionID;
    ++segmentsInFlight_;
    workingFor_ = place.name;
    transcribeInBackground(
        transcribeQueue, wav, QStringLiteral("session"),
        [place, paragraph, line](App& app, const Transcriber::Result& result, double seconds) {
            app.segmentsInFlight_ = std::max(0, app.segmentsInFlight_ - 1);
            if (app.slowWatch_)
                app.slowWatch_->cancel();
            app.slowWatch_.reset();
            app.slowSegment_ = false;
            app.showWorking();
            app.segmentResult(result, place, seconds, paragraph, line);
        },
        [](App& app, double seconds) { app.segmentBegan(seconds); });
}

void App::segmentBegan(double seconds)
{
    // Far longer than its audio: more than three times as long, and at least
    // ten seconds (a short line on a cold model takes a moment).
    constexpr double kSlowFactor = 3.0;
    constexpr double kSlowFloor = 10.0;
    if (slowWatch_)
        slowWatch_->cancel();
    slowSegment_ = false;
    const Weak weak = self_;
    slowWatch_ = scheduler_.after(std::max(kSlowFloor, kSlowFactor * seconds), [weak] {
        with(weak, [](App& app) {
            app.slowWatch_.reset();
            if (app.segmentsInFlight_ == 0)
                return;
            app.slowSegment_ = true;
            Permissions::log(QStringLiteral("session: a line is taking much longer than its audio"));
            if (app.sessionOn())
                app.hud.flash(SessionTexts::slowSegmentText(app.workingFor_), 6);
            else
                app.showWorking();
        });
    });
}

void App::showWorking()
{
    // While listening, the listening pill speaks for the session.
    if (sessionOn())
        return;
    if (segmentsInFlight_ > 0) {
        hud.show(slowSegment_ ? SessionTexts::slowSegmentText(workingFor_) : SessionTexts::workingOut(workingFor_),
                 HUD::Style::listening, false);
        setIcon(false, true);
        return;
    }
    hud.dropLasting();
    setIcon(true, false);
}

void App::segmentResult(const Transcriber::Result& result, const Place& place, double seconds, bool paragraph,
                        const std::optional<QString>& line)
{
    if (saidModelMissing(result))
        return;
    if (!result.ok()) {
        feedback.failed(QStringLiteral("Couldn't transcribe that line"),
                        QStringLiteral("Something went wrong transcribing that."));
        return;
    }
    const QString& text = result.text;
    if (text.trimmed().isEmpty())
        return;

    idleKeep();
    dismissIdlePrompt();

    History::Entry entry;
    entry.at = scheduler_.now();
    entry.text = text;
    entry.session = sessionID;
    if (place.kind != Place::Kind::pellix)
        entry.app = place.name;
    entry.seconds = seconds;
    entry.source = History::Source::session;
    keepInHistory(entry);

    // Both counters save to disk on every change; on the main thread the
    // wait for the disk would hold up the typing of every line.
    const int words = wordCount(text);
    historyQueue_->async([words, seconds] {
        if (words > 0 || seconds > 0)
            Analytics::recordWords(words, seconds);
        Meter::record(words, seconds);
    });

    if (const auto stop = VoiceCommands::stopCommand(text, settings.resolvedWakeWord())) {
        if (!stop->before.trimmed().isEmpty())
            handle(stop->before, paragraph, place, false, true, line);
        stopSession();
        return;
    }
    handle(text, paragraph, place, false, true, line);
}

void App::startIdleTimer()
{
    if (idleTimer)
        idleTimer->cancel();
    idleTimer.reset();
    const double idle = settings.voice.sessionIdle;
    if (!(idle > 0))
        return;
    const Weak weak = self_;
    idleTimer = scheduler_.every(1, [weak, idle] {
        with(weak, [idle](App& app) {
            if (app.session.kind != SessionState::Kind::listening)
                return;
            const double quiet = app.lastSpeech.msecsTo(app.scheduler_.now()) / 1000.0;
            if (quiet >= idle) {
                app.stopSession();
            } else if (!app.idleWarned && quiet >= idle - std::min(idle / 3, 20.0)) {
                app.idleWarned = true;
                app.showIdlePrompt(idle - quiet);
                app.feedback.ask(QStringLiteral("Still there? Keep talking to carry on."));
            }
        });
    });
}

void App::idleKeep()
{
    lastSpeech = scheduler_.now();
    idleWarned = false;
}

void App::microphoneTaken()
{
    if (session.kind != SessionState::Kind::listening)
        return;
    // Linux has no owner of the microphone to ask; the application in front,
    // when it is not this program, is the likeliest one.
    QString name = QStringLiteral("another app");
    if (auto* workspace = platform::Desktop::shared().workspace) {
        const platform::RunningApp front = workspace->frontmost();
        if (front.pid != 0 && front.pid != QCoreApplication::applicationPid() && !front.name.isEmpty())
            name = front.name;
    }
    Permissions::log(QStringLiteral("session: paused, the microphone was lost"));
    session = SessionState::heldNoMic(name);
    showSessionHUD();
    feedback.announce(QStringLiteral("Paused. ") + name + QStringLiteral(" is using the microphone."),
                      Feedback::Tone::refusal, QStringLiteral("The microphone was taken. I'll pick it back up."));
    const Weak weak = self_;
    scheduler_.after(2, [weak] { with(weak, [](App& app) { app.retryMicrophone(); }); });
}

void App::microphoneDidNotStart(const Recorder::Error& error)
{
    permissions.microphoneFailed();
    platform::systemLog(QStringLiteral("Pellix: ") + error.description);
    if (listenDone) {
        endListening(ListenError::failed(QStringLiteral("Couldn't reach the microphone")));
        return;
    }
    if (session.kind == SessionState::Kind::listening) {
        stopSession();
        feedback.failed(QStringLiteral("The audio server isn’t answering"), QStringLiteral("I couldn't reach the microphone."));
        return;
    }
    if (takeStartedAt) {
        takeStartedAt.reset();
        takeEnd = SessionSafety::TakeEnd::pressed;
        mediaTakeEnded();
        setIcon(true, false);
        unfollowFocusWhenIdle();
        feedback.failed(QStringLiteral("The audio server isn’t answering"), QStringLiteral("I couldn't start recording."));
    }
}

void App::retryMicrophone()
{
    if (session.kind != SessionState::Kind::heldNoMic)
        return;
    const Recorder::StartResult started = recorder.start(true, settings.voice.segmentPause);
    if (started.error || !started.started) {
        const Weak weak = self_;
        scheduler_.after(2, [weak] { with(weak, [](App& app) { app.retryMicrophone(); }); });
        return;
    }
    session = SessionState::listening();
    feedback.takeStarted();
    showSessionHUD();
    feedback.announce(QStringLiteral("Listening again"), Feedback::Tone::opening, QStringLiteral("Listening again."));
}

void App::stopSession()
{
    if (session.isOff())
        return;
    if (session.kind == SessionState::Kind::noModel) {
        endModelHold(true);
        return;
    }
    if (idleTimer)
        idleTimer->cancel();
    idleTimer.reset();
    if (routerTimer)
        routerTimer->cancel();
    routerTimer.reset();
    dismissIdlePrompt();

    if (const std::optional<QString> last = recorder.stop())
        transcribeSegment(*last, recorder.gap());
    clearRecorderHooks();

    session = SessionState::off();
    mediaTakeEnded();
    setIcon(true, false);
    hud.hide();
    showWorking();
    // Words still on their way: the pill says so, which says listening
    // stopped; a message over it would hide what is still to come.
    if (segmentsInFlight_ > 0)
        feedback.announceShown(Feedback::Tone::closing, QStringLiteral("Stopped listening."));
    else
        feedback.announce(QStringLiteral("Stopped listening"), Feedback::Tone::closing,
                          QStringLiteral("Stopped listening."));

    const Weak weak = self_;
    platform::Scheduler* scheduler = &scheduler_;
    if (meetingRunning()) {
        transcribeQueue->async([weak, scheduler] {
            scheduler->onMain([weak] {
                with(weak, [](App& app) {
                    if (app.meetingRunning())
                        app.endMeeting();
                });
            });
        });
    }

    draining += 1;
    const std::optional<QString> id = sessionID;
    platform::QueuePtr polish = polishQueue_;
    // Serial queues, first in first out: the end runs after every segment
    // queued before the stop was transcribed and handled, and after every
    // polish job those segments started was finished and delivered.
    transcribeQueue->async([weak, scheduler, polish, id] {
        scheduler->onMain([weak, scheduler, polish, id] {
            polish->async([weak, scheduler, id] {
                scheduler->onMain([weak, id] { with(weak, [&](App& app) { app.drainEnded(id); }); });
            });
        });
    });
}

void App::drainEnded(const std::optional<QString>& id)
{
    // A line still being read by the model, or polished after it, lands
    // before the session ends.
    if (!lineOrder_.idle()) {
        showSessionHUD();
        const Weak weak = self_;
        lineOrder_.whenIdle([weak, id] { with(weak, [&](App& app) { app.drainEnded(id); }); });
        return;
    }
    draining -= 1;
    unfollowFocusWhenIdle();
    if (sessionID != id || sessionOn())
        return;
    routerOpen = false;
    routerEnding_ = true;
    const Weak weak = self_;
    router().end([weak, id](std::optional<QString> text) {
        with(weak, [&](App& app) {
            // A session started since keeps what it has waiting.
            if (app.sessionID == id && !app.sessionOn())
                app.router().reset();
            app.finishRouting(text);
            app.routerEnding_ = false;
            app.runAfterRouter();
        });
    });
}

void App::runAfterRouter()
{
    auto held = std::exchange(afterRouter_, {});
    for (const HeldTake& take : held)
        if (!commands().run(CommandRunner::plan(take.items), take.window))
            feedback.play(settings.sounds.nothingHeard);
}

void App::finishRouting(const std::optional<QString>& text)
{
    if (!text) {
        commands().untypedHandedBack();
        return;
    }
    handBackUntyped(*text);
}

void App::handBackUntyped(const QString& words)
{
    // A terminal like xterm pastes the primary selection, with Shift+Insert
    // or the middle button: the words go there too, and the card says so.
    auto& desktop = platform::Desktop::shared();
    const bool primary =
        desktop.workspace && Paste::pasteKey(desktop.workspace->frontmost(), QString()) == Paste::PasteKey::none;
    handBack(words, primary ? SessionTexts::copiedPastePrimary() : SessionTexts::copiedPressPaste(),
             QStringLiteral("Some of that wasn't typed, so it's on your clipboard."));
    if (primary)
        handBacks().putInPrimary();
    commands().untypedHandedBack();
}

void App::endEverything(SessionSafety::TakeEnd reason)
{
    if (session.kind == SessionState::Kind::noModel) {
        endModelHold(false);
    } else if (sessionOn()) {
        router().finishesElsewhere = false;
        stopSession();
    } else if (listenDone) {
        finishListening(recorder.stop(), false);
    } else if (recorder.isRecording() && !busy) {
        takeEnd = reason;
        toggle();
    }
}

void App::showSessionHUD()
{
    if (readingsInFlight_ > 0 && !choicePanelShown()) {
        const bool listening = session.kind == SessionState::Kind::listening;
        hud.show(SessionTexts::readingRequest(), listening ? HUD::Style::listening : HUD::Style::quiet, listening);
        return;
    }
    if (choicePanelShown()) {
        hud.hide();
        return;
    }
    // A message about the session's last words (a command its program did
    // not answer) keeps its time on the pill after the session ends.
    if (session.isOff()) {
        hud.dropLasting();
        return;
    }
    if (session.kind == SessionState::Kind::listening) {
        QString text;
        if (listeningInTryBox())
            text = QStringLiteral("Listening in Try it. Nothing leaves the box.");
        else if (Tour::takingDictation())
            text = QStringLiteral("Listening in the tour.");
        else if (wordsNotTyped())
            text = SessionTexts::wordsNotTyped();
        else
            text = router().status(places.current());
        hud.show(text, HUD::Style::listening, true);
        return;
    }
    if (session.kind == SessionState::Kind::noModel) {
        hud.show(missingModel().value_or(ModelDownloads::noModelText()), HUD::Style::quiet, false);
        return;
    }
    hud.show(QStringLiteral("Paused. ") + session.app + QStringLiteral(" is using the microphone."), HUD::Style::quiet,
             false);
}

bool App::wordsNotTyped()
{
    // The pill never says words are written when they cannot be: typing is
    // off, or words already went to the clipboard instead.
    auto* a11y = platform::Desktop::shared().accessibility;
    return !(a11y && a11y->trusted()) || commands().hasUntyped();
}

std::optional<QString> App::missingModel() const
{
    if (ModelStore::anyOnDisk(settings.voice.model)) {
        // A file found damaged (by a load, a transcription, or a look at its
        // header as the take starts) is refused, not used: said at the press,
        // not after a take spoken for nothing.
        const ModelStore::Model& model = ModelStore::resolved(settings.voice.model);
        if (ModelFiles::glance(model.url()) == ModelFiles::Verdict::damaged)
            return ModelFiles::damagedText(model);
        return std::nullopt;
    }
    return ModelDownloads::noModelText();
}

QString App::missingModelSpoken() const
{
    if (ModelStore::anyOnDisk(settings.voice.model))
        return ModelFiles::damagedSpoken(ModelStore::resolved(settings.voice.model));
    return SessionTexts::noModelSpoken();
}

void App::modelFolderChanged()
{
    if (languageModel_)
        languageModel_->refresh();
    // The rows show the files as they are now; a take held for want of a
    // model goes on once one is there.
    if (settingsWindow && settingsWindow->isVisible()
        && (settingsWindow->current == SettingsWindow::Panel::model
            || settingsWindow->current == SettingsWindow::Panel::polished))
        settingsWindow->refresh(settings);
    modelChanged();
}

void App::openModelPanel()
{
    openSettings();
    if (settingsWindow)
        settingsWindow->show(SettingsWindow::Panel::model);
}

void App::holdWithoutModel()
{
    Permissions::log(QStringLiteral("session: no speech model at ") + ModelStore::resolved(settings.voice.model).url());
    session = SessionState::noModel();
    setIcon(true, false);
    feedback.failed(*missingModel(), missingModelSpoken());
    showSessionHUD();
    const Weak weak = self_;
    modelWatch_ = ModelDownloads::watchAll([weak] { with(weak, [](App& app) { app.modelChanged(); }); });
}

void App::modelChanged()
{
    if (session.kind != SessionState::Kind::noModel) {
        modelWatch_.reset();
        return;
    }
    if (missingModel()) {
        showSessionHUD();
        return;
    }
    // The model arrived while the user waited: the next press dictates.
    endModelHold(false);
    hud.flash(SessionTexts::modelArrived(ModelStore::resolved(settings.voice.model).name, shortcutLabel()), 4);
}

void App::endModelHold(bool openPanel)
{
    session = SessionState::off();
    modelWatch_.reset();
    hud.hide();
    setIcon(true, false);
    if (openPanel)
        openModelPanel();
}

bool App::saidModelMissing(const Transcriber::Result& result)
{
    if (result.ok())
        return false;
    const std::optional<QString> missing = missingModel();
    if (!missing)
        return false;
    feedback.failed(*missing, missingModelSpoken());
    return true;
}

void App::microphoneDenied()
{
    feedback.failed(QStringLiteral("Microphone is off. Pellix can’t hear you."),
                    QStringLiteral("The microphone is switched off for Pellix."));
    presentAlert({SessionTexts::micDeniedTitle(), SessionTexts::micDeniedText(),
                  {SessionTexts::openSystemSettings(), SessionTexts::notNow()}, [](int button) {
                      if (button == 0)
                          platform::openSettingsPage(Permissions::microphonePane);
                  }});
}

void App::reportRecordingFailure(const Recorder::Error& error)
{
    // The desktop has no per-program microphone grant to ask for: either the
    // audio server offers an input or it does not.
    if (!platform::Grants::shared().microphoneAuthorised()) {
        microphoneDenied();
        return;
    }
    feedback.failed(QStringLiteral("Couldn't start recording"), QStringLiteral("I couldn't start recording."));
    platform::systemLog(QStringLiteral("Pellix: ") + error.description);
}

void App::requestMic()
{
    // Nothing to ask on this desktop; the answer is what the audio server says now.
    setIcon(true, false);
    if (!platform::Grants::shared().microphoneAuthorised())
        microphoneDenied();
}
