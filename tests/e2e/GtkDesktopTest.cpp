// The real program on a desktop with a GTK program open, as every GNOME,
// Xfce or MATE desktop is once typing is allowed: it starts and answers, a
// dictation lands in the GTK editor and a spoken "scratch that" takes it back
// out, the user's clipboard stays theirs, and the program quits within
// moments when the session ends, during a take too. Its main thread never
// stalls on the way (the main-loop watch would say so in its log).
#include "EditorScene.h"
#include "foundation/Paste.h"
#include "platform/FakeAudioInput.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "Pointer.h"
#include "StopAtThePaste.h"

using testing_desktop::GtkEditor;
using testing_desktop::kWait;
using testing_desktop::TextFields;
using testing_e2e::InstalledPellix;
using testing_e2e::kFreeShortcut;
using testing_e2e::played;
using testing_e2e::holdsTheShortcut;
using testing_e2e::pressFreeShortcut;
using testing_e2e::quietEnvironment;
using testing_e2e::startDictating;
using testing_e2e::startTake;
using testing_e2e::StopAtThePaste;
using testing_e2e::withQuietOutput;
using testing_e2e::activeWindowName;
using testing_e2e::EditorScene;
using testing_e2e::keys;
using testing_e2e::windowNamed;
using testing_e2e::writeSpeech;

namespace {

// Speaks three lines into the running take, waits for their words (and for
// heard, while the speech plays) and ends the take with the shortcut.
void speakThreeLinesAndStop(InstalledPellix& pellix, testing_support::PulseServer& pulse,
                            const std::function<bool()>& heard = {})
{
    QTemporaryDir sounds;
    ASSERT_TRUE(writeSpeech(sounds.filePath(QStringLiteral("speech.wav")), 3));
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("speech.wav")), player);
    if (heard)
        EXPECT_TRUE(QTest::qWaitFor(heard, kWait)) << pellix.diagnostics();
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 3; }, kWait)) << pellix.diagnostics();
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";
}

// The whole screen, kept for review as NAME.png in PELLIX_REVIEW_DIR.
void keepScreen(const QString& name)
{
    const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
    if (!folder.isEmpty() && QGuiApplication::primaryScreen())
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Ends the program as the session ending would and tells how long it took.
qint64 terminate(InstalledPellix& pellix)
{
    QElapsedTimer took;
    took.start();
    pellix.signal(SIGTERM);
    return pellix.waitForExit(10000) == -1 && pellix.running() ? -1 : took.elapsed();
}

} // namespace

TEST(GtkDesktop, ANewUserSeesTheSetupBesideAGtkProgramAndTheProgramQuitsAtOnce)
{
    GtkEditor editor;
    ASSERT_TRUE(editor.ready());
    ASSERT_TRUE(editor.activate());
    InstalledPellix pellix({}, false);
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.forgetSettings());
    ASSERT_TRUE(pellix.start(QProcessEnvironment::systemEnvironment()));
    EXPECT_TRUE(QTest::qWaitFor([] { return windowNamed(QStringLiteral("^Set up Pellix$")); }, 8000))
        << pellix.diagnostics();
    QTest::qWait(1500);
    const qint64 took = terminate(pellix);
    EXPECT_GE(took, 0) << "SIGTERM did not end the program\n" << pellix.diagnostics();
    EXPECT_LT(took, 3000) << pellix.diagnostics();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

TEST(GtkDesktop, WordsAndScratchThatLandInTheGtkEditorAndTheClipboardStaysTheUsers)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(3));
    auto& [pulse, sounds, qt, editor] = scene;

    InstalledPellix pellix({QStringLiteral("Dear Sam,"), QStringLiteral("and eggs"), QStringLiteral("Pellix scratch that")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();

    speakThreeLinesAndStop(pellix, pulse);
    // "and eggs" was typed into the GTK editor, then taken back out.
    EXPECT_EQ(editor.saved(), QStringLiteral("Hi. Dear Sam, ")) << pellix.diagnostics();
    EXPECT_TRUE(QTest::qWaitFor([&] { return qt.clipboard() == QStringLiteral("kept by the user"); }, kWait))
        << qt.clipboard().toStdString();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
    EXPECT_TRUE(pellix.running()) << pellix.diagnostics();
}

// In a long document every edit takes the program a while: "scratch that"
// takes back the program's own words however long that is, and a second one
// finds nothing of its own left and touches nothing of the user's.
TEST(GtkDesktop, ScratchThatTwiceInALongDocumentKeepsEveryCharacterOfTheUsers)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    ASSERT_TRUE(testing_e2e::addQuietOutput(pulse));

    QString document;
    for (int line = 1; document.size() < 400000; ++line)
        document += QStringLiteral("Line %1 of the letter the user wrote by hand.\n").arg(line, 5, 10, QLatin1Char('0'));
    GtkEditor editor(document);
    ASSERT_TRUE(editor.ready());
    ASSERT_TRUE(editor.activate());
    ASSERT_TRUE(editor.key(QStringLiteral("ctrl+End"))) << "the caret after the user's last line";

    InstalledPellix pellix(
        {QStringLiteral("Hello there."), QStringLiteral("Pellix scratch that"), QStringLiteral("Pellix scratch that")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();

    // The words reach the document first: its window says it was changed.
    speakThreeLinesAndStop(pellix, pulse, [&] { return windowTitleOf(editor.window()).startsWith(QLatin1Char('*')); });
    QTest::qWait(1000);
    const QString kept = editor.saved();
    EXPECT_EQ(kept.size(), document.size()) << pellix.diagnostics();
    EXPECT_TRUE(kept == document) << "the user's text changed";
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

TEST(GtkDesktop, TheProgramQuitsAtOnceDuringATake)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    GtkEditor editor;
    ASSERT_TRUE(editor.ready());
    ASSERT_TRUE(editor.activate());
    InstalledPellix pellix({QStringLiteral("Never typed.")});
    ASSERT_TRUE(pellix.ready());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    ASSERT_TRUE(pellix.setShortcut(kFreeShortcut));
    ASSERT_TRUE(pellix.start(env));
    ASSERT_TRUE(startTake(pellix, pulse)) << pellix.diagnostics();
    const qint64 took = terminate(pellix);
    EXPECT_GE(took, 0) << "SIGTERM did not end the program\n" << pellix.diagnostics();
    EXPECT_LT(took, 3000) << pellix.diagnostics();
    EXPECT_FALSE(QTest::qWaitFor([&] { return pulse.recording(); }, 500)) << "the microphone is let go";
}

// The real speech engine, with a model of the real shapes and random weights
// (nonsense words, at the real model's cost): what it hears is typed into
// the GTK editor and kept in the history.
TEST(GtkDesktop, ARealModelsWordsLandInTheGtkEditor)
{
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("random-tiny.en.bin"));
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(QStringLiteral(PELLIX_RANDOM_MODEL), {QStringLiteral("tiny.en"), model});
    ASSERT_TRUE(make.waitForFinished(600000) && make.exitCode() == 0) << "make-random-model needs python3-numpy";

    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(withQuietOutput(pulse));
    QTemporaryDir sounds;
    ASSERT_TRUE(writeSpeech(sounds.filePath(QStringLiteral("speech.wav")), 2));
    GtkEditor editor;
    ASSERT_TRUE(editor.ready());
    ASSERT_TRUE(editor.activate());

    InstalledPellix pellix = InstalledPellix::withRealEngine(model);
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("speech.wav")), player);
    ASSERT_TRUE(played(player));
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";

    // Whatever the model made of it, what was kept is what was typed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pellix.history().isEmpty(); }, 600000)) << pellix.diagnostics();
    const QString typed = editor.saved().trimmed();
    EXPECT_FALSE(typed.isEmpty()) << pellix.diagnostics();
    for (const QString& line : pellix.history())
        EXPECT_TRUE(typed.contains(line.trimmed())) << typed.toStdString() << " / " << line.toStdString();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

// Polishing on, without the language model: the rules take the sounds and
// the stumbles out of what lands in mousepad, and keep every word that
// carries meaning however much it looks like speech mess.
TEST(GtkDesktop, PolishedLinesKeepTheirNumbersAndDoublesInTheGtkEditor)
{
    const QStringList said{QStringLiteral("Call 555 555 1234."), QStringLiteral("Um, come in in five minutes."),
                           QStringLiteral("The the shop is closed."), QStringLiteral("The membrane is 2 um thick."),
                           QStringLiteral("I told you, you know.")};
    EditorScene scene;
    ASSERT_TRUE(scene.ready(int(said.size())));
    auto& [pulse, sounds, qt, editor] = scene;

    InstalledPellix pellix(said);
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.polish(QStringLiteral("standard")));
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("speech.wav")), player);
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == said.size(); }, kWait)) << pellix.diagnostics();
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";

    const QString polished = QStringLiteral("Hi. Call 555 555 1234. Come in in five minutes. The shop is closed. "
                                            "The membrane is 2 um thick. I told you, you know. ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.saved() == polished; }, kWait))
        << editor.saved().toStdString() << "\n" << pellix.diagnostics();
    keepScreen(QStringLiteral("polished-lines-desktop"));
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

// Words said while mousepad's About dialog has the focus have no text box to
// go to: they are handed back on the clipboard with a card that leaves the
// focus where it was, they reach the editor with Ctrl+V, and the user's own
// copy comes back afterwards.
TEST(GtkDesktop, WordsSaidIntoAnAboutDialogAreHandedBackAndPasteIntoTheEditor)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    auto& [pulse, sounds, qt, editor] = scene;
    // Help, then About.
    ASSERT_TRUE(keys(QStringLiteral("alt+h")));
    QTest::qWait(300);
    ASSERT_TRUE(keys(QStringLiteral("a")));
    ASSERT_TRUE(QTest::qWaitFor([] { return activeWindowName().startsWith(QStringLiteral("About")); }, kWait))
        << activeWindowName().toStdString();
    const QString dialog = activeWindowName();

    InstalledPellix pellix({QStringLiteral("Handed back to you.")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("speech.wav")), player);
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 1; }, kWait)) << pellix.diagnostics();
    ASSERT_TRUE(pressFreeShortcut());

    // The card says so, and the dialog keeps the focus.
    EXPECT_TRUE(QTest::qWaitFor([] { return windowNamed(QStringLiteral("^Couldn’t type here")); }, kWait))
        << pellix.diagnostics();
    QTest::qWait(500); // the card's fade
    keepScreen(QStringLiteral("handback-card-desktop"));
    EXPECT_EQ(activeWindowName(), dialog);
    EXPECT_EQ(qt.clipboard(), QStringLiteral("Handed back to you."));
    // A program in the background reading the clipboard, as clipboard
    // managers do, has not pasted: past the time a paste's restore waits, the
    // card and the words are still there.
    QTest::qWait(int(1000 * Paste::kRestoreDelay) + 500);
    EXPECT_TRUE(windowNamed(QStringLiteral("^Couldn’t type here")));
    EXPECT_EQ(qt.clipboard(), QStringLiteral("Handed back to you."));

    // The user closes the dialog and pastes into the editor.
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(editor.activate());
    ASSERT_TRUE(keys(QStringLiteral("ctrl+v")));
    EXPECT_EQ(editor.saved(), QStringLiteral("Hi. Handed back to you.")) << pellix.diagnostics();
    EXPECT_TRUE(QTest::qWaitFor([] { return !windowNamed(QStringLiteral("^Couldn’t type here")); }, kWait))
        << "the card goes once the words were pasted";
    EXPECT_TRUE(QTest::qWaitFor([&] { return qt.clipboard() == QStringLiteral("kept by the user"); }, kWait))
        << qt.clipboard().toStdString();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

namespace {

// mousepad stops answering (SIGSTOP) for a while at some moment of a take.
// Whatever the moment, every line said either is in the document once or
// waits on the clipboard with the card saying so, and the user's own text
// stays.
enum class Stall { duringSpeech, afterSecondPress, duringScratchThat };

void takeWithAStall(Stall when, int stallMs)
{
    const QStringList script = when == Stall::duringScratchThat
                                   ? QStringList{QStringLiteral("Dear Sam,"), QStringLiteral("Pellix scratch that")}
                                   : QStringList{QStringLiteral("Dear Sam,"), QStringLiteral("and eggs")};
    EditorScene scene;
    ASSERT_TRUE(scene.ready(2, when == Stall::afterSecondPress ? 0.2 : 1.6));
    auto& [pulse, sounds, qt, editor] = scene;
    InstalledPellix pellix(script);
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();

    // From the moment the chord for the first line goes out, while the
    // second is said.
    std::optional<StopAtThePaste> atThePaste;
    if (when == Stall::duringSpeech) {
        atThePaste.emplace(editor.pid);
        ASSERT_TRUE(atThePaste->ready());
    }
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("speech.wav")), player);
    const auto stall = [&] {
        editor.hang();
        QTest::qWait(stallMs);
        editor.resume();
    };
    switch (when) {
    case Stall::duringSpeech:
        ASSERT_TRUE(QTest::qWaitFor([&] { return atThePaste->stopped(); }, kWait)) << pellix.diagnostics();
        QTest::qWait(stallMs);
        editor.resume();
        break;
    case Stall::duringScratchThat:
        ASSERT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 1; }, kWait)) << pellix.diagnostics();
        QTest::qWait(1000);
        stall();
        break;
    case Stall::afterSecondPress:
        break;
    }
    ASSERT_TRUE(played(player));
    if (when == Stall::afterSecondPress) {
        // The second line is still being said when the shortcut ends the take.
        ASSERT_TRUE(pressFreeShortcut());
        stall();
    } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 2; }, kWait)) << pellix.diagnostics();
        ASSERT_TRUE(pressFreeShortcut());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 2; }, kWait)) << pellix.diagnostics();
    const QString card = QStringLiteral("^Couldn’t type here");
    if (when != Stall::duringScratchThat) {
        // However long the editor slept, each line ends in the document or
        // on the card, once it has woken and the take is over.
        const auto placed = [&] {
            const QString text = editor.saved();
            const QString back = windowNamed(card) ? qt.clipboard() : QString();
            return std::all_of(script.begin(), script.end(),
                               [&](const QString& line) { return text.contains(line) || back.contains(line); });
        };
        EXPECT_TRUE(QTest::qWaitFor(placed, 3 * kWait)) << pellix.diagnostics();
    }
    QTest::qWait(1500); // a late (doubled) delivery would land now
    keepScreen(QStringLiteral("stall-%1").arg(int(when)));

    const QString text = editor.saved();
    const QString handedBack = windowNamed(card) ? qt.clipboard() : QString();
    const std::string seen = "document: " + text.toStdString() + "\nhanded back: " + handedBack.toStdString() + "\n"
                             + pellix.diagnostics();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Hi. "))) << seen;
    const QStringList words = when == Stall::duringScratchThat ? QStringList{QStringLiteral("Dear Sam,")} : script;
    for (const QString& line : words) {
        EXPECT_LE(text.count(line), 1) << seen;
        if (when == Stall::duringScratchThat)
            continue; // taken back, or left where it was when the command could not be played
        EXPECT_EQ(text.count(line) + handedBack.count(line), 1) << line.toStdString() << "\n" << seen;
    }
    if (when == Stall::duringScratchThat)
        EXPECT_TRUE(text == QStringLiteral("Hi. ") || text == QStringLiteral("Hi. Dear Sam, ")) << seen;

    // The user's own copy comes back: by itself, or once the words handed
    // back were pasted.
    if (!handedBack.isEmpty()) {
        ASSERT_TRUE(editor.activate());
        ASSERT_TRUE(keys(QStringLiteral("ctrl+v")));
        EXPECT_TRUE(QTest::qWaitFor([] { return !windowNamed(QStringLiteral("^Couldn’t type here")); }, kWait))
            << "the card goes once the words were pasted";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return qt.clipboard() == QStringLiteral("kept by the user"); }, kWait))
        << qt.clipboard().toStdString() << "\n" << seen;
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

} // namespace

TEST(GtkDesktop, NoWordIsLostOrDoubledWhenTheEditorStallsDuringSpeech)
{
    // Over before the second line is done, about as it ends, and past the
    // time the second line's field check waits for an answer.
    for (const int ms : {1000, 3000, 7000}) {
        SCOPED_TRACE(ms);
        takeWithAStall(Stall::duringSpeech, ms);
    }
}

TEST(GtkDesktop, NoWordIsLostOrDoubledWhenTheEditorStallsRightAfterTheSecondPress)
{
    for (const int ms : {1000, 3000}) {
        SCOPED_TRACE(ms);
        takeWithAStall(Stall::afterSecondPress, ms);
    }
}

TEST(GtkDesktop, ScratchThatIntoAStalledEditorNeverTakesTheUsersText)
{
    for (const int ms : {1000, 3000}) {
        SCOPED_TRACE(ms);
        takeWithAStall(Stall::duringScratchThat, ms);
    }
}

// The tour opened from Settings, as a new user would: what is said while a
// practice box has the focus lands in the box, and on the commands page a
// spoken "scratch that" takes it back out.
TEST(GtkDesktop, DictationLandsInTheToursPracticeBoxes)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(withQuietOutput(pulse));
    QTemporaryDir sounds;
    ASSERT_TRUE(writeSpeech(sounds.filePath(QStringLiteral("one.wav")), 1));
    ASSERT_TRUE(writeSpeech(sounds.filePath(QStringLiteral("two.wav")), 2));
    testing_desktop::Pointer pointer;
    ASSERT_TRUE(pointer.ready());

    InstalledPellix pellix({QStringLiteral("Hello from the tour."), QStringLiteral("Said on the commands page."),
                            QStringLiteral("Pellix scratch that")});
    ASSERT_TRUE(pellix.ready());
    const QProcessEnvironment env = quietEnvironment(pulse);
    // Launched again once it is up, the program shows its settings: Help has
    // the tour. (A copy launched while the first is still starting may take
    // the chair itself, and the first one leaves.)
    ASSERT_TRUE(pellix.setShortcut(kFreeShortcut) && pellix.start(env) && holdsTheShortcut(pellix))
        << pellix.diagnostics();
    ASSERT_EQ(pellix.launchAgain(env, 10000), 0) << pellix.diagnostics();
    QString settings;
    ASSERT_TRUE(testing_desktop::eventually(
        [&] { return !(settings = testing_e2e::windowId(QStringLiteral("^Pellix$"))).isEmpty(); }, kWait))
        << pellix.diagnostics();
    ASSERT_TRUE(testing_e2e::click(pointer, pellix, settings, QStringLiteral("Help")));
    ASSERT_TRUE(testing_e2e::click(pointer, pellix, settings, QStringLiteral("Take the tour")));
    QString tour;
    ASSERT_TRUE(testing_desktop::eventually(
        [&] { return !(tour = testing_e2e::windowId(QStringLiteral("^Get started with Pellix$"))).isEmpty(); }, kWait));
    ASSERT_TRUE(testing_e2e::click(pointer, pellix, tour, QStringLiteral("Start")));
    const QString done = QStringLiteral("That’s the whole product. Everything else is detail.");
    EXPECT_FALSE(testing_e2e::find(pellix, done));

    ASSERT_TRUE(startTake(pellix, pulse)) << pellix.diagnostics();
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("one.wav")), player);
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 1; }, kWait)) << pellix.diagnostics();
    // The page sees the words arrive in its box.
    EXPECT_TRUE(testing_desktop::eventually([&] { return testing_e2e::find(pellix, done).has_value(); }, kWait))
        << pellix.diagnostics();
    keepScreen(QStringLiteral("tour-practice-box"));
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";

    // The commands page: a line, then "Pellix, scratch that".
    ASSERT_TRUE(testing_e2e::click(pointer, pellix, tour, QStringLiteral("Next")));
    const QString vanished = QStringLiteral("If it vanished, that was you.");
    ASSERT_TRUE(testing_desktop::eventually(
        [&] { return testing_e2e::find(pellix, QStringLiteral("Fix it with your voice.")).has_value(); }, kWait));
    ASSERT_TRUE(startTake(pellix, pulse)) << pellix.diagnostics();
    pulse.play(sounds.filePath(QStringLiteral("two.wav")), player);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 2; }, kWait)) << pellix.diagnostics();
    EXPECT_TRUE(testing_desktop::eventually([&] { return testing_e2e::find(pellix, vanished).has_value(); }, kWait))
        << pellix.diagnostics();
    keepScreen(QStringLiteral("tour-commands-box"));
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 3; }, kWait)) << pellix.diagnostics();
    // The box is empty again, so its done line goes.
    EXPECT_TRUE(testing_desktop::eventually([&] { return !testing_e2e::find(pellix, vanished); }, kWait))
        << pellix.diagnostics();
    keepScreen(QStringLiteral("tour-commands-box-scratched"));
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_FALSE(QTest::qWaitFor([] { return windowNamed(QStringLiteral("^Couldn’t type here")); }, 2000))
        << "nothing was left to hand back";
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

// The user moves to another window right after the chord for the last line
// went out, before the editor got to it: the editor still pastes the words,
// and that counts as the paste, so the user's own copy comes back.
TEST(GtkDesktop, TheUsersClipboardComesBackWhenTheFocusMovesRightAfterAPaste)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    auto& [pulse, sounds, qt, editor] = scene;
    const QString elsewhere = testing_e2e::windowId(QStringLiteral("^Text fields$"));
    ASSERT_FALSE(elsewhere.isEmpty());
    InstalledPellix pellix({QStringLiteral("Dear Sam,")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();

    StopAtThePaste atThePaste(editor.pid);
    ASSERT_TRUE(atThePaste.ready());
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("speech.wav")), player);
    ASSERT_TRUE(QTest::qWaitFor([&] { return atThePaste.stopped(); }, kWait)) << pellix.diagnostics();
    testing_e2e::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), elsewhere});
    ASSERT_TRUE(QTest::qWaitFor([] { return activeWindowName() == QStringLiteral("Text fields"); }, kWait));
    editor.resume();
    ASSERT_TRUE(played(player));
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";

    EXPECT_TRUE(QTest::qWaitFor([&] { return qt.clipboard() == QStringLiteral("kept by the user"); }, kWait))
        << qt.clipboard().toStdString() << "\n" << pellix.diagnostics();
    EXPECT_FALSE(windowNamed(QStringLiteral("^Couldn’t type here")));
    ASSERT_TRUE(editor.activate());
    EXPECT_EQ(editor.saved(), QStringLiteral("Hi. Dear Sam, ")) << pellix.diagnostics();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}
