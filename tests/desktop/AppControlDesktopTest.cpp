// App control against a real X server and a bare window program of ours,
// installed through a .desktop entry in a private data folder. Closing is
// tried twice: without a window manager (the WM_DELETE_WINDOW client message)
// and under openbox (_NET_CLOSE_WINDOW); minimising needs the window manager.
#include "actions/AppControl.h"
#include "linux/EwmhWorkspace.h"
#include "platform/AppWindows.h"
#include "platform/Launcher.h"
#include "platform/Processes.h"

#include "Eventually.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

// Last: Xlib's macros (None, Status...) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "linux/X11Display.h"
#include "linux/X11Windows.h"
#include "WindowManager.h"

using Outcome = AppControl::Outcome;
using VoiceActions::AppVerb;

namespace {

using testing_desktop::eventually;
using testing_desktop::windowManagerRuns;

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    const char* kinds[] = {"nothing", "done", "quiet"};
    return os << kinds[static_cast<int>(o.kind)] << " \"" << o.text.toStdString() << "\"";
}

// The ICCCM state a window manager gives a client window: 1 normal, 3 iconic.
long wmState(quint64 window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return -1;
    const Atom state = XInternAtom(dpy, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long out = -1;
    if (XGetWindowProperty(dpy, window, state, 0, 2, False, state, &type, &format, &count, &after, &data) == Success
        && data && count > 0)
        out = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    return out;
}

// "Window Lab 2" -> "2": the window program's index of a window.
QString windowIndex(quint64 window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return {};
    char* name = nullptr;
    QString out;
    if (XFetchName(dpy, window, &name) && name)
        out = QString::fromUtf8(name).section(' ', -1);
    if (name)
        XFree(name);
    XCloseDisplay(dpy);
    return out;
}

const char* kHostile = "one arg; touch PWNED \\\\$(touch PWNED) \\\\`touch PWNED\\\\` | cat";
const char* kHostileAsPassed = "one arg; touch PWNED $(touch PWNED) `touch PWNED` | cat";

} // namespace

class AppControlDesktop : public ::testing::Test {
protected:
    AppControlDesktop()
    {
        saved = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS")};
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/none").toUtf8());
        install("org.pellix.WindowLab", "Window Lab", "PellixWindow", "--windows 3");
        install("org.pellix.StubbornLab", "Stubborn Lab", "StubbornLab", "--windows 1 --no-close --class StubbornLab");
        // Its windows' class names no entry: it is known by its program alone.
        install("org.pellix.UnclassedLab", "Unclassed Lab", "", "--windows 2 --class ElsewhereApp");
        AppCatalog::resetForTesting();
    }
    ~AppControlDesktop() override
    {
        for (qint64 pid : started())
            ::kill(static_cast<pid_t>(pid), SIGKILL); // the test's own leftovers
        testing_desktop::stopOpenbox(openbox);
        testing_desktop::restoreWindowManager();
        qputenv("XDG_DATA_HOME", saved[0]);
        qputenv("XDG_DATA_DIRS", saved[1]);
        AppCatalog::resetForTesting();
    }

    void install(const QString& id, const QString& name, const QString& wmClass, const QString& options)
    {
        const QString log = dir.path() + "/" + id + ".log";
        QString hostile = QString::fromUtf8(kHostile).replace("PWNED", dir.path() + "/pwned");
        testing_support::writeFile(dir.path() + "/data/applications/" + id + ".desktop",
                                   QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nStartupWMClass=%2\n"
                                                  "Exec=\"%3\" %4 %5 \"%6\" %f\n")
                                       .arg(name, wmClass, QStringLiteral(PELLIX_WINDOW), log, options, hostile)
                                       .toUtf8());
    }
    QString log(const QString& id) { return QString::fromUtf8(testing_support::readFile(dir.path() + "/" + id + ".log")); }
    qint64 pidOf(const QString& id)
    {
        for (const platform::RunningApp& app : workspace.running())
            if (app.id == id)
                return app.pid;
        return 0;
    }
    QList<qint64> started()
    {
        QList<qint64> out;
        for (const char* id : {"org.pellix.WindowLab", "org.pellix.StubbornLab", "ElsewhereApp"})
            if (const qint64 pid = pidOf(id))
                out << pid;
        return out;
    }
    // Opens an app by voice and waits until its windows are up and in front.
    qint64 open(const QString& id, const QString& spoken)
    {
        EXPECT_EQ(control.app(AppVerb::open, spoken), Outcome::done("Opening " + spoken));
        EXPECT_TRUE(eventually([&] { return log(id).contains("ready") && pidOf(id) != 0; })) << log(id).toStdString();
        const qint64 pid = pidOf(id);
        EXPECT_TRUE(eventually([&] { return workspace.frontmost().pid == pid; }));
        return pid;
    }
    // An openbox of the test's own in place of the desktop's, so the test can end it.
    void startWindowManager() { testing_desktop::replaceOpenbox(openbox, saved[1]); }

    QTemporaryDir dir;
    QList<QByteArray> saved;
    QProcess openbox;
    platform::EwmhWorkspace workspace; // its own, so it reads this test's entries
    AppControl control{workspace, platform::AppWindows::shared(), platform::Launcher::shared(),
                       platform::processes::currentPid()};
};

TEST_F(AppControlDesktop, OpensThenClosesAndQuitsPolitelyWithoutAWindowManager)
{
    const testing_desktop::WithoutWindowManager away;
    ASSERT_FALSE(windowManagerRuns());
    const QString id = "org.pellix.WindowLab";
    const qint64 pid = open(id, "window lab");
    ASSERT_NE(pid, 0);
    // The Exec argument reached the program as one argument, untouched by any shell.
    const QString args = QString::fromUtf8(testing_support::readFile(dir.path() + "/" + id + ".log.args"));
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(args.trimmed().toUtf8())),
              QString::fromUtf8(kHostileAsPassed).replace("PWNED", dir.path() + "/pwned"));
    EXPECT_EQ(args.count('\n'), 1);
    EXPECT_FALSE(QFile::exists(dir.path() + "/pwned"));

    // Opening it again brings the running copy forward instead of starting another.
    EXPECT_EQ(control.app(AppVerb::open, "Window Lab"), Outcome::done("Opening Window Lab"));
    QTest::qWait(300);
    EXPECT_EQ(log(id).count("ready"), 1);

    // Nothing can iconify without a window manager, and it says so.
    EXPECT_EQ(control.app(AppVerb::minimize, ""), Outcome::quiet("Couldn’t minimise that window"));

    // Only the window in front is asked to close.
    const QString front = windowIndex(workspace.frontmost().window);
    ASSERT_FALSE(front.isEmpty());
    EXPECT_EQ(control.app(AppVerb::closeWindow, ""), Outcome::done("Closed"));
    EXPECT_TRUE(eventually([&] { return log(id).contains("delete " + front); })) << log(id).toStdString();
    QTest::qWait(200);
    EXPECT_EQ(log(id).count("delete"), 1);
    EXPECT_TRUE(platform::processes::alive(pid));

    EXPECT_EQ(control.app(AppVerb::quit, "WINDOW LAB"), Outcome::done("Quitting WINDOW LAB"));
    // It closed its own windows and ended by itself: nothing was killed.
    EXPECT_TRUE(eventually([&] { return log(id).contains("bye"); })) << log(id).toStdString();
    EXPECT_EQ(log(id).count("delete"), 3);
    EXPECT_TRUE(eventually([&] { return !platform::processes::alive(pid); }));
    EXPECT_EQ(control.app(AppVerb::hide, "Window Lab"), Outcome::quiet("Window Lab isn’t open"));
}

TEST_F(AppControlDesktop, AWindowWithoutAPoliteCloseIsLeftRunning)
{
    const QString id = "org.pellix.StubbornLab";
    const qint64 pid = open(id, "Stubborn Lab");
    ASSERT_NE(pid, 0);
    EXPECT_EQ(control.app(AppVerb::closeWindow, ""), Outcome::quiet("No window to close"));
    EXPECT_EQ(control.app(AppVerb::quit, ""), Outcome::quiet("Couldn’t quit Stubborn Lab"));
    EXPECT_EQ(control.app(AppVerb::quit, "stubborn lab"), Outcome::quiet("Couldn’t quit stubborn lab"));
    QTest::qWait(300);
    EXPECT_TRUE(platform::processes::alive(pid));
    EXPECT_FALSE(log(id).contains("delete"));
}

TEST_F(AppControlDesktop, MinimisesHidesAndClosesThroughTheWindowManager)
{
    startWindowManager();
    const QString id = "org.pellix.WindowLab";
    const qint64 pid = open(id, "Window Lab");
    ASSERT_NE(pid, 0);
    const QList<quint64> windows = platform::AppWindows::shared().windowsOf(pid);
    ASSERT_EQ(windows.size(), 3);

    EXPECT_EQ(control.app(AppVerb::closeWindow, ""), Outcome::done("Closed"));
    EXPECT_TRUE(eventually([&] { return log(id).count("delete") == 1; })) << log(id).toStdString();

    ASSERT_TRUE(eventually([&] { return workspace.frontmost().pid == pid; }));
    const quint64 front = workspace.frontmost().window;
    EXPECT_EQ(control.app(AppVerb::minimize, ""), Outcome::done("Minimised"));
    EXPECT_TRUE(eventually([&] { return wmState(front) == IconicState; }));

    EXPECT_EQ(control.app(AppVerb::hide, "window lab"), Outcome::done("window lab hidden"));
    const QList<quint64> left = platform::AppWindows::shared().windowsOf(pid);
    EXPECT_EQ(left.size(), 2);
    for (quint64 window : left)
        EXPECT_TRUE(eventually([&] { return wmState(window) == IconicState; })) << window;

    // Quitting asks every window, iconified ones too; the program ends by itself.
    EXPECT_EQ(control.app(AppVerb::quit, "Window Lab"), Outcome::done("Quitting Window Lab"));
    EXPECT_TRUE(eventually([&] { return log(id).contains("bye"); })) << log(id).toStdString();
    EXPECT_TRUE(eventually([&] { return !platform::processes::alive(pid); }));

    // The root properties a window manager leaves behind do not count as one.
    EXPECT_TRUE(platform::x11HasWindowManager(platform::x11Display()));
    openbox.terminate();
    ASSERT_TRUE(openbox.waitForFinished(30000));
    EXPECT_FALSE(platform::x11HasWindowManager(platform::x11Display()));
}

TEST_F(AppControlDesktop, HidesAndQuitsAProgramWhoseWindowClassNamesNoEntry)
{
    startWindowManager();
    const QString id = "org.pellix.UnclassedLab";
    EXPECT_EQ(control.app(AppVerb::open, "Unclassed Lab"), Outcome::done("Opening Unclassed Lab"));
    ASSERT_TRUE(eventually([&] { return log(id).contains("ready") && pidOf("ElsewhereApp") != 0; }))
        << log(id).toStdString();
    const qint64 pid = pidOf("ElsewhereApp");
    const QList<quint64> windows = platform::AppWindows::shared().windowsOf(pid);
    ASSERT_EQ(windows.size(), 2);

    // Another entry of the same program is not this one.
    EXPECT_EQ(control.app(AppVerb::hide, "Window Lab"), Outcome::quiet("Window Lab isn’t open"));
    EXPECT_EQ(control.app(AppVerb::hide, "unclassed lab"), Outcome::done("unclassed lab hidden"));
    for (quint64 window : windows)
        EXPECT_TRUE(eventually([&] { return wmState(window) == IconicState; })) << window;

    EXPECT_EQ(control.app(AppVerb::quit, "Unclassed Lab"), Outcome::done("Quitting Unclassed Lab"));
    EXPECT_TRUE(eventually([&] { return log(id).contains("bye"); })) << log(id).toStdString();
    EXPECT_TRUE(eventually([&] { return !platform::processes::alive(pid); }));
}
