// A take with no speech model on disk, with the scripted engine: the pill
// says so in plain words instead of failing on every line, the stop opens
// the Model panel, a download on its way is followed to its arrival, and the
// automation actions answer with the same words.
#include "session/AppHarness.h"

#include "audio/ModelDownloads.h"
#include "audio/ModelFiles.h"
#include "platform/Crypto.h"
#include "settings_window/SettingsWindow.h"
#include "support/RangeServer.h"

#include "../foundation/LocalHttpServer.h"

#include <gtest/gtest.h>

using session_tests::AppHarness;
using State = App::SessionState;
using testing_support::waitUntil;

namespace {

const QString kAddOne = QStringLiteral("No speech model: add one in Settings → Model");

// No model on disk, and no download left running by an earlier test's
// first-run setup (it fails at the tests' closed port once events flow).
void removeModel()
{
    QFile::remove(ModelStore::model(QStringLiteral("clear")).url());
    ASSERT_TRUE(waitUntil([] { return !ModelDownloads::running(); }));
}

bool onModelPanel(const AppHarness& h)
{
    return h.app->settingsWindow && h.app->settingsWindow->isVisible()
           && h.app->settingsWindow->current == SettingsWindow::Panel::model;
}

} // namespace

TEST(NoModel, AHandsFreeStartSaysSoAndTheStopOpensTheModelPanel)
{
    AppHarness h;
    removeModel();
    h.app->shortcutPressed();
    EXPECT_EQ(h.app->session, State::noModel());
    EXPECT_FALSE(h.app->recorder.isRecording()) << "nothing records what nothing could transcribe";
    EXPECT_EQ(h.pill(), kAddOne);
    EXPECT_TRUE(h.app->hud.isShown());
    h.say(2.0);
    h.run();
    EXPECT_TRUE(h.transcribed.isEmpty());
    EXPECT_FALSE(onModelPanel(h));

    h.app->shortcutPressed();
    EXPECT_EQ(h.app->session, State::off());
    EXPECT_FALSE(h.app->hud.isShown());
    EXPECT_TRUE(onModelPanel(h));

    // A screen lock ends the wait quietly, without a window.
    AppHarness locked;
    removeModel();
    locked.app->shortcutPressed();
    locked.app->endEverything(SessionSafety::TakeEnd::screenLocked);
    EXPECT_EQ(locked.app->session, State::off());
    EXPECT_FALSE(locked.app->settingsWindow);
}

TEST(NoModel, ATakeOrListenSaysSoAndOtherProgramsHearTheSameWords)
{
    AppHarness h;
    removeModel();
    EXPECT_EQ(h.app->toggle(), kAddOne);
    EXPECT_FALSE(h.app->recorder.isRecording());
    EXPECT_EQ(h.pill(), kAddOne);
    EXPECT_TRUE(onModelPanel(h));

    std::optional<std::variant<QString, ListenError>> heard;
    h.app->listenAndReturn([&](const auto& result) { heard = result; });
    ASSERT_TRUE(heard);
    EXPECT_EQ(std::get<ListenError>(*heard), ListenError::noModel(kAddOne));
    EXPECT_FALSE(h.app->listenDone);

    struct Outcome {
        QString error, message;
    } dictate, listen;
    const auto into = [](Outcome& out) {
        platform::AutomationService::Call call;
        call.ok = [](const QVariant&) {};
        call.fail = [&out](const QString& name, const QString& message) { out = {name, message}; };
        return call;
    };
    h.automation->handlers.startDictating(into(dictate));
    h.automation->handlers.listenAndReturnText(into(listen));
    EXPECT_EQ(dictate.error, QStringLiteral("NoModel"));
    EXPECT_EQ(dictate.message, kAddOne);
    EXPECT_EQ(listen.error, QStringLiteral("NoModel"));
    EXPECT_EQ(listen.message, kAddOne);
}

// The header of a large model and its mel filter bank with no weights after
// them, as a download cut short leaves it (about 100 KB).
QByteArray largeModelHeaderOnly()
{
    QByteArray bytes;
    const auto i32 = [&](qint32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    i32(0x67676d6c);
    for (const qint32 v : {51866, 1500, 1280, 20, 32, 448, 1280, 20, 32, 128, 1})
        i32(v);
    i32(128);
    i32(201);
    bytes.append(QByteArray(128 * 201 * 4, '\0'));
    return bytes;
}

// A damaged model file is named at the press, before anything is recorded,
// by a take, a hands-free start and a listen alike.
TEST(NoModel, ADamagedModelIsSaidAtThePressNotAfterTheTake)
{
    AppHarness h;
    const ModelStore::Model& clear = ModelStore::model(QStringLiteral("clear"));
    testing_support::writeFile(clear.url(), largeModelHeaderOnly());
    const QString damaged = ModelFiles::damagedText(clear);
    EXPECT_EQ(h.app->toggle(), damaged);
    EXPECT_FALSE(h.app->recorder.isRecording()) << "nothing records what nothing could transcribe";
    EXPECT_EQ(h.pill(), damaged);

    AppHarness session;
    testing_support::writeFile(clear.url(), largeModelHeaderOnly());
    session.app->shortcutPressed();
    EXPECT_EQ(session.app->session, State::noModel());
    EXPECT_FALSE(session.app->recorder.isRecording());
    EXPECT_EQ(session.pill(), damaged);

    std::optional<std::variant<QString, ListenError>> heard;
    h.app->listenAndReturn([&](const auto& result) { heard = result; });
    ASSERT_TRUE(heard);
    EXPECT_EQ(std::get<ListenError>(*heard), ListenError::noModel(damaged));
}

TEST(NoModel, StoppingAlwaysWorksWhenTheModelWentAway)
{
    // A single take whose model was removed while it recorded.
    AppHarness take;
    take.app->toggle();
    take.say(1.0);
    take.mic->pump();
    removeModel();
    take.willFail(QStringLiteral("model missing at somewhere"));
    take.app->toggle();
    EXPECT_FALSE(take.app->recorder.isRecording());
    take.settle();
    EXPECT_EQ(take.pill(), kAddOne);
    EXPECT_TRUE(onModelPanel(take));
    EXPECT_EQ(take.scratch().size(), 1) << "the recording is kept";

    // A session's line after the model went away says so instead of a bare failure.
    AppHarness session;
    session.app->startSession();
    removeModel();
    session.willFail(QStringLiteral("model missing at somewhere"));
    session.say(1.0);
    session.quiet(1.0);
    session.run();
    EXPECT_EQ(session.pill(), kAddOne);
    session.app->stopSession();
    EXPECT_EQ(session.app->session, State::off());
}

TEST(NoModel, TheWaitFollowsQuicksDownloadAndEndsWhenItArrives)
{
    AppHarness h;
    removeModel();
    testing_support::RangeServer server;
    const QByteArray body(300 * 1024, 'q');
    const ModelStore::Model& quick = ModelStore::model(QStringLiteral("quick"));
    server.files.insert("/models/" + quick.file.toUtf8(), body);
    ModelDownloads::setServerForTesting(server.address() + QStringLiteral("/models/"));
    qputenv("PELLIX_TEST_MODEL_SHA256",
            (quick.file + QLatin1Char('=') + QString::fromLatin1(platform::crypto::sha256(body).toHex())).toUtf8());
    platform::QtScheduler loop;
    ModelDownloads setup(loop);
    setup.spaceProblem = [](const ModelStore::Model&) { return std::nullopt; };
    setup.downloadsAllowed = [] { return true; };

    server.stallAt = body.size() * 2 / 5;
    setup.start(quick);
    ASSERT_TRUE(waitUntil([&] { return setup.state().received >= body.size() * 2 / 5; }));
    h.app->shortcutPressed();
    EXPECT_EQ(h.pill(), QStringLiteral("No speech model yet: downloading Quick, 40%"));

    setup.pause();
    ASSERT_TRUE(waitUntil([&] { return h.pill() == kAddOne; })) << h.pill().toStdString();
    server.closeAll();
    setup.start(quick);
    ASSERT_TRUE(waitUntil([&] { return h.app->session == State::off(); }));
    EXPECT_TRUE(h.pill().startsWith(QStringLiteral("Quick is in. Press "))) << h.pill().toStdString();
    EXPECT_FALSE(h.app->settingsWindow) << "the arrival opens nothing";
    EXPECT_EQ(testing_support::readFile(quick.url()), body);

    // The next press dictates.
    h.app->shortcutPressed();
    EXPECT_EQ(h.app->session, State::listening());

    qunsetenv("PELLIX_TEST_MODEL_SHA256");
    ModelDownloads::setServerForTesting(std::nullopt);
}
