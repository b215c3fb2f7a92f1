// The real program on a desktop whose window manager binds Super+E too
// (openbox in its stock configuration): a notice says the shortcut is shared,
// once, and a press on the keyboard still starts and stops a take.
#include "InstalledPellix.h"
#include "TextFields.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "OtherClient.h"
#include "WindowManager.h"

#include <X11/keysym.h>

using testing_desktop::eventually;
using testing_desktop::kWait;
using testing_desktop::OtherClient;
using testing_desktop::TextFields;
using testing_e2e::InstalledPellix;

namespace {

bool windowNamed(const QString& name)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), name});
    search.waitForFinished(5000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

TEST(SharedShortcut, AKeyboardPressStartsATakeWhileTheWindowManagerHoldsTheShortcut)
{
    OtherClient person;
    ASSERT_TRUE(person.ready());
    QProcess openbox;
    if (!testing_desktop::windowManagerRuns())
        testing_desktop::startOpenbox(openbox, {});
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    InstalledPellix pellix({QStringLiteral("Never typed.")});
    ASSERT_TRUE(pellix.ready());
    // A take starts for the program in front.
    TextFields app;
    app.ask("focus area");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    const QString notice = QStringLiteral("^Another program uses Super\\+E too$");
    const auto refusals = [&] {
        return QString::fromStdString(pellix.diagnostics()).count(QStringLiteral("hotkeys: the grab of Super+E was refused"));
    };

    // The first start says so; quitting with the notice up ends cleanly.
    ASSERT_TRUE(pellix.start(env));
    ASSERT_TRUE(eventually([&] { return windowNamed(notice); }, kWait)) << pellix.diagnostics();
    EXPECT_TRUE(pellix.stop());
    EXPECT_EQ(pellix.exitStatus(), 0) << pellix.diagnostics();

    // The next start does not say it again, and hears the keyboard.
    ASSERT_TRUE(pellix.start(env));
    ASSERT_TRUE(eventually([&] { return refusals() == 2; }, kWait)) << pellix.diagnostics();
    QTest::qWait(1000);
    EXPECT_FALSE(windowNamed(notice));
    person.chord({XK_Super_L, XK_e});
    EXPECT_TRUE(eventually([&] { return pulse.recording(); }, kWait)) << pellix.diagnostics();
    person.chord({XK_Super_L, XK_e});
    EXPECT_TRUE(eventually([&] { return !pulse.recording(); }, kWait)) << "the second press stops it";
    EXPECT_TRUE(pellix.running()) << pellix.diagnostics();
    testing_desktop::stopOpenbox(openbox);
}
