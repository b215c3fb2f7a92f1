// The hands-free session end to end over fakes: the file-fed microphone is
// cut into segments, the scripted transcriber answers, and the words land in
// the text field in front.
#include "session/AppHarness.h"

#include "platform/Scheduler.h"
#include "session/SessionTexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using session_tests::AppHarness;
using State = App::SessionState;

namespace {

QStringList texts(const QList<History::Entry>& entries)
{
    QStringList out;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)  // oldest first
        out << it->text;
    return out;
}

// Chat beside the editor, with a text box of its own: what activates a
// program brings it in front with its box focused.
struct ChatBesideTheEditor {
    static constexpr qint64 kChat = 77;
    explicit ChatBesideTheEditor(AppHarness& harness) : h(harness)
    {
        chat->pidValue = kChat;
        chat->roleName = QStringLiteral("text");
        chat->value = QString();
        chat->selected = platform::TextSpan{0, 0};
        h.desk.workspace.apps << platform::RunningApp{kChat, QStringLiteral("Chat"), QStringLiteral("org.example.chat"), 2};
        h.desk.workspace.activated = [this](qint64 pid) { front(pid); };
    }
    ~ChatBesideTheEditor() { h.desk.workspace.activated = nullptr; }
    void front(qint64 pid)
    {
        h.desk.workspace.front = pid;
        h.desk.accessibility.focus = pid == kChat ? chat : h.field;
    }
    // The user puts a program in front.
    void goTo(qint64 pid)
    {
        front(pid);
        h.activeAppWatch->activate();
    }
    // A line said in the session, with the pause that ends it.
    void sayInSession(const QString& text)
    {
        h.willHear(text);
        h.say();
        h.quiet(1.0);
        h.run();
    }
    // A session starts in the editor with a line that holds it there; the
    // user goes to Chat and says the next one, which waits for the editor.
    void sayInTheEditorThenInChat(const QString& first, const QString& next)
    {
        h.app->startSession();
        sayInSession(first);
        goTo(kChat);
        h.settle();
        sayInSession(next);
    }
    AppHarness& h;
    std::shared_ptr<platform::FakeElement> chat = std::make_shared<platform::FakeElement>();
};

} // namespace

TEST(Session, TypesEachSegmentInSpokenOrderAndStopsOnTheShortcut)
{
    AppHarness h;
    h.app->shortcutPressed();
    ASSERT_EQ(h.app->session, State::listening());
    const QString id = h.app->sessionID.value();

    h.willHear(QStringLiteral("Hello there."));
    h.willHear(QStringLiteral("Second line Pellix new line"));
    h.willHear(QStringLiteral("The end."));
    h.say();
    h.quiet(1.0);
    h.say();
    h.quiet(1.0);
    h.say(0.5);  // still being said when the shortcut stops the session
    h.run();
    EXPECT_EQ(h.transcribed.size(), 2);

    h.app->shortcutPressed();
    EXPECT_EQ(h.app->session, State::off());
    // The segment cut by the stop is still on its way: the router waits for it.
    EXPECT_TRUE(h.app->routerOpen);
    EXPECT_EQ(h.app->draining, 1);
    h.settle();

    // The last segment, cut by the stop, is typed before the router ends.
    EXPECT_EQ(h.typed(), QStringLiteral("Hello there. Second line\nThe end. "));
    EXPECT_EQ(texts(h.history()), (QStringList{"Hello there.", "Second line Pellix new line", "The end."}));
    for (const History::Entry& entry : h.history()) {
        EXPECT_EQ(entry.session, id);
        EXPECT_EQ(entry.source, History::Source::session);
        EXPECT_EQ(entry.app, QStringLiteral("Editor"));
    }
    EXPECT_FALSE(h.app->routerOpen);
    EXPECT_EQ(h.app->draining, 0);
    EXPECT_TRUE(h.scratch().isEmpty());
    EXPECT_FALSE(h.micRuns());
}

TEST(Session, SegmentsComeBackInSpokenOrderWhenTheFirstTakesLongest)
{
    // Real threads: the first segment's transcription is the slow one.
    AppHarness h;
    platform::QtScheduler real;
    App::Options options;
    options.microphone = std::make_unique<platform::FakeAudioInput>();
    options.polishQueue = real.makeQueue(QStringLiteral("pellix.polish"));
    options.transcribe = [](const QString& wav, const QString&, const QString&, const QList<Spelling::Rule>&, bool) {
        if (wav.endsWith(QLatin1String("first.wav")))
            QThread::msleep(300);
        return Transcriber::Result{QFileInfo(wav).baseName(), std::nullopt};
    };
    App app(Platform::make(), real, std::move(options));
    app.sessionID = QStringLiteral("s");
    QDir().mkpath(Paths::scratch());
    for (const char* name : {"first", "second", "third"}) {
        const QString wav = Paths::scratch() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".wav");
        testing_support::writeFile(wav, QByteArray(44 + 3200, '\0'));
        app.transcribeSegment(wav, 0);
    }
    QElapsedTimer waited;
    waited.start();
    while (h.history().size() < 3 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(texts(h.history()), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(app.transcribeQueue->name(), QStringLiteral("pellix.transcribe"));
}

TEST(Session, IdlePromptThenStopAndSpeakingRestartsTheCount)
{
    AppHarness h;
    h.app->settings.voice.sessionIdle = 60;
    h.app->startSession();
    ASSERT_EQ(h.app->session, State::listening());

    h.advance(39);
    EXPECT_FALSE(h.app->idlePromptShown());
    h.advance(2);  // 41 s of quiet: 60 − min(20, 20)
    EXPECT_TRUE(h.app->idlePromptShown());

    // Words dismiss the prompt and start the quiet stretch again.
    h.willHear(QStringLiteral("Still here."));
    h.say();
    h.quiet(1.0);
    h.run();
    EXPECT_FALSE(h.app->idlePromptShown());
    h.advance(50);
    EXPECT_EQ(h.app->session, State::listening());
    EXPECT_TRUE(h.app->idlePromptShown());

    // Talking counts too, not only the lines that come back: three minutes
    // of talk without a pause long enough to end a line (the gaps between
    // words are shorter) hand the engine nothing, as an engine far behind
    // hands nothing back, yet the user is there.
    for (int second = 0; second < 180; ++second) {
        h.say(0.8);
        h.quiet(0.2);
        h.pump();
        h.advance(1);
        ASSERT_EQ(h.app->session, State::listening()) << second;
    }
    EXPECT_FALSE(h.app->idlePromptShown()) << "talking answered the prompt";
    EXPECT_EQ(h.transcribed.size(), 1);

    // The quiet stretch starts when the talk ends.
    h.quiet(1.0);
    h.run();
    h.advance(58);
    EXPECT_EQ(h.app->session, State::listening());
    h.advance(3);
    EXPECT_EQ(h.app->session, State::off());
    EXPECT_EQ(h.typed(), QStringLiteral("Still here. "));
}

TEST(Session, IdleZeroNeverStops)
{
    AppHarness h;
    h.app->settings.voice.sessionIdle = 0;
    h.app->startSession();
    h.advance(3600);
    EXPECT_EQ(h.app->session, State::listening());
    EXPECT_FALSE(h.app->idlePromptShown());
}

TEST(Session, StopPhraseHandlesTheWordsBeforeItThenStops)
{
    AppHarness h;
    h.app->startSession();
    h.willHear(QStringLiteral("Send it today. Pellix, stop listening."));
    h.say();
    h.quiet(1.0);
    h.run();
    EXPECT_EQ(h.app->session, State::off());
    EXPECT_EQ(h.typed(), QStringLiteral("Send it today. "));
    EXPECT_EQ(h.app->draining, 0);
}

TEST(Session, FailedSegmentKeepsItsAudioAndTheSessionGoesOn)
{
    AppHarness h;
    h.app->startSession();
    h.willFail(QStringLiteral("whisper-cli exited with status 2"));
    h.willHear(QStringLiteral("After the failure."));
    h.say();
    h.quiet(1.0);
    h.say();
    h.quiet(1.0);
    h.run();

    EXPECT_EQ(h.app->session, State::listening());
    EXPECT_EQ(h.typed(), QStringLiteral("After the failure. "));
    ASSERT_EQ(h.transcribed.size(), 2);
    EXPECT_TRUE(QFile::exists(h.transcribed[0]));  // the failed segment's audio stays
    EXPECT_FALSE(QFile::exists(h.transcribed[1]));
    EXPECT_TRUE(h.diagnostics().contains(QStringLiteral("session: kept ") + QFileInfo(h.transcribed[0]).fileName()));
    EXPECT_TRUE(h.diagnostics().contains(QStringLiteral("whisper-cli exited with status 2")));
}

namespace {

// The session stops while a segment of it is still being read, and the next
// one starts at once.
void nextSessionWhileOneIsRead(AppHarness& h, const QString& late)
{
    QDir().mkpath(Paths::scratch());
    const QString wav = Paths::scratch() + QStringLiteral("/late.wav");
    testing_support::writeFile(wav, QByteArray(44 + 32000, '\0'));
    h.willHear(late);
    h.app->transcribeSegment(wav, 0);
    h.app->stopSession();
    h.app->startSession();
}

} // namespace

TEST(Session, WordsOfAnOlderSessionGoToTheClipboard)
{
    AppHarness h;
    h.app->startSession();
    // A segment of session A is still being transcribed when B starts.
    nextSessionWhileOneIsRead(h, QStringLiteral("Late words."));
    h.settle();

    EXPECT_EQ(h.app->session, State::listening());
    EXPECT_EQ(h.typed(), QString());
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Late words."));
    EXPECT_EQ(texts(h.history()), QStringList{"Late words."});
    EXPECT_EQ(h.app->draining, 0);
    EXPECT_TRUE(h.app->routerOpen);  // the first drain did not end B's router
}

// A line said in Chat waits for the editor the session holds; the session
// stops while its last segment is still being read, and the next one starts
// at once. The waiting line never reached the editor: it is handed back with
// the late words, never dropped.
TEST(Session, WordsWaitingAsTheNextSessionStartsAreHandedBack)
{
    AppHarness h;
    ChatBesideTheEditor desk(h);
    desk.sayInTheEditorThenInChat(QStringLiteral("Line A."), QStringLiteral("Line B."));
    ASSERT_EQ(h.app->router().waitingCount(), 1);
    nextSessionWhileOneIsRead(h, QStringLiteral("Late words."));
    h.settle();

    EXPECT_EQ(h.typed(), QStringLiteral("Line A. "));
    EXPECT_EQ(desk.chat->value, QString());
    const QString back = h.app->handBacks().words();
    EXPECT_TRUE(back.contains(QStringLiteral("Line B.")) && back.contains(QStringLiteral("Late words."))) << back.toStdString();
    EXPECT_EQ(h.desk.clipboard.text(), back);
    EXPECT_EQ(h.app->commands().openLines(), 0);
}

TEST(Session, ScreenLockEndsTheSessionWithoutBringingAppsBack)
{
    AppHarness h;
    h.app->startSession();
    h.willHear(QStringLiteral("Before the lock."));
    h.say();
    h.run();
    h.app->endEverything(SessionSafety::TakeEnd::screenLocked);
    EXPECT_EQ(h.app->session, State::off());
    EXPECT_FALSE(h.app->router().finishesElsewhere);
    h.settle();
    EXPECT_FALSE(h.app->routerOpen);
    EXPECT_EQ(h.typed(), QStringLiteral("Before the lock. "));
    EXPECT_TRUE(h.desk.workspace.activations.isEmpty());
}

TEST(Session, MicrophoneTakenIsHeldAndPickedBackUp)
{
    AppHarness h;
    h.desk.workspace.apps << platform::RunningApp{99, QStringLiteral("Recorder Pro"), QStringLiteral("rec"), 9};
    h.app->startSession();
    h.desk.workspace.front = 99;
    h.mic->failNextStart(QStringLiteral("busy"));
    h.mic->loseDevice();
    h.settle();
    EXPECT_EQ(h.app->session, State::heldNoMic(QStringLiteral("Recorder Pro")));
    EXPECT_EQ(h.pill(), QStringLiteral("Paused. Recorder Pro is using the microphone."));

    h.advance(2);  // the first retry fails
    EXPECT_EQ(h.app->session.kind, State::Kind::heldNoMic);
    h.advance(2);  // the second starts the microphone again
    EXPECT_EQ(h.app->session, State::listening());
    EXPECT_TRUE(h.micRuns());
    EXPECT_EQ(h.pill(), QStringLiteral("Listening again"));

    // While held, a press stops the session instead of starting another.
    h.mic->loseDevice();
    h.settle();
    const QString id = h.app->sessionID.value();
    h.app->shortcutPressed();
    EXPECT_EQ(h.app->session, State::off());
    EXPECT_EQ(h.app->sessionID, id);
}

TEST(Session, NothingStartsWhileATakeRecords)
{
    AppHarness h;
    h.app->toggle();  // a single take
    ASSERT_TRUE(h.app->recorder.isRecording());
    h.app->startSession();
    EXPECT_EQ(h.app->session, State::off());
    EXPECT_FALSE(h.app->sessionID);
    h.app->toggle();
    h.settle();

}

TEST(Session, DesktopEventsReachTheSession)
{
    AppHarness h;
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.music");
    h.media->table = {{player, platform::MediaPlayer::Status::playing}};
    h.app->settings.pauseMedia = true;
    h.app->applyVoiceSettings();

    // Playing media pauses for the session and plays again after it.
    h.app->startSession();
    h.clock.runPending(); // the players are asked off the main thread
    EXPECT_EQ(h.media->calls, QStringList{"pause " + player});
    h.advance(0.6);

    // The user's own key press is remembered; a click touches the ledger's run.
    h.willHear(QStringLiteral("Hello there."));
    h.say();
    h.quiet(1.0);
    h.run();
    ASSERT_EQ(h.typed(), QStringLiteral("Hello there. "));
    ASSERT_TRUE(h.app->ledger().entry);
    ASSERT_TRUE(h.app->ledger().entry->untouched);
    h.inputMonitor->press(platform::InputPress::leftMouseDown);
    EXPECT_FALSE(h.app->ledger().entry->untouched);
    h.inputMonitor->press(platform::InputPress::keyDown);
    EXPECT_EQ(h.app->places.lastKeyAt(), h.clock.now());

    // Another program becoming active redraws the session's pill for it.
    h.app->hud.hide();
    ASSERT_FALSE(h.app->hud.isShown());
    h.desk.workspace.apps.push_back({4242, QStringLiteral("Browser"), QStringLiteral("org.example.browser"), 2});
    h.desk.workspace.front = 4242;
    h.activeAppWatch->activate();
    EXPECT_TRUE(h.app->hud.isShown());

    // Sleep ends the session.
    h.sessionWatch->report(platform::SessionEvent::sleep);
    EXPECT_EQ(h.app->session, State::off());
    h.clock.runPending();
    EXPECT_EQ(h.media->calls, (QStringList{"pause " + player, "play " + player}));
    h.settle();

    // The tray item's click opens the menu when nothing records.
    h.tray->click();
    EXPECT_EQ(h.tray->popUps, 1);
    h.app->startSession();
    h.tray->click();
    EXPECT_EQ(h.app->session, State::off());
}

// The editor stops answering right after the press that ends the session,
// while its last words, a spoken edit, are still on their way: the pill says
// that nothing was changed, and the end of the session does not take that
// message away.
TEST(Session, AnEditItsProgramLeftUnansweredAtTheEndIsStillTold)
{
    AppHarness h;
    h.app->shortcutPressed();
    h.willHear(QStringLiteral("Dear Sam,"));
    h.willHear(QStringLiteral("Pellix scratch that"));
    h.say();
    h.quiet(1.0);
    h.say(0.5); // still being said when the shortcut stops the session
    h.run();
    h.app->shortcutPressed();
    h.desk.accessibility.answering = false;
    h.settle();

    EXPECT_FALSE(h.app->routerOpen);
    EXPECT_EQ(h.typed(), QStringLiteral("Dear Sam, "));
    EXPECT_TRUE(h.app->hud.isShown());
    EXPECT_EQ(h.pill(), QStringLiteral("Editor didn’t answer, so nothing was changed."));
}

TEST(Session, AfterTheStopThePillAndTheBirdShowTheWordsAreOnTheirWay)
{
    AppHarness h;
    h.app->startSession();
    h.willHear(QStringLiteral("Slow words."));
    QString working, slow;
    BirdState bird = BirdState::idle;
    h.whileTranscribing = [&] {
        working = h.pill(); // at once: no message over it
        h.clock.advance(5);
        EXPECT_EQ(h.pill(), working) << "the words are still on their way";
        session_tests::keepForReview(&h.app->hud.window(), QStringLiteral("pill-working"));
        bird = h.app->bird.state();
        h.clock.advance(10); // far longer than its half second of audio
        slow = h.pill();
    };
    h.say(0.5); // still being said when the session stops
    h.run();
    h.app->stopSession();
    h.settle();

    EXPECT_EQ(working, SessionTexts::workingOut(QStringLiteral("Editor")));
    EXPECT_EQ(bird, BirdState::working);
    EXPECT_EQ(slow, SessionTexts::slowSegmentText(QStringLiteral("Editor")));
    // Once the words landed, nothing says they are on their way.
    EXPECT_EQ(h.typed(), QStringLiteral("Slow words. "));
    EXPECT_FALSE(h.app->hud.window().isVisible());
    EXPECT_EQ(h.app->bird.state(), BirdState::idle);
}

// "Scratch that" said in another program while a session writes to the
// editor waits for the editor; the session stops and a take is said in the
// editor at once. The take comes after the scratch, as it was said: the
// scratch, with nothing of the session's to take back, never takes the
// take's line.
TEST(Session, ATakeSaidAsTheSessionEndsComesAfterWhatTheSessionStillTypes)
{
    AppHarness h;
    ChatBesideTheEditor desk(h);

    desk.sayInTheEditorThenInChat(QStringLiteral("Pellix, scratch that."), QStringLiteral("Pellix, scratch that."));
    h.app->stopSession();
    desk.goTo(session_tests::kEditor);
    h.app->toggle();
    h.willHear(QStringLiteral("Line B."));
    h.say();
    h.pump();
    h.app->toggle();
    h.settle();
    for (int i = 0; i < 40; ++i) {
        h.advance(0.1);
        h.takePastes();
    }

    EXPECT_EQ(h.typed(), QStringLiteral("Line B. "));
    EXPECT_EQ(desk.chat->value, QString());
}

// The session holds the editor; two lines said in Chat wait for it, and the
// end of the session brings the editor forward to type them, slow to take
// the pastes (the second waits for the first). In that moment the user, in
// Chat all along, says a take. The editor is in front only because Pellix
// put it there: the take's words belong to Chat, typed there once the end
// has gone back to it or the user went back themselves, never into the
// editor.
TEST(Session, ATakeSaidAsTheSessionEndsIsTypedOnlyInTheWindowItWasSaidIn)
{
    for (const bool userGoesToChat : {false, true}) {
        SCOPED_TRACE(userGoesToChat ? "the user clicks into Chat" : "the user waits");
        // Which program each paste chord went to, with what.
        QStringList chords;
        AppHarness h;
        ChatBesideTheEditor desk(h);
        constexpr qint64 kChat = ChatBesideTheEditor::kChat;
        h.desk.keys.sent = [&](const platform::FakeKeys::Press& press) {
            if (press.keysym == XK_v)
                chords << QStringLiteral("%1: %2").arg(h.desk.workspace.front).arg(h.desk.clipboard.text());
        };

        h.app->startSession();
        desk.sayInSession(QStringLiteral("Line A."));
        desk.goTo(kChat);
        h.settle();
        desk.sayInSession(QStringLiteral("Line B."));
        desk.sayInSession(QStringLiteral("And more."));
        ASSERT_EQ(h.typed(), QStringLiteral("Line A. "));
        h.pastesHeld = true;
        h.app->stopSession();
        for (int i = 0; i < 50 && chords.filter(QStringLiteral("Line B.")).isEmpty(); ++i)
            h.advance(0.1);
        ASSERT_EQ(h.desk.workspace.front, session_tests::kEditor) << "the end brought the editor forward";
        ASSERT_TRUE(h.app->commands().busy()) << "its pastes are not taken yet: " << chords.join('|').toStdString();

        h.app->toggle();
        EXPECT_EQ(h.app->takeTargetAppName, QStringLiteral("Chat"));
        h.willHear(QStringLiteral("Line C."));
        h.say();
        h.pump();
        h.app->toggle();
        h.settle();
        if (userGoesToChat)
            desk.goTo(kChat);
        h.pastesHeld = false;
        const auto ended = [&] {
            return !chords.filter(QStringLiteral("Line C.")).isEmpty()
                || h.app->handBacks().words().contains(QStringLiteral("Line C."));
        };
        for (int i = 0; i < 200 && !ended(); ++i) {
            h.advance(0.1);
            h.takePastes();
        }

        EXPECT_EQ(chords.filter(QStringLiteral("Line C.")), QStringList{QStringLiteral("%1: Line C. ").arg(kChat)})
            << chords.join('\n').toStdString();
        EXPECT_FALSE(h.app->handBacks().words().contains(QStringLiteral("Line C.")));
        EXPECT_EQ(h.app->commands().openLines(), 0);
    }
}
