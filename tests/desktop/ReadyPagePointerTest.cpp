// The setup's last page as a user meets it who left typing for later and has
// no connection: in its fixed 780x620 window (also scaled up, see the
// desktop_scaled test), the usage switch is in view and a pointer click
// through the X server flips it, and the speech-model line says why the
// download failed, whole and above the footer.
#include "audio/ModelDownloads.h"
#include "audio/ModelStore.h"
#include "firstrun/Onboarding.h"
#include "platform/Grants.h"
#include "presentation/Motion.h"
#include "presentation/kit/ViewFactories.h"
#include "presentation/kit/Switches.h"
#include "settings_window/WindowProbe.h"
#include "support/Installed.h"
#include "support/TestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include "Pointer.h"

using testing_desktop::eventually;
using testing_desktop::Pointer;

TEST(ReadyPagePointer, TypingLeftForLaterOfflineTheUsageSwitchAndTheModelLineShow)
{
    Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    testing_support::TempSupport support;
    Motion::setReducedForTesting(true);
    // Nothing listens here: every download is refused, as offline.
    ModelDownloads::setServerForTesting(QStringLiteral("http://127.0.0.1:9/"));
    platform::FakeGrants grants;
    grants.microphone = true;
    grants.accessibility = false;
    const testing_support::Installed<platform::Grants> withGrants(grants);

    auto window = std::make_unique<Onboarding>(5, "Super+E", [](int) {}, [](bool) {}, [](const QString&) {},
                                               [](const QList<Settings::CustomPhrase>&) {}, true, [] {}, [](bool) {});
    window->openPage = [](const QString&) { return false; };
    window->show();
    ASSERT_EQ(window->step(), Onboarding::Step::ready);
    EXPECT_TRUE(window_probe::says(window.get(), QStringLiteral("Typing is off")));

    // The switch that decides what is sent is on screen, uncovered: a click flips it.
    BrandSwitch* usage = testing_desktop::appear([&] { return window_probe::shown<BrandSwitch>(window.get()).value(0); });
    ASSERT_TRUE(usage);
    const bool before = window->shareCounts;
    ASSERT_TRUE(pointer.click(usage));
    ASSERT_TRUE(eventually([&] { return window->shareCounts != before; })) << "the switch flips";
    EXPECT_EQ(usage->isOn(), !before);

    // The model line says why, whole, inside the window and above the footer.
    ASSERT_TRUE(window->modelLine);
    BrandLabel* line = window->modelLine;
    const QString why = QStringLiteral("Quick didn’t finish downloading: there’s no connection. ")
                        + ModelDownloads::byHandText(ModelStore::model(QStringLiteral("quick")));
    ASSERT_TRUE(eventually([&] { return line->text() == why; }))
        << line->text().toStdString();
    QTest::qWait(200);
    const QRect inWindow(line->mapTo(window.get(), QPoint(0, 0)), line->size());
    EXPECT_TRUE(line->isVisible());
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "no line of it cut off";
    EXPECT_LE(inWindow.bottom(), 620 - 57) << "above the footer";
    EXPECT_GE(inWindow.top(), 0);
    testing_desktop::keepScreenshot(window.get(), QStringLiteral("setup-ready-typing-off-offline")
                                                      + (qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "-scaled" : ""));

    window.reset();
    ModelDownloads::setServerForTesting(std::nullopt);
    Motion::setReducedForTesting(std::nullopt);
}
