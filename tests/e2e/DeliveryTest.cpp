// Every line said ends typed once into the field it was said into, or handed
// back with a card that names it, as a user meets it with the real program
// beside mousepad: the editor stopped (SIGSTOP) at a line's paste chord while
// the user dictates on in another window, says "scratch that", copies
// something of their own, or the editor is killed or stays stopped; a
// dictation while a hand-back card is open; a clipboard whose owner does not
// answer. The user's own clipboard comes back each time.
#include "EditorScene.h"
#include "Pointer.h"
#include "StopAtThePaste.h"
#include "commands/Router.h"
#include "foundation/Paste.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <thread>

// Xlib's macros last.
#include "SelectionPeer.h"

using testing_desktop::kWait;
using testing_e2e::EditorScene;
using testing_e2e::InstalledPellix;
using testing_e2e::keys;
using testing_e2e::kHandBackCard;
using testing_e2e::played;
using testing_e2e::pressFreeShortcut;
using testing_e2e::startDictating;
using testing_e2e::startTake;
using testing_e2e::StopAtThePaste;
using testing_e2e::windowNamed;
using testing_e2e::writeSpeech;

namespace {

// Plays a speech file of that many stretches into the running take.
void speak(EditorScene& scene, int stretches, QProcess& player)
{
    const QString path = scene.sounds.filePath(QStringLiteral("speech-%1.wav").arg(stretches));
    if (!QFile::exists(path))
        ASSERT_TRUE(writeSpeech(path, stretches));
    scene.pulse.play(path, player);
}

// Starts a take, says that many lines and waits until the editor is stopped
// at the first one's paste chord.
void sayUntilTheEditorStopsAtThePaste(EditorScene& scene, InstalledPellix& pellix,
                                      std::optional<StopAtThePaste>& atThePaste, QProcess& player, int stretches)
{
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, scene.pulse)) << pellix.diagnostics();
    atThePaste.emplace(scene.editor.pid);
    ASSERT_TRUE(atThePaste->ready());
    speak(scene, stretches, player);
    ASSERT_TRUE(QTest::qWaitFor([&] { return atThePaste->stopped(); }, kWait)) << pellix.diagnostics();
}

void endTake(EditorScene& scene)
{
    ASSERT_TRUE(pressFreeShortcut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scene.pulse.recording(); }, kWait)) << "the microphone is let go";
}

// Starts or ends a single take, as another program does over the session bus.
bool toggleTake()
{
    QProcess call;
    call.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                             QStringLiteral("--dest=com.dravel.pellix"), QStringLiteral("/com/dravel/pellix"),
                                             QStringLiteral("com.dravel.pellix.Automation.StartDictating")});
    return call.waitForFinished(kWait) && call.exitStatus() == QProcess::NormalExit && call.exitCode() == 0;
}

// Puts text on the clipboard as the user would with xclip: xclip owns it from
// then on.
bool userCopies(const QString& text)
{
    QProcess copy;
    copy.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!copy.waitForStarted(5000))
        return false;
    copy.write(text.toUtf8());
    copy.closeWriteChannel();
    return copy.waitForFinished(5000) && copy.exitCode() == 0;
}

// What the clipboard holds, asked as any program would.
QString clipboardNow()
{
    QProcess read;
    read.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    return read.waitForFinished(5000) ? QString::fromUtf8(read.readAllStandardOutput()) : QStringLiteral("(no answer)");
}

std::string seen(EditorScene& scene, InstalledPellix& pellix)
{
    const QString card = testing_e2e::windowId(kHandBackCard);
    return "document: " + scene.editor.text().toStdString() + "\nclipboard: " + clipboardNow().toStdString()
           + "\ncard: " + (card.isEmpty() ? QString() : testing_e2e::xdotool({QStringLiteral("getwindowname"), card})).toStdString()
           + "\n" + pellix.diagnostics();
}

// "Dear Sam," waited for the stopped editor, which has woken: it ends once,
// typed there (nothing handed back, the user's clipboard back) or, when the
// stop outlasted the wait for the editor, handed back (its chord pasted
// nothing).
void deliveredOnce(EditorScene& scene, InstalledPellix& pellix, int waitMs)
{
    const QString handedBack = QStringLiteral("^Mousepad didn’t (take your words|answer)");
    const QString typed = QStringLiteral("Hi. Dear Sam, ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.editor.text() == typed || windowNamed(handedBack); }, waitMs))
        << seen(scene, pellix);
    QTest::qWait(1500); // a late paste or edit would land now
    if (windowNamed(handedBack)) {
        EXPECT_EQ(scene.editor.text(), QStringLiteral("Hi. ")) << seen(scene, pellix);
        EXPECT_EQ(clipboardNow(), QStringLiteral("Dear Sam,")) << seen(scene, pellix);
        return;
    }
    EXPECT_EQ(scene.editor.text(), typed) << seen(scene, pellix);
    EXPECT_FALSE(windowNamed(kHandBackCard)) << "nothing to hand back";
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.qt.clipboard() == QStringLiteral("kept by the user"); }, kWait))
        << seen(scene, pellix);
}

// Starts dictating, says one take and ends it once it is transcribed.
void sayOneTake(EditorScene& scene, InstalledPellix& pellix)
{
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, scene.pulse)) << pellix.diagnostics();
    QProcess player;
    speak(scene, 1, player);
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 1; }, kWait)) << pellix.diagnostics();
    endTake(scene);
}

// Opens mousepad's About dialog and says one take there: its words are
// handed back on a "Couldn’t type here" card (its window in card).
void sayIntoAbout(EditorScene& scene, InstalledPellix& pellix, QString& card)
{
    ASSERT_TRUE(testing_e2e::openAbout(scene.editor.pid)) << testing_e2e::activeWindowName().toStdString();
    ASSERT_NO_FATAL_FAILURE(sayOneTake(scene, pellix));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(card = testing_e2e::windowId(QStringLiteral("^Couldn’t type here"))).isEmpty(); },
                                kWait))
        << pellix.diagnostics();
}

} // namespace

// The editor stops at the chord of the first take's line; a second take in
// another program types there at once. When the editor wakes it pastes its
// own line, not the second.
TEST(Delivery, ASecondTakeInAnotherWindowLeavesTheStoppedEditorItsLine)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    InstalledPellix pellix({QStringLiteral("Dear Sam,"), QStringLiteral("Hello Ann,")});
    std::optional<StopAtThePaste> atThePaste;
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(sayUntilTheEditorStopsAtThePaste(scene, pellix, atThePaste, player, 1));
    ASSERT_TRUE(played(player));
    endTake(scene);

    // The second take, in the Qt program's field.
    ASSERT_TRUE(testing_desktop::focus(scene.qt, "line", QStringLiteral("AXTextField")));
    ASSERT_TRUE(startTake(pellix, scene.pulse)) << pellix.diagnostics();
    speak(scene, 1, player);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.qt.get("line").text == QStringLiteral("Hello Ann, "); }, kWait))
        << scene.qt.get("line").text.toStdString() << "\n" << pellix.diagnostics();
    ASSERT_TRUE(played(player));
    endTake(scene);
    QTest::qWait(int(1000 * (Paste::kLandBound + 1)));

    scene.editor.resume();
    ASSERT_TRUE(scene.editor.activate());
    // The second line is never pasted there.
    deliveredOnce(scene, pellix, int(1000 * Paste::kOwedBound) + kWait);
    EXPECT_EQ(scene.qt.get("line").text, QStringLiteral("Hello Ann, "));
    EXPECT_TRUE(pellix.stalls().isEmpty()) << pellix.stalls().join('\n').toStdString();
}

// The editor stops at the first line's chord while the second line and
// "scratch that" are said: the second waits for it, goes in after the first,
// and is what "scratch that" takes back. The first stays.
TEST(Delivery, ScratchThatAfterALineThatWaitedTakesBackThatLine)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    InstalledPellix pellix({QStringLiteral("Dear Sam,"), QStringLiteral("and eggs"), QStringLiteral("Pellix scratch that")});
    std::optional<StopAtThePaste> atThePaste;
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(sayUntilTheEditorStopsAtThePaste(scene, pellix, atThePaste, player, 3));
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 3; }, kWait)) << pellix.diagnostics();
    QTest::qWait(300);
    scene.editor.resume();
    endTake(scene);

    // Handed back, "scratch that" takes the second line off the card.
    deliveredOnce(scene, pellix, kWait);
}

// The user copies something of their own while the stopped editor owes a
// line's paste: the line is handed back on a card that names it, in History,
// and what the user copied stays on the clipboard; it is never taken from
// them. (The editor, once it wakes, asks the program that owns the clipboard
// now: it pastes the user's copy, which nothing of ours can stop.) The card's
// Copy then pastes on the first press.
TEST(Delivery, ACopyWhileAPasteIsOwedHandsTheLineBackAndLeavesTheCopy)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    InstalledPellix pellix({QStringLiteral("Dear Sam,")});
    std::optional<StopAtThePaste> atThePaste;
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(sayUntilTheEditorStopsAtThePaste(scene, pellix, atThePaste, player, 1));
    ASSERT_TRUE(userCopies(QStringLiteral("copied by the user")));
    const QString card = QStringLiteral("^You copied something before Mousepad took your words");
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(card); }, kWait)) << pellix.diagnostics();
    QTest::qWait(500); // the card's fade
    testing_e2e::keepScreen(QStringLiteral("delivery-copied-over"));
    EXPECT_EQ(clipboardNow(), QStringLiteral("copied by the user"));
    ASSERT_TRUE(played(player));
    endTake(scene);

    scene.editor.resume();
    QTest::qWait(int(1000 * (Paste::kRestoreDelay + 1)));
    EXPECT_EQ(clipboardNow(), QStringLiteral("copied by the user")) << pellix.diagnostics();
    EXPECT_TRUE(pellix.history().contains(QStringLiteral("Dear Sam,"))) << pellix.history().join('|').toStdString();
    EXPECT_FALSE(scene.editor.text().contains(QStringLiteral("Dear Sam,")));

    // The card's Copy puts the words on the clipboard: one Ctrl+V pastes them.
    const QString before = scene.editor.text();
    testing_desktop::Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    ASSERT_TRUE(testing_e2e::click(pointer, pellix, testing_e2e::windowId(card), QStringLiteral("Copy")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardNow() == QStringLiteral("Dear Sam,"); }, kWait)) << seen(scene, pellix);
    ASSERT_TRUE(scene.editor.activate());
    ASSERT_TRUE(keys(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.editor.text() == before + QStringLiteral("Dear Sam,"); }, kWait))
        << "after one press: " << seen(scene, pellix);
}

// Dictating while a hand-back card is open: once the new line is typed, the
// card's words are back on the clipboard; pasting them closes the card, and
// then the user's own copy comes back.
TEST(Delivery, DictatingWhileAHandBackCardIsOpenKeepsTheUsersClipboard)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    InstalledPellix pellix({QStringLiteral("Handed back to you."), QStringLiteral("Dear Sam,")});
    QString shown;
    ASSERT_NO_FATAL_FAILURE(sayIntoAbout(scene, pellix, shown));
    const QString card = QStringLiteral("^Couldn’t type here");
    EXPECT_EQ(clipboardNow(), QStringLiteral("Handed back to you."));

    // The card stays open; the user dictates into the editor.
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(scene.editor.activate());
    ASSERT_TRUE(startTake(pellix, scene.pulse)) << pellix.diagnostics();
    QProcess player;
    speak(scene, 1, player);
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 2; }, kWait)) << pellix.diagnostics();
    endTake(scene);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardNow() == QStringLiteral("Handed back to you."); }, kWait))
        << seen(scene, pellix);
    EXPECT_TRUE(windowNamed(card));
    EXPECT_EQ(scene.editor.text(), QStringLiteral("Hi. Dear Sam, ")) << seen(scene, pellix);

    ASSERT_TRUE(keys(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowNamed(card); }, kWait)) << "the card goes once pasted";
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.qt.clipboard() == QStringLiteral("kept by the user"); }, kWait))
        << seen(scene, pellix);
    EXPECT_EQ(scene.editor.text(), QStringLiteral("Hi. Dear Sam, Handed back to you.")) << seen(scene, pellix);
}

namespace {

// The editor stops at the first line's chord, the second is said meanwhile,
// and the take ends; then the editor is killed, or stays stopped past the
// wait for it. Both lines come back on one card, without another take.
void editorNeverTakesIt(bool killed)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    InstalledPellix pellix({QStringLiteral("Dear Sam,"), QStringLiteral("and eggs")});
    std::optional<StopAtThePaste> atThePaste;
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(sayUntilTheEditorStopsAtThePaste(scene, pellix, atThePaste, player, 2));
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 2; }, kWait)) << pellix.diagnostics();
    endTake(scene);
    if (killed)
        scene.editor.kill();

    // The line that waited behind the chord goes back with the session's
    // end, which may name it last.
    const QString card = killed ? QStringLiteral("(^Mousepad closed before it took your words|^Couldn’t type here)")
                                : QStringLiteral("(^Mousepad didn’t take your words|^Mousepad didn’t answer)");
    const QString both = QStringLiteral("Dear Sam,\nand eggs");
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(kHandBackCard) && clipboardNow() == both; },
                                int(1000 * (Paste::kOwedBound + 5)) + kWait))
        << clipboardNow().toStdString() << "\n" << pellix.diagnostics();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(card); }, kWait))
        << testing_e2e::xdotool({QStringLiteral("search"), QStringLiteral("--name"), kHandBackCard,
                                 QStringLiteral("getwindowname")}).toStdString()
        << pellix.diagnostics();
    QTest::qWait(500); // the card's fade
    testing_e2e::keepScreen(killed ? QStringLiteral("delivery-killed") : QStringLiteral("delivery-stopped"));
    if (!killed) {
        // It wakes after all: its chord pastes nothing now.
        scene.editor.resume();
        ASSERT_TRUE(scene.editor.activate());
        EXPECT_EQ(scene.editor.text(), QStringLiteral("Hi. ")) << pellix.diagnostics();
        EXPECT_EQ(clipboardNow(), both);
    }
}

} // namespace

TEST(Delivery, LinesOwedByAnEditorThatIsKilledAreHandedBack)
{
    editorNeverTakesIt(true);
}

TEST(Delivery, LinesOwedByAnEditorThatStaysStoppedAreHandedBackWithoutAnotherTake)
{
    editorNeverTakesIt(false);
}

// The owner of the user's clipboard hands its text over but is too busy for
// its HTML: closing the card gives back the text, and a card says the rest
// could not be read back (a clipboard nothing of which could be read keeps
// the words instead: tests/desktop).
TEST(Delivery, ClosingACardOverAClipboardReadInPartGivesBackWhatWasRead)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    ASSERT_EQ(scene.qt.ask(QStringLiteral("copystalling")), QStringLiteral("ok"));
    testing_desktop::Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    InstalledPellix pellix({QStringLiteral("Handed back to you.")});
    QString card;
    ASSERT_NO_FATAL_FAILURE(sayIntoAbout(scene, pellix, card));
    EXPECT_EQ(clipboardNow(), QStringLiteral("Handed back to you."));
    ASSERT_TRUE(testing_e2e::click(pointer, pellix, card, QStringLiteral("Close")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowNamed(QStringLiteral("^Couldn’t type here")); }, kWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardNow() == QStringLiteral("stalling words"); }, kWait))
        << clipboardNow().toStdString() << "\n" << pellix.diagnostics();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(QStringLiteral("^Part of your copy couldn’t be read back")); }, kWait))
        << pellix.diagnostics();
}

namespace {

// Two lines said; the editor stopped at the first one's chord, the second
// has reached the engine.
void sayTwoLinesUntilTheEditorStops(EditorScene& scene, InstalledPellix& pellix,
                                    std::optional<StopAtThePaste>& atThePaste, QProcess& player)
{
    ASSERT_NO_FATAL_FAILURE(sayUntilTheEditorStopsAtThePaste(scene, pellix, atThePaste, player, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 2; }, kWait)) << pellix.diagnostics();
}

// Every target the clipboard offers now and its bytes, asked as any program
// would (those that name the selection itself left out).
std::map<QString, QByteArray> clipboardTargets()
{
    const auto ask = [](const QString& target) -> std::optional<QByteArray> {
        QProcess read;
        read.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                             QStringLiteral("-t"), target});
        if (!read.waitForFinished(5000) || read.exitCode() != 0)
            return std::nullopt;
        return read.readAllStandardOutput();
    };
    static const QStringList aboutTheSelection{QStringLiteral("TARGETS"), QStringLiteral("TIMESTAMP"),
                                               QStringLiteral("MULTIPLE"), QStringLiteral("SAVE_TARGETS")};
    std::map<QString, QByteArray> out;
    const auto targets = ask(QStringLiteral("TARGETS"));
    if (!targets)
        return out;
    for (const QString& target : QString::fromUtf8(*targets).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!aboutTheSelection.contains(target.trimmed()))
            out[target.trimmed()] = ask(target.trimmed()).value_or(QByteArrayLiteral("(no answer)"));
    return out;
}

// Each target of `had` is offered now with the same bytes.
bool stillHas(const std::map<QString, QByteArray>& had)
{
    const auto now = clipboardTargets();
    return std::all_of(had.begin(), had.end(), [&](const auto& target) {
        const auto it = now.find(target.first);
        return it != now.end() && it->second == target.second;
    });
}

std::string listed(const std::map<QString, QByteArray>& targets)
{
    std::string out;
    for (const auto& [target, bytes] : targets)
        out += target.toStdString() + ": \"" + bytes.toStdString() + "\"\n";
    return out;
}

// Stops and continues a program in turns, as a machine this busy would give
// it the processor: a moment now and then. Ends with it running.
class Sluggish {
public:
    Sluggish(qint64 pid, int runMs, int restMs)
        : turns_([=, this] {
              while (!done_) {
                  ::kill(pid_t(pid), SIGCONT);
                  std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
                  ::kill(pid_t(pid), SIGSTOP);
                  std::this_thread::sleep_for(std::chrono::milliseconds(restMs));
              }
              ::kill(pid_t(pid), SIGCONT);
          })
    {
    }
    ~Sluggish()
    {
        done_ = true;
        turns_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread turns_;
};

} // namespace

// The user's clipboard is a text-only copy held by xclip, as terminals and
// most programs copy. The editor stops at a line's chord for longer than a
// paste's restore waits for the text to be taken; once it wakes and takes
// the line, the user's clipboard comes back: every target it had, byte for
// byte, and never our words.
TEST(Delivery, AStopLongerThanTheFetchBoundGivesTheTextOnlyClipboardBackWhole)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    ASSERT_TRUE(userCopies(QStringLiteral("copied by the user")));
    const auto had = clipboardTargets();
    ASSERT_TRUE(had.count(QStringLiteral("UTF8_STRING"))) << listed(had);
    InstalledPellix pellix({QStringLiteral("Dear Sam,")});
    std::optional<StopAtThePaste> atThePaste;
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(sayUntilTheEditorStopsAtThePaste(scene, pellix, atThePaste, player, 1));
    QTest::qWait(4000); // how long the editor stays stopped: past the moment a paste gives the clipboard back
    scene.editor.resume();
    ASSERT_TRUE(played(player));
    endTake(scene);

    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.editor.text() == QStringLiteral("Hi. Dear Sam, "); }, kWait))
        << seen(scene, pellix);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stillHas(had); }, kWait))
        << "had:\n" << listed(had) << "now:\n" << listed(clipboardTargets()) << pellix.diagnostics();
    EXPECT_FALSE(windowNamed(kHandBackCard));
}

// The editor stays stopped at the first line's chord just past the wait for
// it, with the second line said meanwhile: the first goes on a card, and the
// second is sent as the editor wakes. The editor asks the clipboard for the
// ended chord too, again with another target when an answer is empty (GTK
// does): each line still ends once, the second in the document, the first
// on the card.
TEST(Delivery, AnEditorThatWakesJustPastTheWaitTypesNoLineTwice)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    const QStringList script{QStringLiteral("Dear Sam,"), QStringLiteral("and eggs")};
    InstalledPellix pellix(script);
    std::optional<StopAtThePaste> atThePaste;
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(sayTwoLinesUntilTheEditorStops(scene, pellix, atThePaste, player));
    const QString ended = QStringLiteral("^Mousepad didn’t take your words");
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowNamed(ended); }, int(1000 * Paste::kOwedBound) + kWait))
        << pellix.diagnostics();
    scene.editor.resume();
    ASSERT_TRUE(played(player));
    endTake(scene);

    // Handed back, the second line joins the first on the card; alone on
    // the clipboard it is only on its way to the editor.
    const auto handedBack = [&] { return windowNamed(kHandBackCard) ? clipboardNow() : QString(); };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString back = handedBack();
            return scene.editor.text().contains(script[1]) || (back.contains(script[0]) && back.contains(script[1]));
        },
        kWait))
        << seen(scene, pellix);
    QTest::qWait(1500); // a late (doubled) paste would land now
    QString document, back;
    // The card's words come back to the clipboard once the paste had its pause.
    QTest::qWaitFor(
        [&] {
            document = scene.editor.text();
            back = handedBack();
            return std::all_of(script.begin(), script.end(),
                               [&](const QString& line) { return document.count(line) + back.count(line) == 1; });
        },
        kWait);
    for (const QString& line : script)
        EXPECT_EQ(document.count(line) + back.count(line), 1)
            << line.toStdString() << "\ndocument: " << document.toStdString() << "\nhanded back: " << back.toStdString()
            << "\n" << pellix.diagnostics();
    EXPECT_FALSE(document.contains(script[0])) << "its chord ended: it pastes nothing";
}

// The user copies something while the stopped editor owes the first line,
// the second waiting behind it: the first is named on a card, and so is the
// second as it joins; nothing of ours is put over the copy, during the take
// or after it. The card's Copy puts both lines on the clipboard.
TEST(Delivery, OnceTheUserCopiedTheCardNamesEveryLineAndLeavesTheCopy)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    InstalledPellix pellix({QStringLiteral("Dear Sam,"), QStringLiteral("and eggs")});
    std::optional<StopAtThePaste> atThePaste;
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(sayTwoLinesUntilTheEditorStops(scene, pellix, atThePaste, player));
    ASSERT_TRUE(userCopies(QStringLiteral("copied by the user")));
    const auto had = clipboardTargets();

    // The second line has come back and joined the card.
    const QString card = QStringLiteral("^More words weren’t typed");
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(card); }, kWait))
        << testing_e2e::xdotool({QStringLiteral("search"), QStringLiteral("--name"), kHandBackCard,
                                 QStringLiteral("getwindowname")}).toStdString()
        << pellix.diagnostics();
    EXPECT_EQ(clipboardTargets(), had) << "now:\n" << listed(clipboardTargets()) << pellix.diagnostics();
    ASSERT_TRUE(played(player));
    endTake(scene);
    QTest::qWait(int(1000 * Paste::kRestoreDelay)); // anything the end of the take would put there
    EXPECT_EQ(clipboardTargets(), had) << "now:\n" << listed(clipboardTargets()) << pellix.diagnostics();
    EXPECT_TRUE(pellix.history().contains(QStringLiteral("and eggs"))) << pellix.history().join('|').toStdString();

    testing_desktop::Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    const QString window = testing_e2e::windowId(card);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(testing_e2e::click(pointer, pellix, window, QStringLiteral("Copy")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardNow() == QStringLiteral("Dear Sam,\nand eggs"); }, kWait))
        << clipboardNow().toStdString() << "\n" << pellix.diagnostics();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowNamed(card); }, kWait)) << "the card has served";
}

// The editor wakes within the wait for it, as the second line reads its
// field, but it is slow to fetch the text of the chord it had queued (a
// machine this busy gives it the processor for a moment now and then):
// it answers about its field at once, and takes the first line seconds
// later. It has as long as the chord's own wait: both lines are typed, in
// order, and nothing is handed back.
TEST(Delivery, AnEditorSlowToFetchAfterItWakesGetsItsLine)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    InstalledPellix pellix({QStringLiteral("Dear Sam,"), QStringLiteral("and eggs")});
    std::optional<StopAtThePaste> atThePaste;
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(sayTwoLinesUntilTheEditorStops(scene, pellix, atThePaste, player));
    {
        Sluggish busy(scene.editor.pid, 20, 300);
        QTest::qWait(int(1000 * (Paste::kOwedBound / 2)));
    }
    ASSERT_TRUE(played(player));
    endTake(scene);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.editor.text() == QStringLiteral("Hi. Dear Sam, and eggs "); },
                                kWait))
        << seen(scene, pellix);
    EXPECT_FALSE(windowNamed(kHandBackCard)) << seen(scene, pellix);
}

namespace {

// A program stopped here goes on once the test ends, however it ends.
struct Wake {
    qint64 pid;
    ~Wake() { ::kill(pid_t(pid), SIGCONT); }
};

// The user goes to mousepad and says a take there, started and ended as
// another program does over the session bus: the engine's third line.
// Before the take ends, the user may already have moved on (`meanwhile`).
void takeInTheEditor(EditorScene& scene, InstalledPellix& pellix, QProcess& player,
                     const std::function<void()>& meanwhile = {})
{
    ASSERT_TRUE(scene.editor.activate());
    ASSERT_TRUE(toggleTake());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.pulse.recording(); }, kWait)) << pellix.diagnostics();
    speak(scene, 1, player);
    ASSERT_TRUE(played(player));
    if (meanwhile)
        meanwhile();
    ASSERT_TRUE(toggleTake());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 3; }, kWait)) << pellix.diagnostics();
}

// A session types into the Qt program, which stops at the paste of the
// first line while the second waits behind it; the session stops and the
// user says a take in mousepad at once. The take waits for what the session
// still types (up to the wait for the stopped program). Its words belong to
// mousepad: they land there, or, once the user went back to the Qt window
// meanwhile (which wakes and takes the session's lines), they are handed
// back; the Qt program never gets them.
void takeAsTheSessionStops(bool userGoesBack)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(2));
    InstalledPellix pellix({QStringLiteral("Dear Sam,"), QStringLiteral("and eggs"), QStringLiteral("Hello Ann,")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(testing_desktop::focus(scene.qt, "line", QStringLiteral("AXTextField")));
    const QString qtWindow = testing_e2e::xdotool({QStringLiteral("getactivewindow")});
    ASSERT_TRUE(startDictating(pellix, scene.pulse)) << pellix.diagnostics();
    const Wake wake{scene.qt.pid};
    StopAtThePaste atThePaste(scene.qt.pid);
    ASSERT_TRUE(atThePaste.ready());
    QProcess player;
    speak(scene, 2, player);
    ASSERT_TRUE(QTest::qWaitFor([&] { return atThePaste.stopped(); }, kWait)) << pellix.diagnostics();
    ASSERT_TRUE(played(player));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 2; }, kWait)) << pellix.diagnostics();
    endTake(scene);

    // The user goes back as the take ends, so that its words are never
    // typed while mousepad is still in front, however busy the machine.
    const auto goBack = [&] {
        ASSERT_FALSE(qtWindow.isEmpty());
        testing_e2e::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), qtWindow});
        ::kill(pid_t(scene.qt.pid), SIGCONT); // it takes its own lines now
    };
    ASSERT_NO_FATAL_FAILURE(takeInTheEditor(scene, pellix, player, userGoesBack ? goBack : std::function<void()>{}));
    const QString line = QStringLiteral("Hello Ann,");
    if (userGoesBack) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardNow().contains(line); }, int(1000 * Paste::kOwedBound) + kWait))
            << seen(scene, pellix);
        ASSERT_TRUE(scene.editor.activate());
    } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return scene.editor.text() == QStringLiteral("Hi. Hello Ann, "); },
                                    int(1000 * Paste::kOwedBound) + kWait))
            << seen(scene, pellix);
    }
    ::kill(pid_t(scene.qt.pid), SIGCONT);
    QTest::qWait(1500); // a late paste would land now
    EXPECT_EQ(scene.editor.text(), userGoesBack ? QStringLiteral("Hi. ") : QStringLiteral("Hi. Hello Ann, "))
        << seen(scene, pellix);
    EXPECT_FALSE(scene.qt.get("line").text.contains(line)) << scene.qt.get("line").text.toStdString();
    EXPECT_TRUE(pellix.history().contains(line)) << pellix.history().join('|').toStdString();
}

// The session holds mousepad; the user says a line in the Qt program, which
// waits for mousepad, and stops the session there. The end of the session
// brings mousepad forward to type that line, and in that moment the user,
// in the Qt window all along, says a take. Mousepad is in front only because
// Pellix put it there: the take's words belong to the Qt window, typed there
// once the end has gone back to it (or handed back), never into mousepad,
// whether mousepad takes its line at once or stops at its chord, keeps the
// end waiting and wakes after it.
void takeWhileTheSessionsEndHoldsTheEditor(bool editorStops)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    InstalledPellix pellix({QStringLiteral("Dear Sam,"), QStringLiteral("and eggs"), QStringLiteral("Hello Ann,")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, scene.pulse)) << pellix.diagnostics();
    QProcess player;
    speak(scene, 1, player);
    ASSERT_TRUE(played(player));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.editor.text() == QStringLiteral("Hi. Dear Sam, "); }, kWait))
        << seen(scene, pellix);
    ASSERT_TRUE(testing_desktop::focus(scene.qt, "line", QStringLiteral("AXTextField")));
    scene.qt.set("line", QString());
    speak(scene, 1, player);
    ASSERT_TRUE(played(player));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 2; }, kWait)) << pellix.diagnostics();
    const Wake wake{scene.editor.pid};
    std::optional<StopAtThePaste> atThePaste;
    if (editorStops) {
        atThePaste.emplace(scene.editor.pid);
        ASSERT_TRUE(atThePaste->ready());
    }
    endTake(scene);

    const auto editorInFront = [&] {
        return testing_e2e::xdotool({QStringLiteral("getactivewindow")}) == scene.editor.window();
    };
    ASSERT_TRUE(QTest::qWaitFor(editorInFront, kWait)) << "the end brings mousepad forward\n" << pellix.diagnostics();
    ASSERT_TRUE(toggleTake());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.pulse.recording(); }, kWait)) << pellix.diagnostics();
    speak(scene, 1, player);
    ASSERT_TRUE(played(player));
    ASSERT_TRUE(toggleTake());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 3; }, kWait)) << pellix.diagnostics();
    if (editorStops) {
        ASSERT_TRUE(atThePaste->stopped()) << "mousepad stopped at the chord of \"and eggs\"";
        // It wakes within its chord's wait, once the end has given up
        // waiting for it and gone back to the Qt window (or would have).
        QTest::qWaitFor([&] { return !editorInFront(); }, 3000);
        scene.editor.resume();
    }

    const QString line = QStringLiteral("Hello Ann,");
    const auto inTheQtWindow = [&] { return scene.qt.get("line").text.contains(line); };
    const auto seenHere = [&] { return "Qt field: " + scene.qt.get("line").text.toStdString() + "\n" + seen(scene, pellix); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return inTheQtWindow() || clipboardNow().contains(line); },
                                int(1000 * (Router::kRunnerBound + Paste::kOwedBound)) + kWait))
        << seenHere();
    scene.editor.resume();
    QTest::qWait(1500); // a late paste into mousepad would land now
    EXPECT_FALSE(scene.editor.text().contains(line)) << seenHere();
    EXPECT_TRUE(inTheQtWindow() || clipboardNow().contains(line) || windowNamed(kHandBackCard)) << seenHere();
    if (!editorStops)
        EXPECT_EQ(scene.editor.text(), QStringLiteral("Hi. Dear Sam, and eggs ")) << seenHere();
    EXPECT_TRUE(pellix.history().contains(line)) << pellix.history().join('|').toStdString();
}

} // namespace

TEST(Delivery, ATakeSaidAsTheSessionStopsLandsInTheWindowItWasSaidIn)
{
    takeAsTheSessionStops(false);
}

TEST(Delivery, ATakeSaidAsTheSessionStopsIsNeverTypedInTheWindowTheUserWentTo)
{
    takeAsTheSessionStops(true);
}

TEST(Delivery, ATakeSaidAsTheSessionStopsBelongsToTheWindowTheUserWasInNotTheOneBroughtForward)
{
    takeWhileTheSessionsEndHoldsTheEditor(false);
}

TEST(Delivery, ATakeSaidAsTheSessionStopsBelongsToTheWindowTheUserWasInWhileTheBroughtOneHangs)
{
    takeWhileTheSessionsEndHoldsTheEditor(true);
}

// ---- A paste that ended unused, a program that wakes, the compact card ----

// A window that takes our paste chord and never asks for its words (here a
// field that does nothing with Ctrl+V until told otherwise) leaves the card
// saying "press Ctrl+V": the user's press pastes the card's words on the
// first try; once the card is closed, the user's own copy pastes on the
// first press too. What the clipboard holds is asked by another program
// (xclip), so the field's program asks nothing before the press.
TEST(Delivery, TheCardsCtrlVPastesOnTheFirstPress)
{
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "the card closed" : "the card open");
        EditorScene scene;
        ASSERT_TRUE(scene.ready(1));
        ASSERT_TRUE(testing_desktop::focus(scene.qt, "line", QStringLiteral("AXTextField")));
        scene.qt.set("line", QString());
        ASSERT_EQ(scene.qt.ask(QStringLiteral("droppaste on")), QStringLiteral("ok"));
        InstalledPellix pellix({QStringLiteral("Dear Sam,")});
        ASSERT_NO_FATAL_FAILURE(sayOneTake(scene, pellix));
        const QString card = QStringLiteral("didn’t take your words\\. They’re copied, press Ctrl\\+V");
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowNamed(card); }, int(1000 * Paste::kOwedBound) + kWait))
            << pellix.diagnostics();
        EXPECT_EQ(clipboardNow(), QStringLiteral("Dear Sam,"));
        ASSERT_EQ(scene.qt.ask(QStringLiteral("droppaste off")), QStringLiteral("ok"));
        QString expected = QStringLiteral("Dear Sam,");
        if (closed) {
            testing_desktop::Pointer pointer;
            ASSERT_TRUE(pointer.ready());
            ASSERT_TRUE(testing_e2e::click(pointer, pellix, testing_e2e::windowId(card), QStringLiteral("Close")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardNow() == QStringLiteral("kept by the user"); }, kWait))
                << clipboardNow().toStdString() << "\n" << pellix.diagnostics();
            ASSERT_TRUE(testing_desktop::focus(scene.qt, "line", QStringLiteral("AXTextField")));
            expected = QStringLiteral("kept by the user");
        }
        ASSERT_EQ(scene.qt.get("line").text, QString());
        (void)scene.qt.ask(QStringLiteral("keys")); // the presses so far
        ASSERT_TRUE(keys(QStringLiteral("ctrl+v")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return scene.qt.get("line").text == expected; }, kWait))
            << "after one press: \"" << scene.qt.get("line").text.toStdString() << "\"\nthe program got: "
            << scene.qt.ask(QStringLiteral("keys")).toStdString() << "\nin front: "
            << testing_e2e::xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}).toStdString()
            << "\nclipboard: " << clipboardNow().toStdString() << "\n" << pellix.diagnostics();
    }
}

// The Qt program (its line, a QLineEdit, and its area, a QTextEdit) stops at
// the chord of the take's line past the wait for it: the card says "press
// Ctrl+V". Woken, the program gets to our chord and pastes nothing for it;
// the user's first Ctrl+V then pastes the card's words. Said with "scratch
// that" after it instead, the line is taken back, and the user's first Ctrl+V
// pastes their own copy.
TEST(Delivery, AQtFieldStoppedAtThePastePastesOnTheUsersFirstCtrlV)
{
    for (const auto& [field, role] : {std::pair{"line", "AXTextField"}, std::pair{"area", "AXTextArea"}})
        for (const bool scratched : {false, true}) {
            SCOPED_TRACE(std::string(field) + (scratched ? ", scratch that" : ", the card"));
            EditorScene scene;
            ASSERT_TRUE(scene.ready(scratched ? 2 : 1));
            ASSERT_TRUE(testing_desktop::focus(scene.qt, field, QString::fromLatin1(role)));
            scene.qt.set(field, QString());
            (void)scene.qt.ask(QStringLiteral("keys")); // the presses so far
            InstalledPellix pellix(scratched ? QStringList{QStringLiteral("Dear Sam,"), QStringLiteral("Pellix, scratch that.")}
                                             : QStringList{QStringLiteral("Dear Sam,")});
            ASSERT_TRUE(pellix.ready());
            const Wake wake{scene.qt.pid};
            StopAtThePaste atThePaste(scene.qt.pid);
            ASSERT_TRUE(atThePaste.ready());
            ASSERT_TRUE(startDictating(pellix, scene.pulse)) << pellix.diagnostics();
            QProcess player;
            speak(scene, scratched ? 2 : 1, player);
            ASSERT_TRUE(QTest::qWaitFor([&] { return atThePaste.stopped(); }, kWait)) << pellix.diagnostics();
            ASSERT_TRUE(played(player));
            ASSERT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == (scratched ? 2u : 1u); }, kWait))
                << pellix.diagnostics();
            endTake(scene);
            QString expected = QStringLiteral("kept by the user");
            if (scratched) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardNow() == expected; }, kWait)) << seen(scene, pellix);
            } else {
                const QString card = QStringLiteral("press Ctrl\\+V");
                ASSERT_TRUE(QTest::qWaitFor([&] { return windowNamed(card); }, int(1000 * Paste::kOwedBound) + kWait))
                    << seen(scene, pellix);
                expected = QStringLiteral("Dear Sam,");
                ASSERT_EQ(clipboardNow(), expected);
            }
            ::kill(pid_t(scene.qt.pid), SIGCONT);
            // It gets to our chord (and has done with it once it says so).
            ASSERT_TRUE(QTest::qWaitFor([&] { return scene.qt.ask(QStringLiteral("keys")).contains(QStringLiteral("118%3A")); },
                                        kWait));
            EXPECT_EQ(scene.qt.get(field).text, QString()) << "our chord that ended pastes nothing";
            ASSERT_TRUE(testing_desktop::focus(scene.qt, field, QString::fromLatin1(role)));
            ASSERT_TRUE(keys(QStringLiteral("ctrl+v")));
            EXPECT_TRUE(QTest::qWaitFor([&] { return scene.qt.get(field).text == expected; }, kWait))
                << "after one press: \"" << scene.qt.get(field).text.toStdString() << "\"\n" << seen(scene, pellix);
        }
}

// Mousepad stops at the first line's chord while the second is said (its
// field read then goes unanswered), and wakes five seconds later: it
// answers again, so the second line is typed after the first, and nothing
// is handed back.
TEST(Delivery, AnEditorWokenAfterFiveSecondsGetsItsNextLineTyped)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(2));
    InstalledPellix pellix({QStringLiteral("Dear Sam,"), QStringLiteral("and eggs")});
    std::optional<StopAtThePaste> atThePaste;
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(sayUntilTheEditorStopsAtThePaste(scene, pellix, atThePaste, player, 2));
    QElapsedTimer stopped;
    stopped.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pellix.engineRuns().size() == 2; }, kWait)) << pellix.diagnostics();
    QTest::qWait(int(std::max<qint64>(0, 5000 - stopped.elapsed())));
    scene.editor.resume();
    ASSERT_TRUE(played(player));
    endTake(scene);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.editor.text() == QStringLiteral("Hi. Dear Sam, and eggs "); }, kWait))
        << seen(scene, pellix);
    QTest::qWait(1500); // a card would be up by now
    EXPECT_FALSE(windowNamed(kHandBackCard)) << seen(scene, pellix);
    EXPECT_EQ(scene.editor.text(), QStringLiteral("Hi. Dear Sam, and eggs "));
}

// The program the user copied from hands its words over at once but takes
// 1.5 s over its picture: after the line is typed, the clipboard holds every
// other format it handed over, and a card says the picture could not be read
// back.
TEST(Delivery, AClipboardOwnerTooSlowWithItsPictureGetsEveryOtherFormatBack)
{
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    testing_desktop::SelectionOwner user({{"image/png", "image/png", QByteArray("\x89PNG\r\n\x1a\n", 8), false, 1500},
                                          {"UTF8_STRING", "UTF8_STRING", QByteArray("slow picture")},
                                          {"text/html", "text/html", QByteArray("<b>slow</b> picture")}});
    ASSERT_TRUE(user.owns());
    InstalledPellix pellix({QStringLiteral("Dear Sam,")});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(startDictating(pellix, scene.pulse)) << pellix.diagnostics();
    QProcess player;
    speak(scene, 1, player);
    ASSERT_TRUE(played(player));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.editor.text() == QStringLiteral("Hi. Dear Sam, "); }, kWait))
        << seen(scene, pellix);
    endTake(scene);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardNow() == QStringLiteral("slow picture"); }, kWait))
        << seen(scene, pellix);
    QProcess targets;
    targets.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                           QStringLiteral("-t"), QStringLiteral("TARGETS")});
    ASSERT_TRUE(targets.waitForFinished(5000));
    const QStringList offered = QString::fromUtf8(targets.readAllStandardOutput()).split(QLatin1Char('\n'));
    EXPECT_TRUE(offered.contains(QStringLiteral("text/html"))) << offered.join(' ').toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("image/png"))) << offered.join(' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(QStringLiteral("^Part of your copy couldn’t be read back")); }, kWait))
        << seen(scene, pellix);
}

// Words said while mousepad's About dialog has the focus are handed back;
// on a small laptop's screen (1024x600 at twice the scale, its own test run)
// the card rests compact beside the dialog, and says all the user must do:
// the whole instruction, whole on the screen, the focus left in the dialog.
// The quoted words are cut to a line instead (the screen kept for review
// shows it).
TEST(DeliverySmallScreen, TheCompactCardBesideAnAboutDialogShowsItsWholeInstruction)
{
    if (testing_e2e::xdotool({QStringLiteral("getdisplaygeometry")}) != QStringLiteral("1024 600"))
        GTEST_SKIP() << "for a 1024x600 screen";
    EditorScene scene;
    ASSERT_TRUE(scene.ready(1));
    const QString words = QStringLiteral("Thanks for the notes from Tuesday, I will send the revised budget to the whole "
                                         "team before Friday and the rest after the weekend.");
    InstalledPellix pellix({words});
    QString card;
    ASSERT_NO_FATAL_FAILURE(sayIntoAbout(scene, pellix, card));
    QTest::qWait(500); // the card's fade
    testing_e2e::keepScreen(QStringLiteral("delivery-card-beside-about"));
    EXPECT_EQ(testing_e2e::xdotool({QStringLiteral("getwindowname"), card}),
              QStringLiteral("Couldn’t type here. It’s copied, press Ctrl+V."));
    const QStringList geometry =
        testing_e2e::xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), card}).split(QLatin1Char('\n'));
    const auto value = [&](const char* key) {
        for (const QString& line : geometry)
            if (line.startsWith(QLatin1String(key) + QLatin1Char('=')))
                return line.section(QLatin1Char('='), 1).toInt();
        return -1;
    };
    const QRect frame(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    EXPECT_TRUE(QRect(0, 0, 1024, 600).contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_TRUE(testing_e2e::activeWindowName().startsWith(QStringLiteral("About")));
}
