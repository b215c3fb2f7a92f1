// App: the application object. It owns every long-lived collaborator and all
// state of the three ways to listen (the hands-free session, the single take
// and listen-and-return), runs the start-up, and is the only place that fills
// the other objects' callbacks.
//
// Built from a Platform bundle and a scheduler, so a test makes the whole
// program over fakes: a file-fed microphone, a transcriber of its own and
// the fake clock. Every closure handed to another object or queue holds the
// application object through a weak anchor and does nothing once it is gone.
//
// Threads: everything runs on the main thread, except transcription (the
// serial queue "pellix.transcribe", and a queue per single take), polishing
// ("pellix.polish") and the history scan at start-up; their results come
// back through Scheduler::onMain in the order they were queued.
//
// The roads are split over a few files: App.cpp (start-up, wiring, settings,
// windows and menu), AppSession.cpp (the hands-free session), AppHandler.cpp
// (the transcript handler), AppDelivery.cpp (delivery and choices) and
// AppTakes.cpp (single take, listen-and-return, shortcut dispatch).
#pragma once

#include "actions/ActionRunner.h"
#include "actions/AppControl.h"
#include "actions/ChoicePanel.h"
#include "actions/LocalLanguageModel.h"
#include "actions/Suggest.h"
#include "actions/VoiceActions.h"
#include "audio/Recorder.h"
#include "audio/Transcriber.h"
#include "commands/CommandRunner.h"
#include "commands/History.h"
#include "commands/Ledger.h"
#include "commands/Router.h"
#include "foundation/MacPlaces.h"
#include "foundation/Permissions.h"
#include "foundation/Platform.h"
#include "foundation/Settings.h"
#include "platform/AudioInput.h"
#include "platform/ActiveAppWatch.h"
#include "platform/InputMonitor.h"
#include "platform/MediaControl.h"
#include "platform/ReopenChannel.h"
#include "platform/SessionWatch.h"
#include "platform/Tray.h"
#include "platform/Scheduler.h"
#include "presentation/Feedback.h"
#include "presentation/FloatingBird.h"
#include "presentation/HUD.h"
#include "session/HandBack.h"
#include "session/LineOrder.h"
#include "session/ListenError.h"
#include "session/LocalAPI.h"
#include "session/SelfTest.h"
#include "platform/Automation.h"
#include "session/MediaPause.h"
#include "session/StatusMenu.h"
#include "session/SessionSafety.h"

class TermsWindow;
class Onboarding;

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SettingsWindow;
class ModelFolderWatch;
#include <optional>
#include <variant>

class App {
public:
    // What a test may replace; everything left empty is the real thing.
    struct Options {
        // The microphone (null: the default PulseAudio source).
        std::unique_ptr<platform::AudioInput> microphone;
        // Transcribes one WAV file (null: Transcriber::run). Runs off the main thread.
        std::function<Transcriber::Result(const QString& wav, const QString& vocabulary, const QString& model,
                                          const QList<Spelling::Rule>& spelling, bool keepLoaded)>
            transcribe;
        // The polish queue (null: Polish::queue(), the process's one).
        platform::QueuePtr polishQueue;
        // The command line, for "--tour" and "--check".
        QStringList arguments;
        // Desktop services of the session (null: the real ones).
        std::unique_ptr<platform::MediaControl> mediaControl;
        std::unique_ptr<platform::SessionWatch> sessionWatch;
        std::unique_ptr<platform::InputMonitor> inputMonitor;
        std::unique_ptr<platform::ActiveAppWatch> activeAppWatch;
        std::unique_ptr<platform::Tray> tray;
        // The automation actions on the session bus (null: the real service).
        std::unique_ptr<platform::AutomationService> automation;
    };

    // A question the program puts to the user; the answer is the index of the
    // button pressed (or -1 when dismissed).
    struct Alert {
        QString message;
        QString informative;
        QStringList buttons;
        std::function<void(int)> answered;
    };

    // The hands-free session's state; anything but off is a session.
    // noModel: started with no speech model on disk, so nothing records; the
    // pill says how far the first model has come, and the stop opens the
    // Model panel.
    struct SessionState {
        enum class Kind { heldNoMic, off, listening, noModel };
        Kind kind = Kind::off;
        QString app;  // heldNoMic: who took the microphone
        static SessionState off() { return {}; }
        static SessionState listening() { return {Kind::listening, {}}; }
        static SessionState heldNoMic(const QString& name) { return {Kind::heldNoMic, name}; }
        static SessionState noModel() { return {Kind::noModel, {}}; }
        bool isOff() const { return kind == Kind::off; }
        bool operator==(const SessionState&) const = default;
    };

    struct PendingChoice {
        QList<Suggest::Choice> choices;
        QString words;
        std::optional<Place> saidAt;
        bool paragraph = false;
        platform::TimerPtr timer;
    };

    struct WakeStub {
        QString text;
        QDateTime at;
    };

    // One hook or callback the application object must fill, and whether it is.
    struct Hook {
        QString name;
        bool set = false;
    };

    App(Platform platform, platform::Scheduler& scheduler, Options options = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // ---- Start-up and wiring (App.cpp) --------------------------------------
    // The start-up sequence; false when it ended early (tour or check mode).
    bool start();
    // The steps start() ran, in order, by name.
    const QStringList& startupSteps() const { return startupSteps_; }
    // Every callback the start-up fills in other objects, and whether it is set now.
    QList<Hook> hooks() const;
    // Takes a changed settings record from a window: applies, saves and acts on it.
    void applySettings(const Settings& changed);
    // Copies the voice settings into feedback, pill, media pause and ledger.
    void applyVoiceSettings();
    void accountTick();
    // Another launch of the program (the desktop's applications menu, a
    // second start by hand) reached this running copy: it comes forward as
    // the application becoming active and then reopening.
    void launchedAgain();
    // The setup comes forward when it is open, otherwise Settings.
    void applicationShouldHandleReopen();
    // The first visible window of settings, setup and self-test comes
    // forward (the active one if one is); with none visible, the first
    // minimised one is restored.
    void applicationDidBecomeActive();
    // Another application became active.
    void onApplicationActivated();

    // ---- Hands-free session (AppSession.cpp) --------------------------------
    void startSession();
    void stopSession();
    void transcribeSegment(const QString& wav, double gap);
    void startIdleTimer();
    void finishRouting(const std::optional<QString>& text);
    // Words that could not be typed: on the clipboard with a card that stays
    // until they are pasted or the card is closed (HandBack.h), the message
    // and its spoken line as a refusal.
    // onClipboard false: named on the card only, the user's copy left in place.
    void handBack(const QString& words, const QString& message, const QString& spoken, bool onClipboard = true);
    // Words of a session that were not typed.
    void handBackUntyped(const QString& words);
    HandBack& handBacks();
    void endEverything(SessionSafety::TakeEnd reason);
    void showSessionHUD();
    void retryMicrophone();
    void microphoneTaken();
    // The microphone failed to open after its take had been started (an
    // audio server that does not answer): that take ends, and the user is told.
    void microphoneDidNotStart(const Recorder::Error& error);
    // A new quiet stretch: "Keep listening" on the idle prompt, a line, or speech heard.
    void idleKeep();
    void microphoneDenied();
    void reportRecordingFailure(const Recorder::Error& error);
    // A start refused for want of room on the disk and in memory is told as
    // that, never as the microphone; true when it was.
    bool saidNoRoom(const Recorder::Error& error);
    // Memory holds all it may while the disk is full: the take under way
    // ends the usual way, with what was said kept, and the user is told why.
    void heldAudioFull();
    void requestMic();

    // ---- Transcript handler (AppHandler.cpp) --------------------------------
    void handle(QString transcript, bool paragraph, const std::optional<Place>& saidAt, bool askedModel,
                bool offerChoices, const std::optional<QString>& line);

    // ---- Delivery and choices (AppDelivery.cpp) -----------------------------
    void deliver(const QList<VoiceCommands::Item>& items, const Place& place, const std::optional<QString>& line);
    QList<Suggest::Choice> suggestions(const QStringList& words);
    void presentChoices(const QList<Suggest::Choice>& choices, const QString& words,
                        const std::optional<Place>& saidAt, bool paragraph);
    void pickChoice(int n);
    void typeChoice(const QString& text);
    void cancelChoice();

    // ---- Single take, listen-and-return, dispatch (AppTakes.cpp) ------------
    // Starts or stops a take. Stopping always works; a take that cannot start
    // for want of a speech model says so, opens the Model panel and gives
    // back what it said, for the program that asked.
    std::optional<QString> toggle();
    void listenAndReturn(std::function<void(const std::variant<QString, ListenError>&)> completion);
    void finishListening(const std::optional<QString>& recording, bool timedOut);
    void endListening(const ListenError& error);
    void registerHotKey();
    // Another program holds the shortcut too (its grab was refused): the
    // press is still heard, and that program acts on it as well.
    bool shortcutShared() const { return shortcutShared_; }
    // At start-up: a notice card says so, once per shortcut.
    void noticeSharedShortcut();
    // The settings window's General panel, its shortcut row recording.
    void openShortcutRecorder();
    void shortcutPressed();
    void birdClicked();
    // The focus is followed from the accessibility bus while a take or a
    // session runs and its words are delivered, and a moment after: the
    // bus's listeners cost every other program a round trip per key.
    void followFocus();
    void unfollowFocusWhenIdle();
    static constexpr double focusLingerSeconds = 3;

    // ---- Windows, terms, menu (App.cpp) --------------------------------------
    void openSettings();
    void startTour();
    void runSelfTest();
    void runOnboarding();
    void showCommandReference();

    // ---- Badges (AppBadges.cpp) -----------------------------------------------
    // The meter's hook and the celebration's click.
    void wireBadges();
    // The settings window on its first panel with the badges sheet over it.
    void openBadges();

    // ---- Terms gate and window (AppTerms.cpp) --------------------------------
    void askAgreementWhenIdle();
    void askAgreement();
    bool termsAllowNewTake();
    bool termsNeedAsking() const;
    // Records an agreement ("setup" or "re-ask"); false when it could not be
    // saved, which leaves the settings and the gate as they were.
    bool recordAgreement(const QString& method);
    // Until the user agrees; released after a recorded agreement.
    std::unique_ptr<TermsWindow> termsWindow;

    void setIcon(bool idle, bool working);
    void statusClicked();
    StatusMenu::Facts menuFacts();
    void wireStatusMenu();
    void toggleSession();
    void fixPermissions();
    // This desktop's form of the system's accessibility prompt: a notice asks
    // whether to switch the bus on; on "Switch on" the bus is asked and, when
    // it is still off a moment later, a notice says how to switch it on.
    void askForAccessibility();
    // "Pellix can't type yet" and how to switch the bus on.
    Alert accessibilityNotice() const;
    // The desktop-wide switch is the user's to flip: asked first, with a
    // button that switches it on.
    Alert accessibilityRequest() const;
    void switchOnAccessibility();

    // ---- Local HTTP interface, automation actions, self-test (AppInterfaces.cpp)
    // The local HTTP server, made on first use with its hooks filled.
    LocalAPI& api();
    // Start-up: the server when the settings want it, and the automation actions.
    void startInterfaces();
    // After a settings change: starts, restarts or stops the server.
    void applyLocalAPI();
    // "--check": runs the self-test and ends the process with its outcome.
    void startCheck();

    // ---- Quitting (AppInterfaces.cpp) ----------------------------------------
    // Ends the program's work so the process can end at once: a take, listen
    // or session that records ends without its words, every transcription in
    // flight stops, and every caller still waiting (local interface,
    // automation actions) gets an error. Main thread, once the event loop
    // has ended; later calls do nothing.
    void shutdown();
    // Asks the program to quit; no window can hold it back.
    static void quit();
    // ---- No speech model (AppSession.cpp) -------------------------------------
    // The words a take says when no speech model is on disk or the one to use
    // was found damaged; none while a fit one is there.
    std::optional<QString> missingModel() const;
    // What is said aloud with missingModel()'s text.
    QString missingModelSpoken() const;
    // The settings window on its Model panel.
    void openModelPanel();
    std::unique_ptr<LocalAPI> api_;
    qint64 apiPort_ = 0;
    // The local API could not listen: the user was told, and it tries again.
    static constexpr double kApiRetrySeconds = 30;
    bool apiFailureTold_ = false;
    platform::TimerPtr apiRetry_;
    std::unique_ptr<platform::AutomationService> automation_;
    std::unique_ptr<SelfTest> selfTest;

    // ---- Fields, in the order of the application object --------------------
    StatusMenu statusItem;
    Recorder recorder;
    MediaPause media;
    bool busy = false;
    std::optional<QDateTime> takeStartedAt;
    std::optional<QString> takeTargetBundleID;
    std::optional<QString> takeTargetAppName;
    // The window the take going on is said in: its words go there or are handed back.
    std::optional<quint64> takeWindow_;
    std::optional<QString> sessionID;
    bool routerOpen = false;
    // From the session's drain until its router ended: a take said meanwhile
    // waits, so what the session still types goes first, as it was said.
    bool routerEnding_ = false;
    struct HeldTake {
        QList<VoiceCommands::Item> items;
        std::optional<quint64> window; // where it was said
    };
    std::vector<HeldTake> afterRouter_;
    void runAfterRouter();
    SessionSafety::TakeEnd takeEnd = SessionSafety::TakeEnd::pressed;
    Settings settings;
    Permissions permissions;
    Platform platform;
    Feedback feedback;
    HUD hud;
    ChoicePanel choicePanel;
    std::optional<PendingChoice> pendingChoice;
    platform::TimerPtr accountTimer;
    std::function<void(const std::variant<QString, ListenError>&)> listenDone;
    platform::TimerPtr listenTimer;
    SessionState session;
    MacPlaces places;
    std::optional<Place> speechStartedAt;
    std::unique_ptr<platform::FocusFollowing> focusFollowing;
    platform::TimerPtr focusUnfollowTimer;
    platform::TimerPtr routerTimer;
    platform::TimerPtr idleTimer;
    bool idleWarned = false;
    QDateTime lastSpeech;
    platform::QueuePtr transcribeQueue;
    int draining = 0;
    std::optional<WakeStub> wakeStub;
    // Lines land in the order said; a line read by the model again after it
    // was not understood keeps the turn it took (heldTurn_).
    LineOrder lineOrder_;
    std::optional<LineOrder::Turn> heldTurn_;
    // How many lines were delivered: the number each line is said at.
    int saidLines_ = 0;
    int readingsInFlight_ = 0;
    LineOrder::Turn lineTurn();

    // Made on first use, then kept.
    Ledger& ledger();
    CommandRunner& commands();
    Router& router();
    ActionRunner& actions();

    // ---- Floating bird (AppBird.cpp) -----------------------------------------
    FloatingBird bird;
    // Fills the bird's hooks and the pill's bird functions; shows the bird
    // when the settings say so.
    void wireBird();
    // Shows the bird at its saved place and saves the settings.
    void showBird();
    // The "shown" setting changed (menu, settings window, the bird's own menu).
    void setBirdShown(bool shown);
    void birdMoved(QPointF centre);
    // Where the bird's art stands now, or would stand when shown, and its facing.
    FloatingBird::Resting birdPlace() const;
    // The bird's saved centre; none until it was first placed.
    std::optional<QPointF> savedBirdCentre() const;

    // How questions reach the user: a window that does not block the loop.
    std::function<void(const Alert&)> presentAlert;

    // ---- Settings window (AppSettings.cpp) ----------------------------------
    // Made on first openSettings, kept for the life of the process.
    std::unique_ptr<SettingsWindow> settingsWindow;
    // The on-device language model of this desktop, installed for the process
    // at start unless one was installed before (tests).
    std::unique_ptr<LocalLanguageModel> languageModel_;
    void startLanguageModel();
    void languageModelChanged();
    // A model file copied into, changed in or removed from the models folder
    // while the program runs is taken up at once.
    std::unique_ptr<ModelFolderWatch> modelFolderWatch_;
    void modelFolderChanged();
    // The window's save callback: applies the edited copy (which shows or
    // hides the bird) and brings the local interface in line.
    void settingsSaved(const Settings& changed);
    // Call after every change the application object makes to `settings`
    // itself (an agreement, first-run answers, the local interface switched
    // off), so the window never writes a stale copy back.
    void settingsChanged();

    // ---- First-run setup and guided tour (AppFirstRun.cpp) ------------------
    // Until the setup finishes; the tour is the process's one (Tour::current).
    std::unique_ptr<Onboarding> onboarding;
    // The shortcut as people read it ("Super+E").
    QString shortcutLabel() const;
    // The setup's closures: each stores its answer, saves and applies.
    void firstRunStep(int step);
    void firstRunPrivacy(bool share);
    void firstRunEmail(const QString& address);
    void firstRunPersonal(const QList<Settings::CustomPhrase>& phrases);
    void firstRunFinished(bool refusalsAndState);
    // Phrases this run's setup put into the voice settings (lower case): a
    // later answer of the same setup updates them instead of being skipped.
    QStringList firstRunPhrases;

    // ---- Presence, moving into place, updates (AppModels.cpp) ---------------
    // Offers to move the program into place and sets up the taskbar presence
    // and focus clearing; true when start-up must stop (the program quits).
    bool startPresenceAndPlace();
    // Fills the updater's hooks and starts its checks.
    void startUpdates();
    // After every refresh of the owner controls.
    void ownerControlsRefreshed();

    // ---- Try-it area (history: AppTryIt.cpp) ---------------------------------
    // Fills the try boxes' three actions.
    void installTryArea();
    // A focused try box in the active window takes the transcript (unless it
    // holds the stop phrase); true when it did.
    bool handledByTryBox(const QString& transcript);
    bool listeningInTryBox() const;

    bool idlePromptShown() const;
    bool choicesShown() const { return choicePanel.shown(); }

private:
    using Anchor = std::shared_ptr<App*>;
    using Weak = std::weak_ptr<App*>;
    // Runs job with the application object when it still exists.
    static void with(const Weak& weak, const std::function<void(App&)>& job);

    void step(const QString& name) { startupSteps_.push_back(name); }
    bool onDeviceModelAvailable() const;
    // Whether a line may wait for the model: it was not timed yet, or its
    // timed pre-warm answered a line within the time a line may wait.
    bool modelInTime() const;
    // Once per take, while polishing is on and the model is too slow here:
    // the pill says the rules alone tidy the lines.
    void sayModelTooSlow();
    bool tooSlowSaid_ = false;
    void prewarm(bool polish);
    // The names of the user's destinations, as the model reads requests with them.
    QStringList destinationNames() const;
    QString modelPath() const;
    void clearRecorderHooks();
    // The session held without a model: follows the downloads, ends when a
    // model arrives, by the stop (opening the Model panel) or quietly.
    void holdWithoutModel();
    void modelChanged();
    void endModelHold(bool openPanel);
    // A transcription that failed because the model went away says so.
    bool saidModelMissing(const Transcriber::Result& result);
    std::shared_ptr<void> modelWatch_;
    void installRecorderLevel();
    // What the take about to start says when the disk is full.
    void installDiskNotices();
    void segmentResult(const Transcriber::Result& result, const Place& place, double seconds,
                       bool paragraph, const std::optional<QString>& line);
    // The background step of every road: the recording's length, the
    // transcription, the file deleted once it gave text, then `then` on the
    // main thread while the application object exists.
    // began, when given, runs on the main thread as the transcription starts,
    // with the recording's seconds.
    void transcribeInBackground(const platform::QueuePtr& queue, const QString& wav, const QString& road,
                                std::function<void(App&, const Transcriber::Result&, double)> then,
                                std::function<void(App&, double)> began = {});
    // Recordings handed to transcribeInBackground and not yet answered.
    QStringList recordingsInFlight_;
    // While a recording's answer is handled: History::clears() when it was
    // said, so a clear since keeps its words out of the history.
    std::optional<quint64> saidAtClears_;
    // After "Clear all": the recordings kept in the scratch folder go too,
    // but not those of a take still going on, and so do the actions' writes
    // cut short, a hand-back card showing words, words on their way to a
    // program and dictated words in the selections.
    void historyCleared();
    // Every folder the program writes files into whole (through temporaries).
    QStringList foldersWritten() const;
    // Words still being worked out after the session stopped: the pill says
    // for which program and the bird works; a segment that takes far longer
    // than its audio is said to.
    void showWorking();
    void segmentBegan(double seconds);
    int segmentsInFlight_ = 0;
    QString workingFor_;
    bool slowSegment_ = false;
    platform::TimerPtr slowWatch_;
    // Maximal runs of non-white-space characters.
    static int wordCount(const QString& text);
    void handleAfterModel(const QString& transcript, bool paragraph, const std::optional<Place>& saidAt,
                          bool offerChoices, const std::optional<QString>& line);
    void polishAndDeliver(QList<VoiceCommands::Item> items, const Place& place, const std::optional<QString>& line);
    void routerPath(const QList<VoiceCommands::Item>& items, const Place& place);
    void closeChoicePanel();
    void takeResult(const Transcriber::Result& result, double seconds);
    void listenResult(const Transcriber::Result& result, double seconds);
    bool anythingRunning() const;
    bool sessionOn() const { return !session.isOff(); }
    bool wordsNotTyped();
    void readClipboardAhead();
    void drainEnded(const std::optional<QString>& id);
    VoiceCommands::Enabled commandEnabled() const;
    bool wired(const QString& name) const { return wired_.contains(name); }

    // Seams for collaborators other parts of the program build (media pause,
    // idle prompt, voice-action runner, choice panel); each is the least those
    // parts need until they are wired.
    void mediaTakeStarted();
    void mediaTakeEnded();
    void showIdlePrompt(double seconds);
    void dismissIdlePrompt();
    // Adds a line to the history off the main thread, in the order given.
    void keepInHistory(const History::Entry& entry);
    void runAction(const VoiceActions::Action& action);
    bool meetingRunning() const;
    void captureMeeting(const QString& text);
    void endMeeting();
    void showChoicePanel(const QList<Suggest::Choice>& choices, const QString& words);
    void hideChoicePanel();
    bool choicePanelShown() const;

    platform::Scheduler& scheduler_;
    Options options_;
    platform::QueuePtr polishQueue_;
    std::unique_ptr<Ledger> ledger_;
    std::unique_ptr<CommandRunner> commands_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<HandBack> handBack_;
    std::unique_ptr<AppControl> appControl_;
    std::unique_ptr<ActionRunner> actions_;
    std::unique_ptr<platform::SessionWatch> sessionWatch_;
    std::unique_ptr<platform::InputMonitor> inputMonitor_;
    std::unique_ptr<platform::ActiveAppWatch> activeAppWatch_;
    std::unique_ptr<platform::ReopenChannel> reopenChannel_;
    platform::QueuePtr accessibilityAsk_;
    QStringList startupSteps_;
    bool started_ = false;
    QDateTime startedAt_;
    platform::QueuePtr backfillQueue_;
    platform::QueuePtr takeQueue_;
    platform::QueuePtr historyQueue_;
    QStringList wired_;
    bool hotkeyRegistered_ = false;
    bool shortcutShared_ = false;
    bool shutDown_ = false;
    // Automation calls not answered yet, so quitting can answer them.
    struct OpenCalls;
    std::shared_ptr<OpenCalls> openCalls_;
    Anchor self_;
};
