// The real program on a desktop with a GTK program open, as every GNOME,
// Xfce or MATE desktop is once typing is allowed: it starts and answers, a
// dictation lands in the GTK editor and a spoken "scratch that" takes it back
// out, the user's clipboard stays theirs, and the program quits within
// moments when the session ends, during a take too. Its main thread never
// stalls on the way (the main-loop watch would say so in its log).
#include "EditorScene.h"
#include "actions/Intelligence.h"
#include "actions/Polish.h"
#include "foundation/Paste.h"
#include "llm/RandomModel.h"
#include "platform/FakeAudioInput.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QRegularExpression>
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

QString windowTitleOf(const QString& window)
{
    return testing_e2e::xdotool({QStringLiteral("getwindowname"), window});
}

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
    EXPECT_TRUE(QTest::qWaitFor([] { return windowNamed(QStringLiteral("^Set up Pellix$")); }, kWait))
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
    EXPECT_EQ(editor.text(), QStringLiteral("Hi. Dear Sam, ")) << pellix.diagnostics();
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
    const QString kept = editor.text();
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

    // Whatever the model made of it, what was kept is what was typed. The
    // line is kept as it goes out: the editor shows it a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pellix.history().isEmpty(); }, 600000)) << pellix.diagnostics();
    QString typed;
    const auto everyLineTyped = [&] {
        typed = editor.text().trimmed();
        const QStringList kept = pellix.history();
        return !typed.isEmpty() && std::all_of(kept.begin(), kept.end(), [&](const QString& line) {
            return typed.contains(line.trimmed());
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(everyLineTyped, kWait))
        << typed.toStdString() << " / " << pellix.history().join('|').toStdString() << "\n" << pellix.diagnostics();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

namespace {

// Says the lines in one take with polishing on at the standard level, and
// expects mousepad, which held "Hi. ", to end up holding `typed`.
void dictatePolished(const QStringList& said, const QString& typed, const QString& screen)
{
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

    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.text() == typed; }, kWait))
        << editor.text().toStdString() << "\n" << pellix.diagnostics();
    keepScreen(screen);
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

} // namespace

// Polishing on, without the language model: the rules take the sounds and
// the stumbles out of what lands in mousepad, and keep every word that
// carries meaning however much it looks like speech mess.
TEST(GtkDesktop, PolishedLinesKeepTheirNumbersAndDoublesInTheGtkEditor)
{
    dictatePolished({QStringLiteral("Call 555 555 1234."), QStringLiteral("Um, come in in five minutes."),
                     QStringLiteral("The the shop is closed."), QStringLiteral("The membrane is 2 um thick."),
                     QStringLiteral("I told you, you know.")},
                    QStringLiteral("Hi. Call 555 555 1234. Come in in five minutes. The shop is closed. "
                                   "The membrane is 2 um thick. I told you, you know. "),
                    QStringLiteral("polished-lines-desktop"));
}

// "Type ..." and "Literally ..." dictate words exactly: with polishing on,
// their words land in mousepad as said, sounds and doubles too, while a line
// without the escape is still tidied.
TEST(GtkDesktop, TheLiteralEscapeIsTypedUnchangedIntoTheGtkEditor)
{
    dictatePolished({QStringLiteral("Literally um, uh, hmm."), QStringLiteral("Type the the end."),
                     QStringLiteral("Um, the the shop is closed.")},
                    QStringLiteral("Hi. um, uh, hmm. the the end. The shop is closed. "),
                    QStringLiteral("literal-escape-desktop"));
}

// Words said while mousepad's About dialog has the focus have no text box to
// go to: they are handed back on the clipboard with a card that leaves the
// focus where it was, they reach the editor with Ctrl+V, and the user's own
// copy comes back afterwards. So also once the user clicked the dialog's
// "Website" link, which leaves the focus on a label that shows text and
// takes none.
TEST(GtkDesktop, WordsSaidIntoAnAboutDialogAreHandedBackAndPasteIntoTheEditor)
{
    for (const bool linkClicked : {false, true}) {
        SCOPED_TRACE(linkClicked ? "after the Website link was clicked" : "as the dialog opened");
        EditorScene scene;
        ASSERT_TRUE(scene.ready(1));
        auto& [pulse, sounds, qt, editor] = scene;
        // Help, then About.
        ASSERT_TRUE(testing_e2e::openAbout(editor.pid)) << activeWindowName().toStdString();
        const QString dialog = activeWindowName();
        if (linkClicked) {
            testing_desktop::Pointer pointer;
            ASSERT_TRUE(pointer.ready());
            std::optional<testing_e2e::Control> link;
            ASSERT_TRUE(testing_desktop::eventually(
                [&] { return (link = testing_e2e::find(editor.pid, QStringLiteral("Website"))).has_value(); }, kWait));
            const QString window = testing_e2e::windowId(QStringLiteral("^") + dialog + QStringLiteral("$"));
            ASSERT_TRUE(pointer.clickAt(link->onScreen.center(), window.toULong()));
            QTest::qWait(500);
            ASSERT_EQ(activeWindowName(), dialog);
        }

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
        keepScreen(linkClicked ? QStringLiteral("handback-card-after-link") : QStringLiteral("handback-card-desktop"));
        EXPECT_EQ(activeWindowName(), dialog);
        EXPECT_EQ(qt.clipboard(), QStringLiteral("Handed back to you."));
        // A program in the background reading the clipboard, as clipboard
        // managers do, has not pasted: past the time a paste's restore waits,
        // the card and the words are still there.
        QTest::qWait(int(1000 * Paste::kRestoreDelay) + 500);
        EXPECT_TRUE(windowNamed(QStringLiteral("^Couldn’t type here")));
        EXPECT_EQ(qt.clipboard(), QStringLiteral("Handed back to you."));

        // The user closes the dialog and pastes into the editor.
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        ASSERT_TRUE(editor.activate());
        ASSERT_TRUE(keys(QStringLiteral("ctrl+v")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor.text() == QStringLiteral("Hi. Handed back to you."); }, kWait))
            << editor.text().toStdString() << "\n" << pellix.diagnostics();
        EXPECT_TRUE(QTest::qWaitFor([] { return !windowNamed(QStringLiteral("^Couldn’t type here")); }, kWait))
            << "the card goes once the words were pasted";
        EXPECT_TRUE(QTest::qWaitFor([&] { return qt.clipboard() == QStringLiteral("kept by the user"); }, kWait))
            << qt.clipboard().toStdString();
        EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
    }
}

namespace {

// The words of each line, in the document once or handed back on the card once.
void expectEachLineOnce(const QStringList& lines, const QString& document, const QString& handedBack,
                        const std::string& seen)
{
    for (const QString& line : lines)
        EXPECT_EQ(document.count(line) + handedBack.count(line), 1) << line.toStdString() << "\n" << seen;
}

} // namespace

// mousepad stops at the chord of the first line, so the second is held and
// refused while the user goes on with the third. Whether the program's voice
// reaches the microphone (speakers) or not (a headset), the third line
// reaches the engine whole, no line is made of the program's own sounds, and
// every line ends in the document or on the card.
TEST(GtkDesktop, ARefusalWhileTheUserTalksCostsNoLine)
{
    for (const bool speakers : {false, true}) {
        SCOPED_TRACE(speakers ? "speakers" : "a headset");
        const QStringList script{QStringLiteral("Dear Sam,"), QStringLiteral("and eggs"), QStringLiteral("and milk.")};
        EditorScene scene;
        ASSERT_TRUE(scene.ready(2));
        auto& [pulse, sounds, qt, editor] = scene;
        const QString third = sounds.filePath(QStringLiteral("third.wav"));
        ASSERT_TRUE(writeSpeech(third, 1));
        InstalledPellix pellix(script);
        ASSERT_TRUE(pellix.ready());
        QProcessEnvironment env = quietEnvironment(pulse);
        if (speakers)
            env.remove(QStringLiteral("PULSE_SINK")); // the output the microphone hears
        ASSERT_TRUE(pellix.setShortcut(kFreeShortcut) && pellix.start(env) && startTake(pellix, pulse))
            << pellix.diagnostics();

        StopAtThePaste atThePaste(editor.pid);
        ASSERT_TRUE(atThePaste.ready());
        QProcess player;
        pulse.play(sounds.filePath(QStringLiteral("speech.wav")), player);
        ASSERT_TRUE(QTest::qWaitFor([&] { return atThePaste.stopped(); }, kWait)) << pellix.diagnostics();
        // The refusal (its sound, its text, by default its line) comes as
        // the user says the third line.
        const auto refused = [&] {
            QFile log(QDir(pellix.support()).filePath(QStringLiteral("hotkeys.log")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("sound: Funk");
        };
        ASSERT_TRUE(QTest::qWaitFor(refused, 3 * kWait)) << pellix.diagnostics();
        ASSERT_TRUE(played(player));
        pulse.play(third, player);
        keepScreen(QStringLiteral("refusal-while-talking-%1").arg(speakers ? "speakers" : "headset"));
        ASSERT_TRUE(played(player));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 3; }, 2 * kWait))
            << "the third line never reached the engine\n" << pellix.diagnostics();
        editor.resume();
        ASSERT_TRUE(pressFreeShortcut());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";

        const QString card = testing_e2e::kHandBackCard;
        const auto placed = [&] {
            const QString text = editor.text();
            const QString back = windowNamed(card) ? qt.clipboard() : QString();
            return std::all_of(script.begin(), script.end(),
                               [&](const QString& line) { return text.contains(line) || back.contains(line); });
        };
        EXPECT_TRUE(QTest::qWaitFor(placed, 3 * kWait)) << pellix.diagnostics();
        QTest::qWait(1500); // a late (doubled) delivery would land now
        const QString text = editor.text();
        const QString handedBack = windowNamed(card) ? qt.clipboard() : QString();
        expectEachLineOnce(script, text, handedBack,
                           "document: " + text.toStdString() + "\nhanded back: " + handedBack.toStdString() + "\n"
                               + pellix.diagnostics());
        EXPECT_EQ(pellix.engineRuns().size(), 3) << "the program's own sound made a line";
        EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
    }
}

namespace {

// Debian's xterm, off the accessibility bus, keeping every byte it is sent in
// a file: the terminal passes keys on as typed, with no line editing.
struct Xterm {
    QTemporaryDir dir;
    QProcess process;
    QString window;

    bool start()
    {
        process.start(QStringLiteral("xterm"),
                      {QStringLiteral("-title"), QStringLiteral("Pellix terminal"), QStringLiteral("-e"), QStringLiteral("sh"),
                       QStringLiteral("-c"), QStringLiteral("stty raw -echo; exec cat > ") + dir.filePath(QStringLiteral("typed"))});
        return process.waitForStarted(5000)
            && testing_desktop::eventually(
                   [&] { return !(window = testing_e2e::windowId(QStringLiteral("^Pellix terminal$"))).isEmpty(); }, kWait)
            && testing_desktop::eventually([&] { return QFile::exists(dir.filePath(QStringLiteral("typed"))); }, kWait);
    }
    bool activate()
    {
        return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) == 0;
    }
    QByteArray typed() const
    {
        QFile file(dir.filePath(QStringLiteral("typed")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    ~Xterm()
    {
        process.kill();
        process.waitForFinished(3000);
    }
};

} // namespace

// The tests look for a card while other windows come and go (the pill's
// words, a program's dialogs): a window on show is found every time, never
// taken for gone because another went away mid-search.
TEST(GtkDesktop, AWindowOnShowIsFoundWhileOthersComeAndGo)
{
    TextFields qt;
    const QString name = QStringLiteral("^Text fields$");
    ASSERT_TRUE(testing_desktop::eventually([&] { return windowNamed(name); }));
    QProcess churn;
    churn.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("for i in $(seq 60); do xterm -geometry 10x2 -e true & sleep 0.06; done; wait")});
    ASSERT_TRUE(churn.waitForStarted());
    int searches = 0, missed = 0;
    while (churn.state() != QProcess::NotRunning && searches < 400) {
        ++searches;
        missed += windowNamed(name) ? 0 : 1;
        QCoreApplication::processEvents();
    }
    churn.waitForFinished(60000);
    EXPECT_EQ(missed, 0) << "of " << searches;
}

// xterm pastes only the primary selection: Ctrl+V would reach what runs in
// it as a control character, and the words nowhere. They are handed back
// with the card instead, in the primary selection too, and the card names
// the paste that works there: Shift+Insert pastes them, and the card has
// served: it goes, and the user's own copy comes back.
TEST(GtkDesktop, WordsSaidIntoXtermAreHandedBack)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(withQuietOutput(pulse));
    QTemporaryDir sounds;
    ASSERT_TRUE(writeSpeech(sounds.filePath(QStringLiteral("speech.wav")), 1));
    TextFields qt;
    ASSERT_EQ(qt.ask(QStringLiteral("copy kept%20by%20the%20user")), QLatin1String("ok"));
    Xterm xterm;
    ASSERT_TRUE(xterm.start());
    ASSERT_TRUE(xterm.activate());

    InstalledPellix pellix({QStringLiteral("ls -l")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();
    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("speech.wav")), player);
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 1; }, kWait)) << pellix.diagnostics();
    ASSERT_TRUE(pressFreeShortcut());

    const QString card = QStringLiteral("^Couldn’t type here");
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(card); }, kWait))
        << "typed into xterm: " << xterm.typed().toHex().toStdString() << "\n" << pellix.diagnostics();
    QTest::qWait(500); // the card's fade
    keepScreen(QStringLiteral("handback-card-xterm"));
    EXPECT_EQ(xterm.typed(), QByteArray()) << xterm.typed().toHex().toStdString();
    EXPECT_EQ(activeWindowName(), QStringLiteral("Pellix terminal"));
    EXPECT_EQ(qt.clipboard(), QStringLiteral("ls -l"));
    EXPECT_TRUE(windowNamed(QStringLiteral("Shift\\+Insert"))) << "the card names xterm's own paste";
    EXPECT_FALSE(windowNamed(QStringLiteral("Ctrl\\+V")));

    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift+Insert")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return xterm.typed() == QByteArray("ls -l"); }, kWait))
        << xterm.typed().toHex().toStdString();

    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowNamed(card); }, kWait)) << "the card goes once pasted";
    EXPECT_TRUE(QTest::qWaitFor([&] { return qt.clipboard() == QStringLiteral("kept by the user"); }, kWait))
        << qt.clipboard().toStdString();
    EXPECT_EQ(xterm.typed(), QByteArray("ls -l"));
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

namespace {

// What the primary selection holds, read as a middle click would; empty
// when nobody holds it.
QString primaryNow()
{
    QProcess read;
    read.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-o")});
    return read.waitForFinished(5000) && read.exitCode() == 0 ? QString::fromUtf8(read.readAllStandardOutput())
                                                              : QString();
}

// Says one line into the running program's next take, which the shortcut
// then ends: xterm is in front, so the line comes back on a card.
void sayIntoXterm(InstalledPellix& pellix, testing_support::PulseServer& pulse, const QString& speech, int runs,
                  const QString& card)
{
    ASSERT_TRUE(runs == 1 || startTake(pellix, pulse)) << pellix.diagnostics();
    QProcess player;
    pulse.play(speech, player);
    ASSERT_TRUE(played(player));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == runs; }, kWait)) << pellix.diagnostics();
    ASSERT_TRUE(pressFreeShortcut());
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowNamed(card); }, kWait)) << pellix.diagnostics();
}

// The control's middle, clicked over whatever window shows it (Settings, a
// question or a prompt of the program, whose X ids are not known).
::testing::AssertionResult clickControl(testing_desktop::Pointer& pointer, const InstalledPellix& pellix,
                                        const QString& name)
{
    std::optional<testing_e2e::Control> control;
    if (!testing_desktop::eventually([&] { return (control = testing_e2e::find(pellix, name)) && control->enabled; }))
        return ::testing::AssertionFailure() << "no enabled \"" << name.toStdString() << "\" on screen";
    return pointer.clickOver(control->onScreen.center());
}

} // namespace

// Clear all deletes the words wherever a program could still paste them
// from. A line handed back into xterm leaves the primary selection once
// Shift+Insert pasted it there, and a second one waits on its card, on the
// clipboard and in the primary selection. Once the history is deleted with
// the account's password, the card is gone, the user's own copy is back on
// the clipboard, the primary selection holds none of the words and a middle
// click in mousepad pastes none of them.
TEST(GtkDesktop, ClearAllLeavesNoDictatedWordToPaste)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(withQuietOutput(pulse));
    QTemporaryDir sounds;
    const QString speech = sounds.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(writeSpeech(speech, 1));
    TextFields qt;
    ASSERT_EQ(qt.ask(QStringLiteral("copy kept%20by%20the%20user")), QLatin1String("ok"));
    GtkEditor editor(QStringLiteral("Notes: "));
    ASSERT_TRUE(editor.ready());
    Xterm xterm;
    ASSERT_TRUE(xterm.start());
    ASSERT_TRUE(xterm.activate());
    testing_desktop::Pointer pointer;
    ASSERT_TRUE(pointer.ready());

    const QString first = QStringLiteral("ls -l");
    const QString second = QStringLiteral("My secret plans for the weekend");
    InstalledPellix pellix({first, second});
    ASSERT_TRUE(pellix.ready());
    if (!pellix.ownerPassword(QStringLiteral("horse")))
        GTEST_SKIP() << "needs the superuser, to give the program a password check of the test's own";
    ASSERT_TRUE(startDictating(pellix, pulse)) << pellix.diagnostics();
    const QString card = QStringLiteral("^Couldn’t type here");
    ASSERT_NO_FATAL_FAILURE(sayIntoXterm(pellix, pulse, speech, 1, card));
    QTest::qWait(500); // the user reads the card
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift+Insert")}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return xterm.typed() == first.toUtf8(); }, kWait)) << xterm.typed().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowNamed(card); }, kWait)) << "the card goes once pasted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return qt.clipboard() == QStringLiteral("kept by the user"); }, kWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return primaryNow() != first; }, kWait)) << "the pasted card lets go of the primary selection";
    ASSERT_NO_FATAL_FAILURE(sayIntoXterm(pellix, pulse, speech, 2, card));
    EXPECT_EQ(qt.clipboard(), second) << qt.clipboard().toStdString();
    EXPECT_EQ(primaryNow(), second) << primaryNow().toStdString();

    ASSERT_TRUE(pellix.history().contains(second)) << pellix.history().join('|').toStdString();

    // Settings → History → Clear all → Delete, and the password.
    ASSERT_EQ(pellix.launchAgain(quietEnvironment(pulse), 10000), 0) << pellix.diagnostics();
    ASSERT_TRUE(clickControl(pointer, pellix, QStringLiteral("History")));
    ASSERT_TRUE(clickControl(pointer, pellix, QStringLiteral("Clear all")));
    ASSERT_TRUE(clickControl(pointer, pellix, QStringLiteral("Delete")));
    ASSERT_TRUE(clickControl(pointer, pellix, QStringLiteral("Password")));
    pointer.type("horse");
    pointer.press(XK_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.history().isEmpty(); }, kWait)) << pellix.diagnostics();
    keepScreen(QStringLiteral("clear-all-done"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowNamed(card); }, kWait)) << "no card shows the words deleted";
    EXPECT_TRUE(QTest::qWaitFor([&] { return qt.clipboard() == QStringLiteral("kept by the user"); }, kWait))
        << qt.clipboard().toStdString();
    EXPECT_TRUE(primaryNow().isEmpty()) << primaryNow().toStdString();
    // A middle click in the editor pastes the primary selection.
    ASSERT_TRUE(editor.activate());
    const QRect window = testing_e2e::windowGeometry(editor.window());
    ASSERT_TRUE(pointer.clickOver(window.center(), 2));
    const QString document = editor.text();
    EXPECT_FALSE(document.contains(first) || document.contains(QStringLiteral("secret"))) << document.toStdString();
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
    // The session's card, or the one a chord that ended untaken gives.
    const QString& card = testing_e2e::kHandBackCard;
    if (when != Stall::duringScratchThat) {
        // However long the editor slept, each line ends in the document or
        // on the card, once it has woken and the take is over.
        const auto placed = [&] {
            const QString text = editor.text();
            const QString back = windowNamed(card) ? qt.clipboard() : QString();
            return std::all_of(script.begin(), script.end(),
                               [&](const QString& line) { return text.contains(line) || back.contains(line); });
        };
        EXPECT_TRUE(QTest::qWaitFor(placed, 3 * kWait)) << pellix.diagnostics();
    }
    QTest::qWait(1500); // a late (doubled) delivery would land now
    keepScreen(QStringLiteral("stall-%1").arg(int(when)));

    const QString text = editor.text();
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return !windowNamed(card); }, kWait))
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
    // While the sentence is in the box, the page does not yet say it vanished.
    EXPECT_FALSE(testing_e2e::find(pellix, vanished)) << pellix.diagnostics();
    keepScreen(QStringLiteral("tour-commands-box"));
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 3; }, kWait)) << pellix.diagnostics();
    // The box is empty again: now it did vanish.
    EXPECT_TRUE(testing_desktop::eventually([&] { return testing_e2e::find(pellix, vanished).has_value(); }, kWait))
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
    EXPECT_EQ(editor.text(), QStringLiteral("Hi. Dear Sam, ")) << pellix.diagnostics();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

namespace {

// A language model of real architecture and random weights, wide and deep
// enough that held to one core it cannot answer a line in the time a line
// may wait.
bool writeSlowModel(const QString& path)
{
    QString said = Intelligence::instructions({});
    const auto session = Polish::session(Polish::Level::full);
    said += u' ' + session.instructions;
    for (const auto& pair : session.examples)
        said += u' ' + pair.prompt + u' ' + pair.response;
    said += u' ' + Polish::timingSample();
    std::vector<std::string> words;
    static const QRegularExpression notWord(QStringLiteral("[^A-Za-z']+"));
    for (const QString& w : said.split(notWord, Qt::SkipEmptyParts))
        words.push_back(w.toStdString());
    RandomModel::Shape shape = RandomModel::tiny();
    shape.embedding = 2048;
    shape.layers = 36;
    shape.heads = 16;
    shape.headsKV = 2;
    shape.feedForward = 5632;
    shape.quantized = true;
    return RandomModel::write(path.toStdString(), shape, words).empty();
}

} // namespace

// The language model held to one core of this computer: its timed pre-warm
// finds a line slower than a line may wait, so the take says once, in the
// pill, that the rules alone tidy the lines, and a line said then is typed
// at once, tidied by the rules.
TEST(GtkDesktop, ATakeSaysOnceThatTheModelIsTooSlowHereAndTheRulesTidyItsLines)
{
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("slow.gguf"));
    ASSERT_TRUE(writeSlowModel(model));
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    auto& [pulse, sounds, qt, editor] = scene;

    InstalledPellix pellix({QStringLiteral("Um, we, we meet at six.")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.polish(QStringLiteral("standard")));
    ASSERT_TRUE(pellix.languageModel(model));
    ASSERT_TRUE(pellix.setShortcut(kFreeShortcut));
    ASSERT_TRUE(pellix.start(quietEnvironment(pulse)) && holdsTheShortcut(pellix)) << pellix.diagnostics();
    // Its file checked, the model is pre-warmed as the take starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QString::fromStdString(pellix.diagnostics()).contains(QStringLiteral(".gguf is ready")); }, 120000))
        << pellix.diagnostics();
    // Every thread of the program, and each it starts, on one core.
    ASSERT_EQ(QProcess::execute(QStringLiteral("taskset"),
                                {QStringLiteral("-a"), QStringLiteral("-p"), QStringLiteral("-c"), QStringLiteral("0"),
                                 QString::number(pellix.pid())}),
              0);
    ASSERT_TRUE(startTake(pellix, pulse)) << pellix.diagnostics();

    // The pre-warm times a line (its log says so), and the pill says it.
    const auto toldInLog = [&] {
        return QString::fromStdString(pellix.diagnostics()).contains(QStringLiteral("polish: the language model takes"));
    };
    ASSERT_TRUE(QTest::qWaitFor(toldInLog, 300000)) << pellix.diagnostics();
    const QString notice = QStringLiteral("The language model is too slow here, so Polished uses its rules alone.");
    EXPECT_TRUE(testing_desktop::eventually([&] { return testing_e2e::find(pellix, notice).has_value(); }))
        << pellix.diagnostics();
    keepScreen(QStringLiteral("slow-model-notice"));

    QProcess player;
    pulse.play(sounds.filePath(QStringLiteral("speech.wav")), player);
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.text() == QStringLiteral("Hi. We meet at six. "); }, kWait))
        << editor.text().toStdString() << "\n" << pellix.diagnostics();
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pulse.recording(); }, kWait)) << "the microphone is let go";
    const QString log = QString::fromStdString(pellix.diagnostics());
    EXPECT_EQ(log.count(QStringLiteral("polish: the language model takes")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("lines are polished by the rules alone"))) << log.toStdString();
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}
