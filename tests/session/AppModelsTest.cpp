// The application object's periphery: the updater asks the program whether
// it is busy, "Check for Updates" reaches the updater, and the tour pins the
// taskbar presence.
#include "session/AppHarness.h"

#include "foundation/DockPresence.h"
#include "foundation/Updater.h"

#include <gtest/gtest.h>

using session_tests::AppHarness;

namespace {

struct AppModels : ::testing::Test {
    void SetUp() override
    {
        Updater::resetForTesting();
        DockPresence::resetForTesting();
    }
    void TearDown() override
    {
        Updater::resetForTesting();
        DockPresence::resetForTesting();
    }
};

} // namespace

TEST_F(AppModels, TheUpdaterFollowsTheProgram)
{
    AppHarness h;
    EXPECT_FALSE(Updater::isBusy());
    h.app->busy = true;
    EXPECT_TRUE(Updater::isBusy());
    h.app->busy = false;
    EXPECT_FALSE(DockPresence::pinned());
    ASSERT_TRUE(DockPresence::menuActions().openSettings);

    // This build names no feed: the user is told where updates come from.
    Updater::setFeedForTesting(QString(), QString());
    ASSERT_TRUE(h.app->statusItem.hooks.checkForUpdates);
    h.app->statusItem.hooks.checkForUpdates();
    EXPECT_EQ(h.alerts, QStringList{"Updates come from your package manager"});
}

TEST_F(AppModels, TheTourPinsThePresence)
{
    AppHarness h(false);
    App::Options options;
    options.arguments = {QStringLiteral("pellix"), QStringLiteral("--tour")};
    App app(Platform::make(), h.clock, std::move(options));
    EXPECT_FALSE(app.start());
    EXPECT_TRUE(DockPresence::pinned());
    EXPECT_EQ(DockPresence::policy(), DockPresence::Policy::ordinary);
    h.clock.runPending();
}
