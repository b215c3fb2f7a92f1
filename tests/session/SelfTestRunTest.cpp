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
