// The single take, listen-and-return and what the shortcut does in each state.
#include "session/AppHarness.h"

#include "audio/Engine.h"
#include "foundation/Meter.h"
#include "support/HungPeer.h"

#include "../foundation/LocalHttpServer.h"

#include <gtest/gtest.h>

using session_tests::AppHarness;
using State = App::SessionState;

TEST(SingleTake, RecordsOnceAndTypesAtTheCursor)
{
    AppHarness h;
    h.app->toggle();
    ASSERT_TRUE(h.app->recorder.isRecording());
    EXPECT_EQ(h.app->takeTargetAppName, QStringLiteral("Editor"));
    h.say(2.0);
    h.quiet(1.0);  // a single take is not cut at pauses
    h.say(1.0);
    h.pump();
    h.advance(4);
    h.willHear(QStringLiteral("One whole take."));
    h.app->toggle();
    EXPECT_TRUE(h.app->busy);
    h.app->toggle();  // ignored while it is being transcribed
    EXPECT_FALSE(h.app->recorder.isRecording());
    h.settle();

    EXPECT_FALSE(h.app->busy);
    EXPECT_EQ(h.transcribed.size(), 1);
    EXPECT_EQ(h.typed(), QStringLiteral("One whole take. "));
    const QList<History::Entry> history = h.history();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].source, History::Source::take);
    EXPECT_EQ(history[0].app, QStringLiteral("Editor"));
    EXPECT_FALSE(history[0].session);
    EXPECT_TRUE(h.scratch().isEmpty());
}

// The meter and the usage counters are files rewritten on every change: the
// counting runs off the main thread, beside the delivery's own worker, and
// never holds the words up.
TEST(SingleTake, TypesAndCounts)
{
    AppHarness h;
    std::optional<std::size_t> keysWhenCounted;
    Meter::onCounted = [&](qint64, qint64) { keysWhenCounted = h.desk.keys.presses.size(); };
    h.app->toggle();
    h.say(1.0);
    h.pump();
    h.willHear(QStringLiteral("Typed first."));
    h.app->toggle();
    h.settle();
    Meter::onCounted = nullptr;
    EXPECT_EQ(h.typed(), QStringLiteral("Typed first. "));
    EXPECT_TRUE(keysWhenCounted) << "the take was counted";
}

TEST(SingleTake, ErrorsAreToldAndNothingIsTyped)
{
    struct Case {
        const char* name;
        std::function<void(AppHarness&)> arrange;
        const char* pill;
        bool keptAudio;
    };
    const Case cases[] = {
        {"transcription fails", [](AppHarness& h) { h.willFail(QStringLiteral("no tool")); },
         "Couldn’t turn that into text", true},
        {"empty transcript", [](AppHarness& h) { h.willHear(QString()); }, "Didn’t catch that", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        h.app->toggle();
        h.say(1.0);
        h.pump();
        c.arrange(h);
        h.app->toggle();
        h.settle();
        EXPECT_EQ(h.typed(), QString());
        EXPECT_EQ(h.pill(), QString::fromUtf8(c.pill));
        EXPECT_TRUE(h.history().isEmpty());
        EXPECT_EQ(h.scratch().size(), c.keptAudio ? 1 : 0);
    }

    // Too little speech: no file, no transcription.
    AppHarness h;
    h.app->toggle();
    h.quiet(1.0);
    h.pump();
    h.app->toggle();
    h.settle();
    EXPECT_TRUE(h.transcribed.isEmpty());
    EXPECT_EQ(h.pill(), QStringLiteral("Didn’t catch that"));

    // No model file: nothing records.
    AppHarness noModel;
    QFile::remove(ModelStore::model(QStringLiteral("clear")).url());
    noModel.app->toggle();
    EXPECT_FALSE(noModel.app->recorder.isRecording());
    EXPECT_EQ(noModel.pill(), QStringLiteral("No speech model: add one in Settings → Model"));
}

TEST(SingleTake, StopsEvenWhenTheModelWentWhileRecording)
{
    // By the shortcut and by a screen lock alike (what is said then is
    // covered with the missing model itself).
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "screen lock" : "shortcut");
        AppHarness h;
        h.app->toggle();
        h.say(1.0);
        h.pump();
        ASSERT_TRUE(h.app->recorder.isRecording());
        QFile::remove(ModelStore::model(QStringLiteral("clear")).url());
        h.willFail(QStringLiteral("model missing at somewhere"));
        if (locked)
            h.app->endEverything(SessionSafety::TakeEnd::screenLocked);
        else
            h.app->toggle();
        h.settle();
        EXPECT_FALSE(h.app->recorder.isRecording());
        EXPECT_FALSE(h.micRuns());
        EXPECT_FALSE(h.app->busy);
        EXPECT_EQ(h.typed(), QString());
    }
}

TEST(SingleTake, ScreenLockKeepsTheWordsOutOfTheField)
{
    AppHarness h;
    h.app->toggle();
    h.say(1.0);
    h.pump();
    h.willHear(QStringLiteral("Private words."));
    h.app->endEverything(SessionSafety::TakeEnd::screenLocked);
    h.settle();
    EXPECT_EQ(h.typed(), QString());
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Private words."));
    ASSERT_EQ(h.history().size(), 1);
    EXPECT_EQ(h.history()[0].source, History::Source::take);
    EXPECT_EQ(h.app->takeEnd, SessionSafety::TakeEnd::pressed);
}

// A take said with no window in front has nowhere its words belong: they
// are handed back, not typed into the window in front once they are read.
TEST(SingleTake, WordsSaidWithNoWindowInFrontAreHandedBack)
{
    AppHarness h;
    h.desk.workspace.front = 0;
    h.app->toggle();
    ASSERT_TRUE(h.app->recorder.isRecording());
    h.say(1.0);
    h.pump();
    h.desk.workspace.front = session_tests::kEditor;
    h.willHear(QStringLiteral("Said to no one."));
    h.app->toggle();
    h.settle();
    EXPECT_EQ(h.typed(), QString());
    EXPECT_TRUE(h.desk.keys.presses.empty());
    EXPECT_EQ(h.app->handBacks().words(), QStringLiteral("Said to no one."));
    EXPECT_EQ(h.desk.clipboard.text(), QStringLiteral("Said to no one."));
    EXPECT_EQ(h.app->commands().openLines(), 0);
}

TEST(ListenAndReturn, ReturnsTheWordsUntilTheFirstPause)
{
    AppHarness h;
    std::optional<std::variant<QString, ListenError>> answer;
    h.app->listenAndReturn([&](const auto& result) { answer = result; });
    ASSERT_TRUE(h.app->recorder.isRecording());
    h.willHear(QStringLiteral(" Buy milk "));
    h.say(1.0);
    h.quiet(2.0);
    h.say(1.0);  // after the pause: not part of the answer
    h.run();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<QString>(*answer), QStringLiteral(" Buy milk "));
    EXPECT_FALSE(h.app->recorder.isRecording());
    EXPECT_FALSE(h.app->listenDone);
    EXPECT_EQ(h.typed(), QString());
    ASSERT_EQ(h.history().size(), 1);
    EXPECT_EQ(h.history()[0].source, History::Source::listen);
    EXPECT_FALSE(h.history()[0].app);
}

TEST(ListenAndReturn, RefusalsAndSilence)
{
    const auto ask = [](AppHarness& h) {
        std::optional<std::variant<QString, ListenError>> answer;
        h.app->listenAndReturn([&](const auto& result) { answer = result; });
        return answer;
    };
    {
        AppHarness h;  // a session runs: busy at once
        h.app->startSession();
        EXPECT_EQ(std::get<ListenError>(ask(h).value()), ListenError::busy());
    }
    {
        AppHarness h;  // no model file
        QFile::remove(ModelStore::model(QStringLiteral("clear")).url());
        EXPECT_EQ(std::get<ListenError>(ask(h).value()),
                  ListenError::noModel(QStringLiteral("No speech model: add one in Settings → Model")));
    }
    {
        AppHarness h;  // the microphone cannot start
        h.mic->failNextStart(QStringLiteral("no device"));
        EXPECT_EQ(std::get<ListenError>(ask(h).value()),
                  ListenError::failed(QStringLiteral("Couldn't reach the microphone")));
        EXPECT_FALSE(h.app->listenDone);
    }
    {
        AppHarness h;  // ten seconds of silence
        std::optional<std::variant<QString, ListenError>> answer;
        h.app->listenAndReturn([&](const auto& result) { answer = result; });
        h.quiet(10.0);
        h.pump();
        h.advance(9.9);
        EXPECT_FALSE(answer);
        h.advance(0.2);
        ASSERT_TRUE(answer);
        EXPECT_EQ(std::get<ListenError>(*answer), ListenError::nothingHeard());
        EXPECT_EQ(h.pill(), QStringLiteral("Didn’t catch that"));
    }
}

TEST(Dispatch, TheShortcutDoesWhatTheStateAsks)
{
    {
        AppHarness h;  // idle: a session starts; a second press stops it
        h.app->shortcutPressed();
        EXPECT_EQ(h.app->session, State::listening());
        h.app->shortcutPressed();
        EXPECT_EQ(h.app->session, State::off());
    }
    {
        AppHarness h;  // a single take records: the press ends it and types its words
        h.app->toggle();
        h.say(1.0);
        h.pump();
        h.willHear(QStringLiteral("Taken."));
        h.app->shortcutPressed();
        h.settle();
        EXPECT_EQ(h.app->session, State::off());
        EXPECT_EQ(h.typed(), QStringLiteral("Taken. "));
    }
    {
        AppHarness h;  // a listen is pending: the press finishes it with what was heard
        std::optional<std::variant<QString, ListenError>> answer;
        h.app->listenAndReturn([&](const auto& result) { answer = result; });
        h.say(1.0);
        h.pump();
        h.willHear(QStringLiteral("So far."));
        h.app->shortcutPressed();
        h.settle();
        EXPECT_EQ(h.app->session, State::off());
        ASSERT_TRUE(answer);
        EXPECT_EQ(std::get<QString>(*answer), QStringLiteral("So far."));
    }
}

// A take's start loads the engine's model and runs nothing on it, so the
// take's own run never waits behind another; its words land once.
TEST(SingleTake, TheStartLoadsTheEngineAndRunsNothing)
{
    AppHarness h;
    QTemporaryDir install;
    QDir(install.path()).mkpath(QStringLiteral("bin"));
    QDir(install.path()).mkpath(QStringLiteral("lib/pellix/engine"));
    const QString engine = install.filePath(QStringLiteral("lib/pellix/engine/"));
    ASSERT_TRUE(QFile::link(QStringLiteral(PELLIX_BUILD_DIR "/tests/engine/libpellix-engine.so"),
                            engine + QStringLiteral("libpellix-engine.so")));
    ASSERT_TRUE(QFile::link(QStringLiteral(PELLIX_BUILD_DIR "/tests/engine/whisper-cli"), engine + QStringLiteral("whisper-cli")));
    Paths::setExecutableDirForTesting(install.filePath(QStringLiteral("bin")));
    Engine::resetForTesting();
    testing_support::writeFile(install.filePath(QStringLiteral("script")), "Thank you.\n");
    qputenv("PELLIX_ENGINE_SCRIPT", QFile::encodeName(install.filePath(QStringLiteral("script"))));
    qputenv("PELLIX_ENGINE_CALLS", QFile::encodeName(install.filePath(QStringLiteral("calls"))));
    const auto calls = [&] { return QString::fromUtf8(testing_support::readFile(install.filePath(QStringLiteral("calls")))); };

    const auto words = [] {
        std::lock_guard meter(Meter::lock());
        return Meter::load().words;
    };
    const qint64 wordsBefore = words();

    h.app->toggle();
    h.settle();
    EXPECT_TRUE(calls().startsWith(QStringLiteral("load "))) << calls().toStdString();
    EXPECT_FALSE(calls().contains(QStringLiteral("silence "))) << calls().toStdString();
    EXPECT_FALSE(calls().contains(QStringLiteral("\nrun "))) << calls().toStdString();
    h.say(1.0);
    h.pump();
    h.willHear(QStringLiteral("One whole take."));
    h.app->toggle();
    h.settle();

    EXPECT_EQ(calls().count(QStringLiteral("silence ")), 0);
    EXPECT_EQ(h.typed(), QStringLiteral("One whole take. "));
    EXPECT_FALSE(h.desk.clipboard.text().contains(QStringLiteral("Thank you")));
    const QList<History::Entry> history = h.history();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].text, QStringLiteral("One whole take."));
    EXPECT_EQ(words() - wordsBefore, 3);
    EXPECT_FALSE(QFile::exists(h.support.file(QStringLiteral("speed.json"))));

    Engine::resetForTesting();
    Paths::setExecutableDirForTesting({});
    qunsetenv("PELLIX_ENGINE_SCRIPT");
    qunsetenv("PELLIX_ENGINE_CALLS");
}

// Listening to the accessibility bus's focus announcements makes every Qt
// program send each key over the bus first, so the focus is followed only
// from the start of a take or a session until a moment after its words went
// out; a take that starts within that moment keeps the same following.
TEST(FocusFollowing, OnlyWhileSpeechIsTakenAndDelivered)
{
    AppHarness h;
    const int& followers = h.desk.accessibility.followers;
    const auto take = [&](const QString& words) {
        h.app->toggle();
        EXPECT_EQ(followers, 1);
        h.say(1.0);
        h.pump();
        h.willHear(words);
        h.app->toggle();
        h.settle();
    };
    EXPECT_EQ(followers, 0);

    take(QStringLiteral("First take."));
    EXPECT_EQ(h.typed(), QStringLiteral("First take. "));
    EXPECT_EQ(followers, 1);
    h.advance(App::focusLingerSeconds / 2);
    EXPECT_EQ(followers, 1);

    // The next take within the moment: the same following, a new moment after it.
    take(QStringLiteral("Second take."));
    EXPECT_EQ(h.typed(), QStringLiteral("First take. Second take. "));
    h.advance(App::focusLingerSeconds / 2 + 0.1);
    EXPECT_EQ(followers, 1);
    h.advance(App::focusLingerSeconds / 2);
    EXPECT_EQ(followers, 0);

    // A take that caught nothing.
    h.app->toggle();
    EXPECT_EQ(followers, 1);
    h.quiet(1.0);
    h.pump();
    h.app->toggle();
    h.advance(App::focusLingerSeconds + 0.1);
    EXPECT_EQ(followers, 0);

    // A session, through the drain of its last segment.
    h.app->startSession();
    EXPECT_EQ(followers, 1);
    h.willHear(QStringLiteral("Hands free."));
    h.say(1.0);
    h.quiet(1.0);
    h.run();
    h.advance(App::focusLingerSeconds + 0.1);
    EXPECT_EQ(followers, 1);
    h.app->stopSession();
    h.settle();
    EXPECT_EQ(h.typed(), QStringLiteral("First take. Second take. Hands free. "));
    h.advance(App::focusLingerSeconds + 0.1);
    EXPECT_EQ(followers, 0);
}

// The audio server stops answering: the press returns at once, and when the
// server is given up on the take ends and the user is told why.
TEST(SingleTake, AnAudioServerThatDoesNotAnswerCostsAMessageNotAFreeze)
{
    AppHarness h;
    testing_support::HungPeer peer;
    h.mic->onCall = [&] { peer.enter(); };
    h.mic->failNextStart(QStringLiteral("Audio server: no answer."));
    peer.hang();
    h.app->toggle();
    EXPECT_EQ(peer.answered(), 0) << "the press returned while the server hung";
    EXPECT_TRUE(h.app->recorder.isRecording());
    peer.release();
    ASSERT_TRUE(testing_support::waitUntil([&] {
        h.settle();
        return !h.app->recorder.isRecording();
    }));
    EXPECT_EQ(h.pill(), QStringLiteral("The audio server isn’t answering"));
    EXPECT_FALSE(h.micRuns());
    EXPECT_EQ(peer.onMain(), 0);

    // The next press records again.
    h.app->toggle();
    EXPECT_TRUE(h.app->recorder.isRecording());
    h.say(1.0);
    h.pump();
    h.app->toggle();
    h.settle();
    EXPECT_FALSE(h.app->recorder.isRecording());
}

// With typing off, a take or a session says at its start that the words will
// go to the clipboard, not only once they failed to land.
TEST(SingleTake, SaysAtItsStartWhenTypingIsOff)
{
    for (const bool session : {false, true}) {
        for (const bool typing : {false, true}) {
            AppHarness h;
            h.grants.accessibility = typing;
            if (session)
                h.app->startSession();
            else
                h.app->toggle();
            ASSERT_TRUE(h.app->recorder.isRecording());
            EXPECT_EQ(h.pill() == QStringLiteral("Typing is off, so your words will be copied to the clipboard."),
                      !typing)
                << "session " << session << ": " << h.pill().toStdString();
        }
    }
}
