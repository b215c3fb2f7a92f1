// Launching the real program while it runs, as a person does from the
// applications menu when no tray shows its icon: the new copy leaves at
// once and the running one brings Settings forward, active, under a window
// manager; closed again, the next launch brings it back.
#include "InstalledPellix.h"
#include "support/PulseServer.h"
#include "TextFields.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "WindowManager.h"

using testing_desktop::TextFields;
using testing_e2e::InstalledPellix;
using testing_e2e::xdotool;

namespace {

// The settings window's X id once it is on screen, or empty.
QString settingsWindow(int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    for (;;) {
        const QString id = xdotool({"search", "--onlyvisible", "--name", "^Pellix$"}).section(QLatin1Char('\n'), 0, 0);
        if (!id.isEmpty() || deadline.hasExpired())
            return id;
        QThread::msleep(150);
    }
}

bool becomesActive(const QString& window, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (xdotool({"getactivewindow"}) == window)
            return true;
        QThread::msleep(150);
    }
    return false;
}

// The running copy listens once its start-up has got that far.
bool listening(const QString& folder, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(folder + QStringLiteral("/pellix.socket")))
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

TEST(SecondLaunch, BringsSettingsForwardInTheRunningCopy)
{
    testing_desktop::restoreWindowManager();
    // A microphone, so that nothing but Settings comes up.
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    InstalledPellix pellix({});
    ASSERT_TRUE(pellix.ready());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    ASSERT_TRUE(pellix.start(env));
    // The socket lies beside the lock, in the data folder.
    ASSERT_TRUE(listening(pellix.support(), 20)) << pellix.diagnostics();
    EXPECT_TRUE(settingsWindow(0).isEmpty());

    // Someone is typing in another program: the window manager keeps the
    // focus from programs that only ask for it themselves.
    TextFields other;
    ASSERT_GT(other.pid, 0);
    const QString typing = xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(other.pid)})
                               .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(typing.isEmpty());
    xdotool({"windowactivate", "--sync", typing});
    xdotool({"type", "hello"});
    ASSERT_TRUE(becomesActive(typing, 5));

    EXPECT_EQ(pellix.launchAgain(env, 10000), 0) << pellix.diagnostics();
    const QString window = settingsWindow(10);
    ASSERT_FALSE(window.isEmpty()) << pellix.diagnostics();
    EXPECT_TRUE(becomesActive(window, 5)) << "Settings comes forward, not just on screen";
    EXPECT_TRUE(pellix.running());

    // Closed, a later launch brings it back; started at login, a copy leaves quietly.
    // Closed the way a person does: Alt+F4 to the window manager (xdotool's
    // windowclose would destroy the X window under the program's feet).
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "--clearmodifiers", "alt+F4"});
    const QDeadlineTimer closing(30000);
    while (!closing.hasExpired() && !settingsWindow(0).isEmpty())
        QThread::msleep(100);
    ASSERT_TRUE(settingsWindow(0).isEmpty()) << "closing only hides it";
    EXPECT_EQ(pellix.launchAgain(env, 10000, {QStringLiteral("--at-login")}), 0);
    QThread::msleep(1000);
    EXPECT_TRUE(settingsWindow(0).isEmpty()) << "a copy started at login brings nothing forward";
    EXPECT_EQ(pellix.launchAgain(env, 10000), 0);
    EXPECT_FALSE(settingsWindow(10).isEmpty()) << pellix.diagnostics();
    EXPECT_TRUE(pellix.stop());
}
