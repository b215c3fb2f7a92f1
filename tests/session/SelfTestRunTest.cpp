// The self-test's own editor: started for a run and closed again.
#include "session/AppHarness.h"
#include "session/SelfTest.h"

#include "../foundation/LocalHttpServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using session_tests::AppHarness;

namespace {

bool alive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

// An editor slow to quit never holds the main thread: it is asked to quit
// and left to go, and killed two seconds later if it has not.
TEST(SelfTestRun, AnEditorSlowToQuitIsNeverWaitedFor)
{
    AppHarness h;
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const QString editor = dir.filePath(QStringLiteral("editor"));
    testing_support::writeFile(editor, "#!/bin/sh\ntrap '' TERM\necho $$ > '" + pidFile.toUtf8()
                                           + "'\necho ready\nexec sleep 60\n");
    QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    h.app->runSelfTest();
    h.app->selfTest->editorProgram = editor;
    h.app->selfTest->run();
    h.advance(0.5); // the editor starts
    ASSERT_TRUE(testing_support::waitUntil([&] { return !testing_support::readFile(pidFile).trimmed().isEmpty(); }));
    const qint64 pid = testing_support::readFile(pidFile).trimmed().toLongLong();
    ASSERT_TRUE(alive(pid));

    h.app->selfTest.reset(); // closes the editor
    EXPECT_TRUE(alive(pid)) << "asked to quit, not waited for";
    h.advance(2.1);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !alive(pid); })) << "killed after two seconds";
}

// Without its editor the run stops at once, says why, and shows its result:
// the window it hid for the editor comes back.
TEST(SelfTestRun, AMissingEditorIsNamedAndTheResultShown)
{
    AppHarness h;
    QTemporaryDir dir;
    h.app->runSelfTest();
    SelfTest& test = *h.app->selfTest;
    test.editorProgram = dir.filePath(QStringLiteral("pellix-test-editor"));
    test.run();
    EXPECT_FALSE(test.window()->isVisible()) << "out of the way while the editor would hold the focus";
    h.advance(0.5);
    ASSERT_TRUE(testing_support::waitUntil([&] {
        h.advance(0.2);
        return !test.running();
    }));
    EXPECT_TRUE(test.window()->isVisible());
    EXPECT_EQ(test.failed(), 1);
    EXPECT_TRUE(test.report().contains(QStringLiteral("could not be started"))) << test.report().toStdString();
    EXPECT_FALSE(test.report().contains(QStringLiteral("The app in front is")));
}

namespace {

// A run against a stand-in editor that is in front with the harness's field
// focused; the stand-in only says it is ready and waits to be closed.
struct EditorRun {
    explicit EditorRun(AppHarness& h) : h(h)
    {
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        const QString editor = dir.filePath(QStringLiteral("editor"));
        testing_support::writeFile(editor, "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\necho ready\nexec sleep 60\n");
        QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        h.app->runSelfTest();
        test = h.app->selfTest.get();
        test->editorProgram = editor;
        test->run();
        h.advance(0.5); // the editor starts
        EXPECT_TRUE(testing_support::waitUntil([&] { return !testing_support::readFile(pidFile).trimmed().isEmpty(); }));
        const qint64 pid = testing_support::readFile(pidFile).trimmed().toLongLong();
        h.desk.workspace.apps << platform::RunningApp{pid, QStringLiteral("Test Editor"),
                                                      QStringLiteral("pellix-test-editor"), 2};
        h.desk.workspace.front = pid;
        h.field->pidValue = pid;
        h.field->value = QString();
    }

    // Runs to the end; every paste reaches the field `late` seconds after it
    // was sent (never when negative), and the editor answers no question of
    // the accessibility bus for its first `silent` seconds. False when the
    // run did not end.
    bool finish(double late, double silent = 0)
    {
        std::size_t chords = 0;
        double heldFor = 0;
        for (double t = 0; t < 600; t += 0.1) {
            // Lets the editor's "ready" in.
            QCoreApplication::processEvents();
            if (!test->running())
                return true;
            const std::size_t now = h.desk.keys.presses.size();
            if (now != chords) {
                chords = now;
                heldFor = 0;
            }
            h.pastesHeld = late < 0 || heldFor < late;
            h.desk.accessibility.answering = t >= silent;
            heldFor += 0.1;
            h.advance(0.1);
        }
        return false;
    }

    AppHarness& h;
    QTemporaryDir dir;
    SelfTest* test = nullptr;
};

} // namespace

// On a busy computer the editor takes the typed words well after they were
// sent: every check waits for what it looks for, and none fails for words
// that came late, the text it must never delete included.
TEST(SelfTestRun, WordsThatArriveLateAreWaitedForNotReportedMissing)
{
    AppHarness h;
    EditorRun run(h);
    ASSERT_TRUE(run.finish(2.0));
    EXPECT_EQ(run.test->failed(), 0) << run.test->report().toStdString();
    EXPECT_EQ(run.test->passed(), 10) << run.test->report().toStdString();
    EXPECT_TRUE(run.test->report().endsWith(QStringLiteral("PASS  Refuses to delete text it didn’t type")));
}

// Words that never arrive are reported missing, once a generous bound has
// passed, and the run still ends.
TEST(SelfTestRun, WordsThatNeverArriveAreReportedAfterTheBound)
{
    AppHarness h;
    EditorRun run(h);
    ASSERT_TRUE(run.finish(-1));
    EXPECT_TRUE(run.test->report().contains(QStringLiteral("FAIL  Types into another app — Nothing arrived in Test Editor")))
        << run.test->report().toStdString();
    EXPECT_FALSE(run.test->report().contains(QStringLiteral("PASS  Types into another app")));
    // Without the words to keep the refusal is unproven: said so, never
    // passed, and the commands are not blamed for it.
    EXPECT_TRUE(run.test->report().contains(
        QStringLiteral("FAIL  Refuses to delete text it didn’t type — Nothing arrived in Test Editor to test it with")))
        << run.test->report().toStdString();
    EXPECT_FALSE(run.test->report().contains(QStringLiteral("must never fail")));
}

// A busy editor may not say what its field is when the words are typed:
// nothing is typed then, and the words are typed once it answers, once.
TEST(SelfTestRun, AnEditorTooBusyToAnswerIsTypedIntoOnceItAnswers)
{
    AppHarness h;
    EditorRun run(h);
    ASSERT_TRUE(run.finish(0.5, 3.0));
    EXPECT_EQ(run.test->failed(), 0) << run.test->report().toStdString();
    EXPECT_EQ(run.test->passed(), 10) << run.test->report().toStdString();
}

