// The application object: construction, start-up, the hooks it fills in
// other objects, applying a changed settings record, the windows it opens and
// the status icon.
#include "session/App.h"

#include "actions/LocalLanguageModel.h"
#include "actions/Intelligence.h"
#include "actions/Polish.h"
#include "audio/Engine.h"
#include "audio/HeldAudio.h"
#include "audio/ModelDownloads.h"
#include "audio/ModelFolderWatch.h"
#include "audio/ModelStore.h"
#include "audio/Transcriber.h"
#include "commands/History.h"
#include "foundation/Account.h"
#include "foundation/AppCatalog.h"
#include "foundation/MakerService.h"
#include "foundation/MoveToApplications.h"
#include "foundation/Meter.h"
#include "foundation/OwnerControls.h"
#include "foundation/Paste.h"
#include "foundation/Presence.h"
#include "foundation/Updater.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/Grants.h"
#include "platform/LanguageModel.h"
#include "platform/LoginAgent.h"
#include "platform/Memory.h"
#include "platform/SettingsLinks.h"
#include "platform/SoundPlayer.h"
#include "platform/WindowFront.h"
#include "platform/SystemLog.h"
#include "presentation/Brand.h"
#include "presentation/kit/NoticeCard.h"
#include "presentation/kit/Nudges.h"
#include "session/AudioUpload.h"
#include "session/SessionTexts.h"
#include "foundation/Paths.h"
#include "settings_window/SettingsWindow.h"
#include "stats/BadgeMoment.h"
#include "stats/ShareSheet.h"
#include "foundation/TextContext.h"
#include "firstrun/Onboarding.h"
#include "firstrun/OnboardingTexts.h"
#include "firstrun/TermsWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace {

// A question in a window of its own that does not block the event loop, so
// timers, the shortcut and the session keep running while it is open.
void showAlertWindow(const App::Alert& alert)
{
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Pellix"), alert.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(alert.informative);
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.push_back(box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (buttons.isEmpty())
        buttons.push_back(box->addButton(QMessageBox::Ok));
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered = alert.answered](int) {
        if (answered)
            answered(int(buttons.indexOf(box->clickedButton())));
    });
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->show();
    box->raise();
    box->activateWindow();
}

HotkeyBinding bindingOf(const Settings::Hotkey& hotkey)
{
    return {hotkey.key.toUpper(), hotkey.control, hotkey.option, hotkey.command, hotkey.shift};
}

} // namespace

App::App(Platform platformBundle, platform::Scheduler& scheduler, Options options)
    : statusItem(options.tray ? std::move(options.tray) : platform::qtTray())
    , recorder(std::move(options.microphone), &scheduler)
    , media(options.mediaControl ? std::move(options.mediaControl) : platform::mprisMediaControl(), scheduler)
    , settings(Settings::fallback())
    , platform(std::move(platformBundle))
    , lastSpeech(scheduler.now())
    , transcribeQueue(scheduler.makeQueue(QStringLiteral("pellix.transcribe")))
    , presentAlert(showAlertWindow)
    , scheduler_(scheduler)
    , options_(std::move(options))
    , self_(std::make_shared<App*>(this))
{
    polishQueue_ = options_.polishQueue ? options_.polishQueue : Polish::queue();
    takeQueue_ = scheduler_.makeQueue(QStringLiteral("pellix.take"));
    historyQueue_ = scheduler_.makeQueue(QStringLiteral("pellix.history"));
    sessionWatch_ = options_.sessionWatch ? std::move(options_.sessionWatch) : platform::logindSessionWatch();
    inputMonitor_ = options_.inputMonitor ? std::move(options_.inputMonitor) : platform::xinputMonitor();
    activeAppWatch_ = options_.activeAppWatch ? std::move(options_.activeAppWatch) : platform::x11ActiveAppWatch();
    if (!options_.transcribe)
        options_.transcribe = Transcriber::run;
    const Weak weak = self_;
    recorder.onStartFailed = [weak](const Recorder::Error& error) {
        with(weak, [&](App& app) { app.microphoneDidNotStart(error); });
    };
    // Said once the clipboard work that brought the copy back is done.
    UsersClipboard::whenPartlyBack([weak, &scheduler](const QStringList& missed, bool nothingBack) {
        scheduler.onMain([weak, missed, nothingBack] {
            with(weak, [&](App& app) { app.handBacks().partlyBack(missed, nothingBack); });
        });
    });
}

App::~App()
{
    *self_ = nullptr;
    UsersClipboard::whenPartlyBack({});
    for (const platform::TimerPtr& timer : {routerTimer, idleTimer, listenTimer, accountTimer})
        if (timer)
            timer->cancel();
    if (pendingChoice && pendingChoice->timer)
        pendingChoice->timer->cancel();
    clearRecorderHooks();
    if (platform.hotkeys)
        platform.hotkeys->unregisterAll();
    sessionWatch_->stop();
    inputMonitor_->stop();
    if (languageModel_ && &platform::LanguageModel::shared() == languageModel_.get())
        platform::LanguageModel::install(nullptr);
    activeAppWatch_->stop();
    // A card still up (the notices shown at start stay 30 seconds) goes with
    // the program, while the scheduler and the window system it uses exist.
    if (NoticeCard* card = NoticeCard::current())
        card->dismiss(false);
}

void App::quit()
{
    // exit(), not quit(): a window that refuses to close (the terms window)
    // must not keep the program from ending.
    QCoreApplication::exit(0);
}

void App::with(const Weak& weak, const std::function<void(App&)>& job)
{
    if (auto anchor = weak.lock(); anchor && *anchor)
        job(**anchor);
}

Ledger& App::ledger()
{
    if (!ledger_) {
        ledger_ = std::make_unique<Ledger>(platform.context);
        ledger_->maxChunks = 200;
        ledger_->freshness = 90.0;
    }
    return *ledger_;
}

CommandRunner& App::commands()
{
    if (!commands_) {
        commands_ = std::make_unique<CommandRunner>(ledger(), feedback, platform, scheduler_);
        const Weak weak = self_;
        commands_->onHandBack = [weak](const QString& words, const QString& message, const QString& spoken,
                                       bool onClipboard) {
            with(weak, [&](App& app) { app.handBack(words, message, spoken, onClipboard); });
        };
        commands_->takeBackHandedBack = [weak](const QString& words) {
            bool taken = false;
            with(weak, [&](App& app) { taken = app.handBack_ && app.handBack_->withdraw(words); });
            return taken;
        };
        commands_->namesOnly = [weak] {
            bool named = false;
            with(weak, [&](App& app) { named = app.handBack_ && app.handBack_->namesOnly(); });
            return named;
        };
        commands_->cardUp = [weak] {
            bool up = false;
            with(weak, [&](App& app) { up = app.handBack_ && app.handBack_->waiting() && !app.handBack_->namesOnly(); });
            return up;
        };
    }
    return *commands_;
}

ActionRunner& App::actions()
{
    if (!actions_) {
        actions_ = std::make_unique<ActionRunner>(feedback, scheduler_);
        appControl_ = std::make_unique<AppControl>();
        actions_->useAppControl(*appControl_);
    }
    return *actions_;
}

Router& App::router()
{
    if (!router_) {
        router_ = std::make_unique<Router>(places, scheduler_);
        const Weak weak = self_;
        router_->deliver = [weak](const QList<VoiceCommands::Item>& items) {
            bool ok = false;
            with(weak, [&](App& app) { ok = app.commands().run(CommandRunner::plan(items)); });
            return ok;
        };
        router_->takeUntyped = [weak] {
            std::optional<QString> text;
            with(weak, [&](App& app) { text = app.commands().takeUntyped(); });
            return text;
        };
        router_->handBack = [weak](const QString& words) {
            with(weak, [&](App& app) { app.handBackUntyped(words); });
        };
        // The end-of-session walk moves the focus only once the runner has
        // finished typing into the place before.
        router_->runnerBusy = [weak] {
            bool busy = false;
            with(weak, [&](App& app) { busy = app.commands().busy(); });
            return busy;
        };
        router_->dictatingIn = [weak] {
            QList<quint64> windows;
            with(weak, [&](App& app) {
                if ((app.recorder.isRecording() && !app.sessionOn()) || app.busy)
                    windows << app.takeWindow_.value_or(0);
                for (const HeldTake& take : app.afterRouter_)
                    windows << take.window.value_or(0);
            });
            return windows;
        };
        router_->onChange = [weak] { with(weak, [](App& app) { app.showSessionHUD(); }); };
    }
    return *router_;
}

bool App::start()
{
    if (started_)
        return true;
    started_ = true;
    startedAt_ = QDateTime::currentDateTimeUtc();
    const Weak weak = self_;

    if (startPresenceAndPlace())
        return false;
    // A second copy leaves before it starts work of its own: the threads of
    // that work would still run while it exits. The tour and the self-test
    // run beside the program.
    if (!options_.arguments.contains(QStringLiteral("--tour")) && !options_.arguments.contains(QStringLiteral("--check"))) {
        // The process ends right after: the window is the only word the user gets.
        Presence::onRefused = [](const QString& sentence) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Pellix"), QStringLiteral("Pellix can’t start"));
            box.setInformativeText(sentence);
            box.exec();
        };
        Presence::yieldIfDuplicate(!options_.arguments.contains(QStringLiteral("--at-login")));
        Presence::onRefused = nullptr;
    }

    wireBadges();
    step(QStringLiteral("meterHooks"));

    settings = Settings::load();
    step(QStringLiteral("loadSettings"));

    Brand::theme = Brand::themeFrom(settings.theme);
    Brand::apply(Brand::modeFrom(settings.mode));
    step(QStringLiteral("appearance"));

    Engine::log = [](const QString& line) { Permissions::log(line); };
    step(QStringLiteral("engineLog"));

    startLanguageModel();
    modelFolderWatch_ = std::make_unique<ModelFolderWatch>(Paths::modelsDir(), [weak = Weak(self_)] {
        with(weak, [](App& app) { app.modelFolderChanged(); });
    });

    // The meter's daily counts are raised to what the history shows, off the
    // main thread; the history's lock is let go before the meter takes its own.
    backfillQueue_ = scheduler_.makeQueue(QStringLiteral("pellix.backfill"));
    backfillQueue_->async([] {
        std::vector<Meter::HistoryEntry> entries;
        History::visit([&](qsizetype count) { entries.reserve(count); },
                       [&](const History::Entry& entry) { entries.push_back({entry.at, entry.text}); });
        Meter::backfillDays(entries);
        entries = {};
        platform::giveBackMemory();
    });
    step(QStringLiteral("historyBackfill"));

    if (options_.arguments.contains(QStringLiteral("--tour"))) {
        startTour();
        step(QStringLiteral("tour"));
        return false;
    }
    if (options_.arguments.contains(QStringLiteral("--check"))) {
        startCheck();
        step(QStringLiteral("check"));
        return false;
    }

    // Nothing is set to start at login before the setup is finished, so
    // before its terms were agreed to: the setup's end does it then.
    if (settings.onboardingStep < 0)
        Presence::adoptInBackground(settings.keepAlive);
    // Reaches the audio server now, without waiting: the first sound then starts at once.
    platform::SoundPlayer::shared();
    Recorder::sweepScratch();
    Transcriber::sweepHeldCopies();
    // What writes cut short by a kill left: copies of the history, the
    // settings (with the interface's token), the counts, notes and the
    // journal, the share card and the login entries.
    // Names only counted: a note's file name is words the user said.
    for (const QString& folder : foldersWritten())
        if (const qsizetype left = platform::files::sweepTemporaries(folder, startedAt_).size())
            Permissions::log(QStringLiteral("app: removed %1 file(s) in %2 left by writes that were cut short")
                                 .arg(left)
                                 .arg(folder));
    AudioUpload::sweepStaged();
    ModelDownloads::sweepStaging();
    QFile::remove(ShareSheet::cardFile());
    settings.save();
    reopenChannel_ = platform::ReopenChannel::listen(Presence::socketPath(), [weak] {
        with(weak, [](App& app) { app.launchedAgain(); });
    });
    if (!reopenChannel_)
        Permissions::log(QStringLiteral("app: another launch cannot reach this copy (no socket in the runtime folder)"));
    step(QStringLiteral("presence"));

    startInterfaces();
    step(QStringLiteral("localApi"));

    applyVoiceSettings();
    step(QStringLiteral("voiceSettings"));

    commands().onStopListening = [weak] { with(weak, [](App& app) { app.stopSession(); }); };
    commands().onShowCommands = [weak] { with(weak, [](App& app) { app.showCommandReference(); }); };
    wired_ << QStringLiteral("onStopListening") << QStringLiteral("onShowCommands");
    installTryArea();
    VoiceActions::installedApps = [weak] {
        QStringList blocked;
        with(weak, [&](App& app) { blocked = app.settings.actions.blockedApps; });
        QStringList names;
        for (const AppCatalog::App& installed : AppCatalog::apps())
            if (!blocked.contains(installed.name))
                names.push_back(installed.name);
        return names;
    };
    router();
    step(QStringLiteral("callbacks"));

    // Presses anywhere (never our own synthetic ones): the user touched the
    // ledger's run; a key press is remembered as the last.
    inputMonitor_->start([weak](platform::InputPress press) {
        with(weak, [press](App& app) {
            if (app.ledger_ && app.ledger_->entry)
                app.ledger_->entry->untouched = false;
            if (press == platform::InputPress::keyDown)
                app.places.setLastKeyAt(app.scheduler_.now());
        });
    });
    wired_ << QStringLiteral("inputMonitor");
    step(QStringLiteral("inputMonitor"));

    sessionWatch_->start([weak](platform::SessionEvent event) {
        with(weak, [event](App& app) { app.endEverything(SessionSafety::takeEnd(event)); });
    });
    wired_ << QStringLiteral("sessionWatch");
    activeAppWatch_->start([weak] { with(weak, [](App& app) { app.onApplicationActivated(); }); });
    wired_ << QStringLiteral("activeAppWatch");
    step(QStringLiteral("sessionObservers"));

    wireStatusMenu();
    statusItem.create();
    setIcon(true, false);
    step(QStringLiteral("statusItem"));

    registerHotKey();
    step(QStringLiteral("hotkey"));

    wireBird();
    step(QStringLiteral("bird"));
    // After the bird, so the card stands above it. A new user meets the
    // setup first: the card waits until it is done, not to cover its buttons.
    if (settings.onboardingStep < 0)
        noticeSharedShortcut();

    permissions.onChange = [weak](Permissions::State) {
        with(weak, [](App& app) {
            app.setIcon(true, false);
            if (app.session.kind == SessionState::Kind::listening)
                app.showSessionHUD();
        });
    };
    permissions.onNeedsRelaunch = [weak] {
        with(weak, [](App& app) {
            app.settings.save();
            // The setup's typing page has its own restart button.
            if (app.onboarding && app.onboarding->isVisible())
                return;
            if (NoticeCard* card = NoticeCard::current())
                card->dismiss(false);
            NoticeCard::show({SessionTexts::restartTitle(), SessionTexts::restartBody(), SessionTexts::restart(),
                              [] { Presence::relaunch(); }},
                             30);
        });
    };
    permissions.start();
    step(QStringLiteral("permissions"));

    scheduler_.after(90, [weak] { with(weak, [](App& app) { app.accountTick(); }); });
    accountTimer = scheduler_.every(21600, [weak] { with(weak, [](App& app) { app.accountTick(); }); });
    step(QStringLiteral("serviceTimer"));

    scheduler_.after(30, [weak] {
        OwnerControls::refresh(MakerService::endpoint(),
                               [weak] { with(weak, [](App& app) { app.ownerControlsRefreshed(); }); });
    });
    step(QStringLiteral("ownerControls"));
    startUpdates();

    if (settings.onboardingStep < 0) {
        if (!platform::Grants::shared().microphoneAuthorised())
            microphoneDenied();
        if (!platform::Grants::shared().accessibilityTrusted())
            askForAccessibility();
        if (termsNeedAsking())
            scheduler_.after(2, [weak] { with(weak, [](App& app) { app.askAgreementWhenIdle(); }); });
        step(QStringLiteral("askPermissions"));
    } else {
        runOnboarding();
        step(QStringLiteral("onboarding"));
    }
    Nudges::hooks = Nudges::Hooks{
        [weak] { with(weak, [](App& app) { app.showCommandReference(); }); },
        [weak] {
            with(weak, [](App& app) {
                app.openSettings();
                if (app.settingsWindow) {
                    app.settingsWindow->voiceTab = SettingsWindow::VoiceTab::yours;
                    app.settingsWindow->show(SettingsWindow::Panel::commands);
                }
            });
        },
        [weak] {
            bool busy = true;
            with(weak, [&](App& app) { busy = app.busy || app.recorder.isRecording() || app.sessionOn(); });
            return busy;
        }};
    step(QStringLiteral("nudges"));
    return true;
}

QList<App::Hook> App::hooks() const
{
    return {
        {QStringLiteral("Meter.onCounted"), bool(Meter::onCounted)},
        {QStringLiteral("BadgeMoment.onOpen"), bool(BadgeMoment::onOpen)},
        {QStringLiteral("Engine.log"), bool(Engine::log)},
        {QStringLiteral("CommandRunner.onStopListening"), commands_ && wired(QStringLiteral("onStopListening"))},
        {QStringLiteral("CommandRunner.onShowCommands"), commands_ && wired(QStringLiteral("onShowCommands"))},
        {QStringLiteral("VoiceActions.installedApps"), bool(VoiceActions::installedApps)},
        {QStringLiteral("Router.deliver"), bool(router_)},
        {QStringLiteral("Router.takeUntyped"), bool(router_)},
        {QStringLiteral("Router.handBack"), bool(router_)},
        {QStringLiteral("Router.onChange"), bool(router_)},
        {QStringLiteral("Permissions.onChange"), bool(permissions.onChange)},
        {QStringLiteral("Permissions.onNeedsRelaunch"), bool(permissions.onNeedsRelaunch)},
        {QStringLiteral("MacHotkeys.handler"), hotkeyRegistered_},
        {QStringLiteral("StatusMenu.hooks"), bool(statusItem.hooks.facts) && bool(statusItem.hooks.toggleSession)},
        {QStringLiteral("SessionWatch"), wired(QStringLiteral("sessionWatch"))},
        {QStringLiteral("InputMonitor"), wired(QStringLiteral("inputMonitor"))},
        {QStringLiteral("ActiveAppWatch"), wired(QStringLiteral("activeAppWatch"))},
        {QStringLiteral("FloatingBird.hooks"), wired(QStringLiteral("bird"))},
        {QStringLiteral("HUD.birdFrame"), wired(QStringLiteral("bird"))},
        {QStringLiteral("LocalAPI.onFailure"), api_ && bool(api_->onFailure)},
        {QStringLiteral("TryArea.actions"), wired(QStringLiteral("tryArea"))},
        {QStringLiteral("Nudges.hooks"), Nudges::hooks.has_value()},
    };
}

void App::applyVoiceSettings()
{
    feedback.hud = &hud;
    media.enabled = settings.pauseMedia;
    hud.corner = HUD::cornerFrom(settings.voice.hudCorner).value_or(HUD::Corner::bottomRight);
    hud.reposition();
    ledger().freshness = settings.voice.undoWindow;
    feedback.speech = Feedback::speechSetting(settings.voice.speech);
    feedback.soundsOn = true;
    feedback.voice = Feedback::voiceSetting(settings.voice.speakingVoice);
    feedback.startSound = settings.sounds.start;
    feedback.stopSound = settings.sounds.stop;
}

void App::applySettings(const Settings& changed)
{
    const HotkeyBinding before = bindingOf(settings.hotkey);
    const std::optional<double> birdX = settings.bird.x;
    const std::optional<double> birdY = settings.bird.y;
    const bool birdWasShown = settings.bird.shown;
    settings = changed;
    // The bird's position is only ever taken from the bird itself.
    settings.bird.x = birdX;
    settings.bird.y = birdY;
    // The change stays in force for this run; the user learns it is not on disk.
    if (!settings.save())
        feedback.announce(SessionTexts::settingsNotSaved(), Feedback::Tone::failure);
    applyVoiceSettings();
    if (languageModel_)
        languageModel_->setWanted(settings.polished || settings.looseWording);
    if (settings.bird.shown != birdWasShown && wired(QStringLiteral("bird")))
        setBirdShown(settings.bird.shown);
    const HotkeyBinding after = bindingOf(settings.hotkey);
    if (after.key != before.key || after.control != before.control || after.option != before.option
        || after.command != before.command || after.shift != before.shift)
        registerHotKey();
    applyLocalAPI();
}

void App::accountTick()
{
    if (busy || recorder.isRecording())
        return;
    Account::sendUsage(settings);
    const Weak weak = self_;
    OwnerControls::refresh(MakerService::endpoint(),
                           [weak] { with(weak, [](App& app) { app.ownerControlsRefreshed(); }); });
}

void App::launchedAgain()
{
    applicationDidBecomeActive();
    applicationShouldHandleReopen();
}

void App::applicationShouldHandleReopen()
{
    if (onboarding) {
        platform::bringForward(onboarding.get());
        return;
    }
    openSettings();
    platform::bringForward(settingsWindow.get());
}

void App::applicationDidBecomeActive()
{
    QList<QWidget*> windows;
    for (QWidget* window : {static_cast<QWidget*>(settingsWindow.get()), static_cast<QWidget*>(onboarding.get()),
                            selfTest ? selfTest->window() : nullptr})
        if (window)
            windows << window;
    QList<QWidget*> shown;
    for (QWidget* window : std::as_const(windows))
        if (window->isVisible() && !window->isMinimized())
            shown << window;
    if (!shown.isEmpty()) {
        QWidget* front = shown.first();
        for (QWidget* window : std::as_const(shown))
            if (window->isActiveWindow()) {
                front = window;
                break;
            }
        platform::bringForward(front);
        return;
    }
    for (QWidget* window : std::as_const(windows))
        if (window->isMinimized()) {
            platform::bringForward(window);
            return;
        }
}

void App::keepInHistory(const History::Entry& entry)
{
    // A full history is a rewrite of a large file: done here it would hold
    // up the pill and the typing of every line.
    const Weak weak = self_;
    platform::Scheduler* scheduler = &scheduler_;
    // Words said before a "Clear all" are gone with it, also those still
    // being transcribed or waiting here then.
    const quint64 clears = saidAtClears_.value_or(History::clears());
    historyQueue_->async([entry, weak, scheduler, clears] {
        bool cleared = false;
        if (History::add(entry, clears, &cleared) || cleared)
            return;
        // The words were typed; the user still learns they are not in History.
        scheduler->onMain([weak] {
            with(weak, [](App& app) {
                app.feedback.announce(SessionTexts::historyNotKept(), Feedback::Tone::failure);
            });
        });
    });
}

void App::onApplicationActivated()
{
    ledger().invalidateIfFocusChanged();
    // Another program in front than the end of a session brought there: the
    // user chose it.
    if (router_)
        if (auto* workspace = platform::Desktop::shared().workspace)
            router_->usersPlaceBehind(qint32(workspace->frontmost().pid));
    if (sessionOn()) {
        router().tick();
        if (session.kind == SessionState::Kind::listening)
            showSessionHUD();
    }
}

void App::startLanguageModel()
{
    // A model installed before start (a test's) stays; otherwise this
    // desktop's own, from the models folder.
    if (!dynamic_cast<platform::UnavailableLanguageModel*>(&platform::LanguageModel::shared()))
        return;
    const ModelStore::Model& entry = ModelStore::languageModel();
    LocalLanguageModel::Config config;
    config.libraryDir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/pellix/engine"));
    config.modelPath = entry.url();
    // The catalogue's digest (a test's own server may name the file's).
    config.sha256 = ModelDownloads::expectedDigest(entry);
    config.threadsNow = [] { return Transcriber::threadCount(); };
    config.trialLine = Polish::timingSample();
    config.trialTokens = Polish::answerTokens(config.trialLine);
    config.lineLimitSeconds = Polish::lineLimitSeconds;
    languageModel_ = std::make_unique<LocalLanguageModel>(config, scheduler_);
    languageModel_->setLog([](const QString& line) { Permissions::log(line); });
    languageModel_->setWanted(settings.polished || settings.looseWording);
    const Weak weak = self_;
    languageModel_->setOnChange([weak] { with(weak, [](App& app) { app.languageModelChanged(); }); });
    platform::LanguageModel::install(languageModel_.get());
}

void App::languageModelChanged()
{
    // The panels that offer the model show what it can do now.
    if (settingsWindow && (settingsWindow->current == SettingsWindow::Panel::polished
                           || settingsWindow->current == SettingsWindow::Panel::commands))
        settingsWindow->refresh(settings);
    // Timed during a take: the take learns it now, not at its next line.
    if ((sessionOn() || recorder.isRecording()) && settings.polished
        && Polish::levelFrom(settings.polishLevel) != Polish::Level::light
        && OwnerControls::allows(OwnerControls::Feature::polish, OwnerControls::current(), OwnerControls::appVersion())
        && onDeviceModelAvailable() && !modelInTime())
        sayModelTooSlow();
}

bool App::onDeviceModelAvailable() const
{
    return platform::LanguageModel::shared().availability() == platform::LanguageModel::Availability::available;
}

bool App::modelInTime() const
{
    const std::optional<double> seconds = platform::LanguageModel::shared().lineSeconds();
    return !seconds || *seconds <= Polish::lineLimitSeconds;
}

void App::sayModelTooSlow()
{
    if (std::exchange(tooSlowSaid_, true))
        return;
    const double seconds = platform::LanguageModel::shared().lineSeconds().value_or(0);
    Permissions::log(QStringLiteral("polish: the language model takes %1 s over a line here, more than the %2 s a "
                                    "line may wait: this take is polished by the rules alone")
                         .arg(seconds, 0, 'f', 1)
                         .arg(Polish::lineLimitSeconds));
    if (feedback.hud)
        feedback.hud->flash(SessionTexts::modelTooSlow(), 6);
}

QString App::modelPath() const
{
    return ModelStore::resolved(settings.voice.model).url();
}

void App::prewarm(bool polish)
{
    if (polish && settings.polished
        && OwnerControls::allows(OwnerControls::Feature::polish, OwnerControls::current(), OwnerControls::appVersion())
        && onDeviceModelAvailable())
        Polish::prewarm(Polish::levelFrom(settings.polishLevel));
    // Loading the model takes seconds; a loose request said soon after the
    // start would otherwise spend its time limit on it.
    if (settings.looseWording
        && OwnerControls::allows(OwnerControls::Feature::voiceActions, OwnerControls::current(),
                                 OwnerControls::appVersion())
        && onDeviceModelAvailable())
        Intelligence::prewarm(destinationNames());
    Engine::prewarm(modelPath());
}

QStringList App::destinationNames() const
{
    QStringList names;
    for (const VoiceActions::Destination& destination : settings.actions.destinations)
        names.push_back(destination.name);
    return names;
}

int App::wordCount(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return int(text.split(space, Qt::SkipEmptyParts).size());
}

void App::transcribeInBackground(const platform::QueuePtr& queue, const QString& wav, const QString& road,
                                 std::function<void(App&, const Transcriber::Result&, double)> then,
                                 std::function<void(App&, double)> began)
{
    const QString vocabulary = settings.vocabulary;
    const QList<Spelling::Rule> spelling = settings.spelling;
    const QString model = modelPath();
    const Weak weak = self_;
    auto transcribe = options_.transcribe;
    platform::Scheduler* scheduler = &scheduler_;
    recordingsInFlight_ << wav;
    const quint64 clears = History::clears();
    queue->async([=] {
        const double seconds = Recorder::duration(wav);
        if (began)
            scheduler->onMain([=] { with(weak, [&](App& app) { began(app, seconds); }); });
        const Transcriber::Result result = transcribe(wav, vocabulary, model, spelling, true);
        // A recording that could not be turned into text keeps its audio,
        // unless memory holds it: that room is for what is still to be said.
        const bool held = HeldAudio::holds(wav);
        if (result.ok() || held)
            Recorder::release(wav);
        if (!result.ok()) {
            const QString name = QFileInfo(wav).fileName();
            const QString& why = result.failure->message;
            Permissions::log(held ? QStringLiteral("%1: let go of %2, held in memory: %3").arg(road, name, why)
                                  : QStringLiteral("%1: kept %2 in the scratch folder: %3").arg(road, name, why));
        }
        scheduler->onMain([=] {
            with(weak, [&](App& app) {
                app.recordingsInFlight_.removeOne(wav);
                app.saidAtClears_ = clears;
                then(app, result, seconds);
                app.saidAtClears_.reset();
            });
        });
    });
}

void App::historyCleared()
{
    QStringList inUse = recordingsInFlight_;
    if (const std::optional<QString> recording = recorder.recordingFile())
        inUse << *recording;
    Recorder::sweepScratch(inUse);
    // A note or journal write cut short holds dictated words; the actions
    // write on this thread, so none is under way now.
    for (const QString& folder : ActionRunner::foldersWritten(settings.actions.folderURL()))
        platform::files::removeTemporaries(folder);
    // Words still on their way to a program, handed back, or in the primary
    // selection go as well, and the user's own clipboard comes back.
    Paste::withdrawAll();
    if (handBack_)
        handBack_->withdraw();
    if (auto* clipboard = platform::Desktop::shared().clipboard) {
        clipboard->forgetKeptWords();
        clipboard->clearPrimary();
    }
}

QStringList App::foldersWritten() const
{
    QStringList folders{Paths::support(), Paths::scratch()};
    folders += ActionRunner::foldersWritten(settings.actions.folderURL());
    for (const QString& file :
         {platform::login::autostartPath(), platform::login::unitPath(), MoveToApplications::desktopEntryPath()})
        folders << QFileInfo(file).absolutePath();
    folders.removeDuplicates();
    return folders;
}

void App::readClipboardAhead()
{
    // The user's clipboard is read before the words are pasted over it, so
    // putting it back never waits on the program that owns it.
    if (auto* clipboard = platform::Desktop::shared().clipboard)
        clipboard->prepare();
}

// ---- Windows, terms and the status icon ----------------------------------
//
// The terms gate and window live in AppTerms.cpp, the first-run setup and
// the tour in AppFirstRun.cpp.

bool App::anythingRunning() const
{
    return busy || recorder.isRecording() || sessionOn() || draining >= 1 || bool(listenDone);
}

void App::setIcon(bool idle, bool working)
{
    statusItem.setIcon(idle, working);
}

void App::statusClicked()
{
    statusItem.statusClicked();
}

StatusMenu::Facts App::menuFacts()
{
    StatusMenu::Facts facts;
    facts.permissions = {permissions.state.microphone, permissions.state.accessibility};
    facts.sessionOn = sessionOn();
    const std::optional<AppRef> front = platform.context ? platform.context->frontmostApp() : std::nullopt;
    facts.hasFrontmost = front.has_value();
    facts.frontmostIsSelf = front && front->id == QCoreApplication::applicationPid();
    facts.frontmostName = front ? front->name : QString();
    facts.capability = AXText::capability(AXText::focusedField(front ? front->id : 0, true));
    if (platform.hotkeys)
        facts.shortcutLabel = platform.hotkeys->label(bindingOf(settings.hotkey));
    facts.belowMinimum = OwnerControls::belowMinimum();
    facts.birdVisible = bird.isVisible();
    return facts;
}

void App::wireStatusMenu()
{
    const Weak weak = self_;
    const auto call = [weak](void (App::*operation)()) {
        return [weak, operation] { with(weak, [operation](App& app) { (app.*operation)(); }); };
    };
    StatusMenu::Hooks& hooks = statusItem.hooks;
    hooks.permissions = [weak] {
        StatusMenu::Permissions granted;
        with(weak, [&](App& app) { granted = {app.permissions.state.microphone, app.permissions.state.accessibility}; });
        return granted;
    };
    hooks.sessionOn = [weak] {
        bool on = false;
        with(weak, [&](App& app) { on = app.sessionOn(); });
        return on;
    };
    hooks.recording = [weak] {
        bool recording = false;
        with(weak, [&](App& app) { recording = app.recorder.isRecording(); });
        return recording;
    };
    hooks.facts = [weak] {
        StatusMenu::Facts facts;
        with(weak, [&](App& app) { facts = app.menuFacts(); });
        return facts;
    };
    hooks.stopSession = call(&App::stopSession);
    hooks.toggle = [weak] { with(weak, [](App& app) { app.toggle(); }); };
    hooks.toggleSession = call(&App::toggleSession);
    hooks.fixPermissions = call(&App::fixPermissions);
    hooks.showReference = call(&App::showCommandReference);
    hooks.runSelfTest = call(&App::runSelfTest);
    hooks.startTour = call(&App::startTour);
    hooks.openSettings = call(&App::openSettings);
    // Updates come from the package manager on this desktop.
    hooks.checkForUpdates = [] { Updater::checkNow(); };
    hooks.quit = &App::quit;
}

void App::toggleSession()
{
    if (sessionOn())
        stopSession();
    else
        startSession();
}

void App::fixPermissions()
{
    if (!permissions.state.microphone) {
        microphoneDenied();
        return;
    }
    presentAlert(accessibilityRequest());
}

App::Alert App::accessibilityNotice() const
{
    // Where no settings program shows the switch, the notice gives the command.
    if (!platform::hasSettingsPage(Permissions::accessibilityPane))
        return {SessionTexts::accessibilityTitle(), OnboardingTexts::typingCommand(), {}, {}};
    return {SessionTexts::accessibilityTitle(), SessionTexts::accessibilityText(),
            {SessionTexts::openSystemSettings(), SessionTexts::notNow()}, [](int button) {
                if (button == 0)
                    platform::openSettingsPage(Permissions::accessibilityPane);
            }};
}

void App::askForAccessibility()
{
    presentAlert(accessibilityRequest());
}

App::Alert App::accessibilityRequest() const
{
    const Weak weak = self_;
    return {SessionTexts::accessibilityTitle(), SessionTexts::accessibilityRequestText(),
            {SessionTexts::switchOn(), SessionTexts::notNow()}, [weak](int button) {
                if (button == 0)
                    with(weak, [](App& app) { app.switchOnAccessibility(); });
            }};
}

void App::switchOnAccessibility()
{
    // Asked from a queue of its own: the bus may be slow to answer, and the
    // main thread never waits on it. The answer comes through the grants'
    // watch: asked to switch on, the bus usually is a moment later, and then
    // there is nothing more to say.
    if (!accessibilityAsk_)
        accessibilityAsk_ = scheduler_.makeQueue(QStringLiteral("pellix.accessibility.ask"));
    accessibilityAsk_->async([] { platform::Grants::shared().requestAccessibility(); });
    const Weak weak = self_;
    scheduler_.after(1.0, [weak] {
        with(weak, [](App& app) {
            if (!platform::Grants::shared().accessibilityTrusted())
                app.presentAlert(app.accessibilityNotice());
        });
    });
}
