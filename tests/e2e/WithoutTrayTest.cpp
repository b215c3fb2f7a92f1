// The real program on a desktop that shows no tray (stock openbox), driven
// by the pointer only: Quit is reached from the bird's menu and from
// Settings, and Quick Test with its test editor missing from the installed
// copy comes back in front and says which check failed and why.
#include "InstalledPellix.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include "Pointer.h"

using testing_desktop::eventually;
using testing_desktop::Pointer;
using testing_e2e::click;
using testing_e2e::Control;
using testing_e2e::find;
using testing_e2e::InstalledPellix;
using testing_e2e::keepScreen;
using testing_e2e::windowGeometry;
using testing_e2e::xdotool;

namespace {

QString waitForWindow(const QString& pattern, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    for (;;) {
        const QString id = testing_e2e::windowId(pattern);
        if (!id.isEmpty() || deadline.hasExpired())
            return id;
        QThread::msleep(150);
    }
}

// The program started with a microphone, so that nothing but what the test opens comes up.
struct Running {
    explicit Running(bool bird)
    {
        // A shortcut nobody else holds: no notice about a shared one lies over Settings.
        if (!pulse.ready() || !pellix.ready() || !pellix.setShortcut(testing_e2e::kFreeShortcut)
            || (bird && !pellix.showBird()))
            return;
        env = pulse.clientEnvironment();
        // Started once it listens for a second launch.
        started = pellix.start(env)
                  && eventually([&] { return QFileInfo::exists(pellix.support() + QStringLiteral("/pellix.socket")); },
                                20000);
    }
    testing_support::PulseServer pulse{true};
    InstalledPellix pellix{{}};
    QProcessEnvironment env;
    bool started = false;
};

// Opens Settings as a person does where no tray shows: from the applications
// menu, which launches the program again. Its X id.
QString openSettings(Running& run)
{
    const int status = run.pellix.launchAgain(run.env, 10000);
    if (status != 0) {
        ADD_FAILURE() << "the second launch ended with " << status;
        return {};
    }
    return waitForWindow(QStringLiteral("^Pellix$"), 10);
}

} // namespace

TEST(WithoutTray, QuitFromTheBirdsMenu)
{
    Running run(true);
    ASSERT_TRUE(run.started);
    Pointer pointer;
    ASSERT_TRUE(pointer.ready());

    std::optional<Control> bird;
    ASSERT_TRUE(eventually([&] {
        return (bird = find(run.pellix, QStringLiteral("Pellix. Click to dictate, double-click to open."))).has_value();
    }, 20000)) << run.pellix.diagnostics();
    // The menu is the window of the program that the right click brings.
    const auto windows = [&] {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(run.pellix.pid()), "--name", ""})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList before = windows();
    ASSERT_TRUE(pointer.clickOver(bird->onScreen.center(), 3));
    QString menu;
    ASSERT_TRUE(eventually([&] {
        for (const QString& id : windows())
            if (!before.contains(id))
                menu = id;
        return !menu.isEmpty();
    })) << "a right click on the bird opens its menu";
    QThread::msleep(300);
    keepScreen(QStringLiteral("bird-menu-without-tray"));
    // Its last entry, below "Hide Floating Bird" and a line, is Quit.
    const QRect at = windowGeometry(menu);
    ASSERT_TRUE(at.height() > 60 && at.height() < 200) << at.height();
    ASSERT_TRUE(pointer.clickOver(QPoint(at.center().x(), at.bottom() - 12)));
    EXPECT_EQ(run.pellix.waitForExit(10000), 0) << run.pellix.diagnostics();
}

TEST(WithoutTray, QuitFromSettingsSaysHowToComeBack)
{
    Running run(false);
    ASSERT_TRUE(run.started);
    Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    const QString window = openSettings(run);
    ASSERT_FALSE(window.isEmpty()) << run.pellix.diagnostics();

    ASSERT_TRUE(click(pointer, run.pellix, window, QStringLiteral("General")));
    const QString back = QStringLiteral("Your desktop shows no tray icon for Pellix. To bring it back after quitting, "
                                        "open Pellix from your applications menu.");
    ASSERT_TRUE(eventually([&] { return find(run.pellix, back).has_value(); })) << "General says how to come back";
    EXPECT_FALSE(find(run.pellix, QStringLiteral("Opens Pellix when you log in, and brings it back if it ever crashes. "
                                                 "Quitting from the tray menu still quits it for good.")))
        << "no word of a tray menu that is not there";
    keepScreen(QStringLiteral("general-without-tray"));
    // The button is at the panel's end: the wheel brings it into view.
    const QRect frame = windowGeometry(window);
    for (int turn = 0; turn < 4; ++turn)
        ASSERT_TRUE(pointer.scrollAt(frame.center(), window.toULong(), 10));
    QThread::msleep(300);
    keepScreen(QStringLiteral("general-without-tray-end"));
    ASSERT_TRUE(click(pointer, run.pellix, window, QStringLiteral("Quit Pellix")));
    EXPECT_EQ(run.pellix.waitForExit(10000), 0) << run.pellix.diagnostics();
}

TEST(WithoutTray, QuickTestWithoutItsEditorComesBackAndSaysWhy)
{
    Running run(false);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(QFile::remove(run.pellix.installed(QStringLiteral("bin/pellix-test-editor"))));
    Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    const QString settings = openSettings(run);
    ASSERT_FALSE(settings.isEmpty()) << run.pellix.diagnostics();
    ASSERT_TRUE(click(pointer, run.pellix, settings, QStringLiteral("Help")));
    ASSERT_TRUE(click(pointer, run.pellix, settings, QStringLiteral("Quick Test")));
    const QString window = waitForWindow(QStringLiteral("^Pellix Self-Test$"), 10);
    ASSERT_FALSE(window.isEmpty()) << run.pellix.diagnostics();
    ASSERT_TRUE(click(pointer, run.pellix, window, QStringLiteral("Run the test")));

    const QString why = QStringLiteral("Test Editor could not be started (")
                        + run.pellix.installed(QStringLiteral("bin/pellix-test-editor"))
                        + QStringLiteral("). Reinstall Pellix to bring it back. Stopped the run.");
    std::optional<Control> detail;
    ASSERT_TRUE(eventually([&] { return (detail = find(run.pellix, why)).has_value(); }))
        << "the window comes back with the failed check\n" << run.pellix.diagnostics();
    EXPECT_TRUE(find(run.pellix, QStringLiteral("Test Editor is in front and ready")));
    EXPECT_TRUE(find(run.pellix, QStringLiteral("1 of 1 failed.")));
    EXPECT_TRUE(eventually([&] { return xdotool({"getactivewindow"}) == window; })) << "it comes back in front";

    // Centred on the screen, whole, and its last note below the rows: as
    // soon as the window manager has placed it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect at;
    eventually([&] {
        at = windowGeometry(window);
        return std::abs(at.center().x() - screen.center().x()) < 40 && std::abs(at.center().y() - screen.center().y()) < 60
            && screen.contains(at);
    });
    EXPECT_LT(std::abs(at.center().x() - screen.center().x()), 40)
        << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    EXPECT_LT(std::abs(at.center().y() - screen.center().y()), 60)
        << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    EXPECT_TRUE(screen.contains(at));
    std::optional<Control> note;
    ASSERT_TRUE(eventually([&] {
        return (note = find(run.pellix, QStringLiteral("This covers everything after the words exist. The microphone "
                                                       "and the speech model still need a real voice — say something "
                                                       "and check the History panel."))).has_value();
    }));
    EXPECT_GE(note->onScreen.top(), detail->onScreen.bottom()) << "the note lies below the failed check";
    EXPECT_TRUE(at.contains(note->onScreen)) << "the note fits in the window";
    keepScreen(QStringLiteral("self-test-editor-missing"));
}
