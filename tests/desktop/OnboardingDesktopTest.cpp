// The first-run setup's microphone and typing steps on a real desktop: a
// private audio server with a microphone, and the accessibility bus of
// run-under-xvfb.sh switched off and back on by the typing step itself.
#include "AccessibilityBus.h"
#include "Eventually.h"

#include "firstrun/Onboarding.h"
#include "platform/Grants.h"
#include "presentation/LevelBar.h"
#include "presentation/Motion.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>

#include <gtest/gtest.h>

using testing_desktop::accessibilityBus;
using testing_desktop::eventually;
using testing_desktop::setAccessibilityBus;

namespace {

bool showsText(QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    return false;
}

QAbstractButton* button(QWidget* root, const QString& text)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(root) && b->text() == text)
            return b;
    return nullptr;
}

std::unique_ptr<Onboarding> openAt(int step)
{
    auto window = std::make_unique<Onboarding>(step, "Super+E", [](int) {}, [](bool) {}, [](const QString&) {},
                                               [](const QList<Settings::CustomPhrase>&) {}, true, [] {}, [](bool) {});
    window->openPage = [](const QString&) { return false; };
    window->show();
    return window;
}

} // namespace

TEST(OnboardingDesktop, MicrophoneStepHearsThePrivateAudioServer)
{
    testing_support::TempSupport support;
    Motion::setReducedForTesting(true);
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    pulse.useInThisProcess();
    // The grants' watch reconnects to the server named now.
    ASSERT_TRUE(eventually([] { return platform::Grants::shared().microphoneAuthorised(); }));

    auto window = openAt(1);
    EXPECT_TRUE(eventually([&] { return showsText(window.get(), "Allowed."); }));
    ASSERT_TRUE(window->levelMeter);
    EXPECT_TRUE(eventually([&] { return window->levelMeter && window->levelMeter->running(); }));
    EXPECT_TRUE(button(window.get(), "Continue"));
    window.reset();
    Motion::setReducedForTesting(std::nullopt);
}

TEST(OnboardingDesktop, TypingStepSwitchesTheAccessibilityBusOn)
{
    testing_support::TempSupport support;
    Motion::setReducedForTesting(true);
    setAccessibilityBus(false);
    // Once other accessibility clients of this desktop have woken up, one of
    // them may switch the bus straight back on; the press is then only seen
    // through the page.
    const bool heldOff = !accessibilityBus();

    auto window = openAt(2);
    // Pressed whatever the page shows by now: the press itself asks the bus.
    window->openAccessibilitySettings();
    // No settings program on this desktop: the page says what to run instead.
    EXPECT_TRUE(window->noSettingsProgram);
    EXPECT_TRUE(accessibilityBus()) << "the press switches the accessibility bus on (held off before: " << heldOff << ")";
    EXPECT_TRUE(eventually([&] { return showsText(window.get(), "Allowed. Your words land right at your cursor."); }))
        << "the poll sees the trust";
    window.reset();
    setAccessibilityBus(true);
    Motion::setReducedForTesting(std::nullopt);
}
