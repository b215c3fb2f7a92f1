#include "actions/AppControl.h"

#include "platform/FakeAppWindows.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeScheduler.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Outcome = AppControl::Outcome;
using VoiceActions::AppVerb;
using testing_support::writeFile;

namespace {

constexpr qint64 kOwnPid = 4000;
constexpr qint64 kEditorPid = 100;
constexpr qint64 kTermPid = 200;

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    const char* kinds[] = {"nothing", "done", "quiet"};
    return os << kinds[static_cast<int>(o.kind)] << " \"" << o.text.toStdString() << "\"";
}

} // namespace

// An installed editor (running, two windows), an installed terminal (running,
// one window without a polite close), an installed viewer (not running), and
// this program's own window.
class AppControlTest : public ::testing::Test {
protected:
    AppControlTest()
    {
        AppCatalog::resetForTesting();
        saved = qgetenv("XDG_DATA_HOME");
        savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/none").toUtf8());
        for (const char* entry : {"org.lab.Editor:Text Editor", "org.lab.Term:Terminal", "org.lab.Viewer:Viewer"}) {
            const QStringList parts = QString::fromLatin1(entry).split(':');
            writeFile(dir.path() + "/applications/" + parts[0] + ".desktop",
                      "[Desktop Entry]\nType=Application\nExec=x\nName=" + parts[1].toUtf8() + "\n");
        }
        workspace.apps = {{kOwnPid, "Pellix", "pellix", 40}, {kEditorPid, "Text Editor", "org.lab.Editor", 11},
                          {kTermPid, "", "org.lab.Term", 21}};
        workspace.front = kEditorPid;
        windows.windows = {{kOwnPid, {40}}, {kEditorPid, {11, 12}}, {kTermPid, {21}}};
        windows.noCloseButton = {21};
        control.onLate = [this](const Outcome& o) { late << o; };
    }
    ~AppControlTest() override
    {
        qputenv("XDG_DATA_HOME", saved);
        qputenv("XDG_DATA_DIRS", savedDirs);
        AppCatalog::resetForTesting();
    }

    QTemporaryDir dir;
    QByteArray saved, savedDirs;
    platform::FakeScheduler clock;
    platform::FakeWorkspace workspace;
    platform::FakeAppWindows windows;
    platform::FakeLauncher launcher;
    AppControl control{workspace, windows, launcher, kOwnPid};
    QList<Outcome> late;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

TEST_F(AppControlTest, NamedAppsAreFoundIgnoringCaseAndReportedAsSpoken)
{
    EXPECT_EQ(control.app(AppVerb::open, "text EDITOR"), Outcome::done("Opening text EDITOR"));
    EXPECT_EQ(workspace.activations, QList<qint64>{kEditorPid}); // running: brought forward, not started again
    EXPECT_TRUE(launcher.launched.isEmpty());

    EXPECT_EQ(control.app(AppVerb::open, "viewer"), Outcome::done("Opening viewer"));
    EXPECT_EQ(launcher.launched, QStringList{dir.path() + "/applications/org.lab.Viewer.desktop"});

    EXPECT_EQ(control.app(AppVerb::hide, "Text Editor"), Outcome::done("Text Editor hidden"));
    EXPECT_EQ(windows.minimized, (QList<quint64>{11, 12}));
    EXPECT_EQ(control.app(AppVerb::quit, "text editor"), Outcome::done("Quitting text editor"));
    EXPECT_EQ(windows.closeRequests, (QList<quint64>{11, 12}));

    const struct {
        AppVerb verb;
        const char* name;
        Outcome expected;
    } misses[] = {
        {AppVerb::hide, "Viewer", Outcome::quiet("Viewer isn’t open")},
        {AppVerb::quit, "viewer", Outcome::quiet("viewer isn’t open")},
        {AppVerb::open, "Photoshop", Outcome::quiet("Can’t find Photoshop on this computer")},
        {AppVerb::hide, "Photoshop", Outcome::quiet("Can’t find Photoshop on this computer")},
        {AppVerb::quit, "Photoshop", Outcome::quiet("Can’t find Photoshop on this computer")},
        // Its only window takes no polite close: it is never killed instead.
        {AppVerb::quit, "Terminal", Outcome::quiet("Couldn’t quit Terminal")},
    };
    for (const auto& m : misses)
        EXPECT_EQ(control.app(m.verb, m.name), m.expected) << m.name;
    clock.runPending();
    EXPECT_TRUE(late.isEmpty());
}

TEST_F(AppControlTest, FrontWindowVerbsIgnoreTheNameAndQuitSparesThisProgram)
{
    EXPECT_EQ(control.app(AppVerb::minimize, "Viewer"), Outcome::done("Minimised"));
    EXPECT_EQ(control.app(AppVerb::closeWindow, "Viewer"), Outcome::done("Closed"));
    EXPECT_EQ(windows.minimized, QList<quint64>{11});
    EXPECT_EQ(windows.closeRequests, QList<quint64>{11});
    EXPECT_EQ(control.app(AppVerb::quit, ""), Outcome::done("Quitting Text Editor"));
    EXPECT_EQ(windows.closeRequests, (QList<quint64>{11, 11, 12}));

    workspace.front = kTermPid; // no name, no polite close
    EXPECT_EQ(control.app(AppVerb::closeWindow, ""), Outcome::quiet("No window to close"));
    EXPECT_EQ(control.app(AppVerb::quit, ""), Outcome::quiet("Couldn’t quit the app"));

    workspace.front = kOwnPid;
    EXPECT_EQ(control.app(AppVerb::quit, ""), Outcome::quiet("No app in front to quit"));
    EXPECT_EQ(windows.closeRequests, (QList<quint64>{11, 11, 12}));

    windows.windowManager = false;
    EXPECT_EQ(control.app(AppVerb::minimize, ""), Outcome::quiet("Couldn’t minimise that window"));
    EXPECT_EQ(control.app(AppVerb::hide, "Text Editor"), Outcome::quiet("Couldn’t hide Text Editor"));

    windows.windows.remove(kOwnPid); // its window has gone meanwhile
    EXPECT_EQ(control.app(AppVerb::closeWindow, ""), Outcome::quiet("Couldn’t close that window"));

    workspace.apps.append({300, "Bare", "bare", 0}); // an application without a window
    workspace.front = 300;
    EXPECT_EQ(control.app(AppVerb::minimize, ""), Outcome::quiet("No window to minimise"));
    EXPECT_EQ(control.app(AppVerb::closeWindow, ""), Outcome::quiet("No window to close"));

    workspace.front = 0; // nothing in front: nothing happens, nothing is said
    EXPECT_EQ(control.app(AppVerb::minimize, ""), Outcome());
    EXPECT_EQ(control.app(AppVerb::closeWindow, ""), Outcome());
    EXPECT_EQ(control.app(AppVerb::quit, ""), Outcome::quiet("No app in front to quit"));
}

TEST_F(AppControlTest, AStartThatFailsIsToldAfterTheOpeningReport)
{
    launcher.starts = false;
    EXPECT_EQ(control.app(AppVerb::open, "Viewer"), Outcome::done("Opening Viewer"));
    EXPECT_TRUE(late.isEmpty());
    clock.runPending();
    EXPECT_EQ(late, QList<Outcome>{Outcome::quiet("Couldn’t open Viewer")});

    // Nothing is told once the control is gone.
    late.clear();
    {
        AppControl gone{workspace, windows, launcher, kOwnPid};
        gone.onLate = [this](const Outcome& o) { late << o; };
        gone.app(AppVerb::open, "Viewer");
    }
    clock.runPending();
    EXPECT_TRUE(late.isEmpty());
}

TEST_F(AppControlTest, JournalIsMadeOnceThenOpened)
{
    const QString folder = dir.path() + "/Documents/Pellix";
    const QString journal = folder + "/Journal.md";
    EXPECT_EQ(control.openJournal(folder), Outcome::done("Opening your journal"));
    EXPECT_EQ(testing_support::readFile(journal), "# Journal\n");
    EXPECT_EQ(QFile::permissions(journal) & 0x0077, 0); // dictated words stay private
    EXPECT_EQ(launcher.opened, QStringList{journal});

    writeFile(journal, "# Journal\n\n## Monday\nwords\n");
    control.openJournal(folder);
    EXPECT_EQ(testing_support::readFile(journal), "# Journal\n\n## Monday\nwords\n");

    launcher.starts = false;
    EXPECT_EQ(control.openJournal(folder), Outcome::done("Opening your journal"));
    clock.runPending();
    EXPECT_EQ(late, QList<Outcome>{Outcome::quiet("Couldn’t open your journal")});
}

TEST_F(AppControlTest, InstalledFindsTheFirstOfSeveralIds)
{
    EXPECT_FALSE(AppControl::installed({"org.gnome.Todo"}));
    const auto app = AppControl::installed({"org.gnome.Todo", "org.lab.Viewer", "org.lab.Editor"});
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "Viewer");
    EXPECT_TRUE(control.openApp(*app));
    EXPECT_EQ(launcher.launched.size(), 1);
}

TEST_F(AppControlTest, AWindowWhoseClassNamesNoEntryIsFoundByItsProgram)
{
    // Programs on disk, one reached through a link as packages often install them.
    const QString bin = dir.path() + "/bin";
    for (const char* program : {"player", "python"}) {
        writeFile(bin + "/" + program, "#!/bin/sh\n");
        QFile::setPermissions(bin + "/" + program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_TRUE(QFile::link(bin + "/player", bin + "/player-launcher"));
    writeFile(dir.path() + "/share/tool.py", "print()\n");
    writeFile(dir.path() + "/applications/org.lab.Player.desktop",
              "[Desktop Entry]\nType=Application\nName=Player\nExec=" + bin.toUtf8() + "/player-launcher --x %U\n");
    writeFile(dir.path() + "/applications/org.lab.Tool.desktop",
              "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + bin.toUtf8() + "/python "
                  + dir.path().toUtf8() + "/share/tool.py\n");
    AppCatalog::resetForTesting();
    windows.windows.insert(300, {31});
    windows.windows.insert(400, {41});
    windows.windows.insert(500, {51});

    struct Case {
        const char* name;
        platform::RunningApp running;
        AppVerb verb;
        const char* spoken;
        Outcome expected;
    };
    const Case cases[] = {
        {"its class matches nothing: found by its program", {300, "player-bin", "player-bin", 31, bin + "/player", {"--x"}},
         AppVerb::hide, "player", Outcome::done("player hidden")},
        {"a window another entry claims is never taken for it",
         {300, "Text Editor", "org.lab.Editor", 31, bin + "/player", {}}, AppVerb::quit, "Player",
         Outcome::quiet("Player isn’t open")},
        {"the interpreter running another script is not the tool",
         {400, "python3", "python3", 41, bin + "/python", {dir.path() + "/share/other.py"}}, AppVerb::quit, "Tool",
         Outcome::quiet("Tool isn’t open")},
        {"the same program started without the entry's arguments is another app",
         {300, "player-bin", "player-bin", 31, bin + "/player", {}}, AppVerb::hide, "Player",
         Outcome::quiet("Player isn’t open")},
        {"the interpreter running its script is",
         {500, "python3", "python3", 51, bin + "/python", {"-u", dir.path() + "/share/tool.py"}}, AppVerb::quit, "Tool",
         Outcome::done("Quitting Tool")},
    };
    const auto apps = workspace.apps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.apps = apps;
        workspace.apps << c.running;
        windows.minimized.clear();
        windows.closeRequests.clear();
        EXPECT_EQ(control.app(c.verb, c.spoken), c.expected);
        const bool acted = c.expected.kind == Outcome::Kind::done;
        EXPECT_EQ(windows.minimized.size() + windows.closeRequests.size(), acted ? 1 : 0);
        if (acted)
            EXPECT_EQ((windows.minimized + windows.closeRequests).first(), c.running.window);
    }
}
