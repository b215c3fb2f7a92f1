// The real program on a desktop whose window manager binds Super+E too
// (openbox in its stock configuration): a notice says the shortcut is shared,
// once, and a press on the keyboard still starts and stops a take.
#include "InstalledPellix.h"
#include "TextFields.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

#include "OtherClient.h"
#include "WindowManager.h"

#include <X11/keysym.h>

#include <utility>

using testing_desktop::eventually;
using testing_desktop::kWait;
using testing_desktop::OtherClient;
using testing_desktop::TextFields;
using testing_e2e::InstalledPellix;

namespace {

const QString kNotice = QStringLiteral("^Another program uses Super\\+E too$");

} // namespace

// openbox holding Super+E (unless a window manager runs already), an audio
// server with a microphone, and the program ready to start.
class SharedShortcut : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(person.ready());
        testing_desktop::restoreWindowManager();
        ASSERT_TRUE(pulse.ready());
        ASSERT_TRUE(pellix.ready());
        env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    }
    void TearDown() override
    {
        pellix.stop();
        testing_desktop::stopOpenbox(openbox);
    }
    bool logged(const QString& line) { return QString::fromStdString(pellix.diagnostics()).contains(line); }

    OtherClient person;
    QProcess openbox;
    testing_support::PulseServer pulse{true};
    InstalledPellix pellix{{QStringLiteral("Never typed.")}};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(SharedShortcut, AKeyboardPressStartsATakeWhileTheWindowManagerHoldsTheShortcut)
{
    // A take starts for the program in front.
    TextFields app;
    app.ask("focus area");

    // The first start says so; quitting with the notice up ends cleanly.
    ASSERT_TRUE(pellix.start(env));
    ASSERT_TRUE(eventually([&] { return !testing_e2e::windowId(kNotice).isEmpty(); }, kWait)) << pellix.diagnostics();
    EXPECT_TRUE(pellix.stop());
    EXPECT_EQ(pellix.exitStatus(), 0) << pellix.diagnostics();

    // The next start does not say it again, and hears the keyboard.
    ASSERT_TRUE(pellix.start(env));
    ASSERT_TRUE(eventually(
        [&] {
            return QString::fromStdString(pellix.diagnostics()).count(QStringLiteral("hotkeys: the grab of Super+E was refused"))
                   == 2;
        },
        kWait))
        << pellix.diagnostics();
    QTest::qWait(1000);
    EXPECT_TRUE(testing_e2e::windowId(kNotice).isEmpty());
    person.chord({XK_Super_L, XK_e});
    EXPECT_TRUE(eventually([&] { return pulse.recording(); }, kWait)) << pellix.diagnostics();
    person.chord({XK_Super_L, XK_e});
    EXPECT_TRUE(eventually([&] { return !pulse.recording(); }, kWait)) << "the second press stops it";
    EXPECT_TRUE(pellix.running()) << pellix.diagnostics();
}

// The notice's button, clicked on the screen, opens the shortcut recorder,
// which takes the next combination from the keyboard; the new one is ours.
TEST_F(SharedShortcut, TheNoticeLeadsToTheRecorder)
{
    ASSERT_TRUE(pellix.start(env));
    ASSERT_TRUE(eventually([&] { return !testing_e2e::windowId(kNotice).isEmpty(); }, kWait)) << pellix.diagnostics();
    // The card's button where the accessibility bus shows it, done sliding
    // in: the same place twice in a row (a busy machine slides slowly).
    QRect at;
    ASSERT_TRUE(eventually([&] {
        QTest::qWait(200);
        const auto button = testing_e2e::find(pellix, QStringLiteral("Change shortcut"));
        return button && button->enabled && !button->onScreen.isEmpty()
            && std::exchange(at, button->onScreen) == button->onScreen;
    }, kWait)) << pellix.diagnostics();

    person.moveTo(at.center().x(), at.center().y());
    person.button(1);
    EXPECT_TRUE(eventually([&] { return !person.keyboardFree(); }, kWait)) << "the recorder holds the keyboard";
    person.chord({XK_Control_L, XK_Alt_L, XK_k});
    EXPECT_TRUE(eventually([&] { return logged(QStringLiteral("hotkeys: grabbed Ctrl+Alt+K")); }, kWait))
        << pellix.diagnostics();
    EXPECT_TRUE(eventually([&] { return person.keyboardFree(); })) << "the keyboard is let go";
    EXPECT_TRUE(pellix.running());
}
