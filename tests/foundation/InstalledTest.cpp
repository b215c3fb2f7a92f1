// A fake installed for the process is gone when its test ends, however it
// ends, so one failed test cannot crash the tests after it.
#include "platform/FakeScheduler.h"
#include "platform/Grants.h"
#include "support/Installed.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

platform::FakeGrants* g_inner = nullptr;

// A test body that installs a fake on its own stack and fails an ASSERT
// while it is in place.
void failsWithItsOwnGrantsInstalled()
{
    platform::FakeGrants grants;
    g_inner = &grants;
    const testing_support::Installed<platform::Grants> withGrants(grants);
    ASSERT_EQ(&platform::Grants::shared(), &grants);
    ASSERT_TRUE(false) << "the test fails here";
}

TEST(Installed, AFailedAssertPutsBackTheServiceThatWasThere)
{
    platform::FakeGrants outer;
    const testing_support::Installed<platform::Grants> withOuter(outer);
    EXPECT_FATAL_FAILURE(failsWithItsOwnGrantsInstalled(), "the test fails here");
    EXPECT_NE(g_inner, nullptr);
    EXPECT_EQ(&platform::Grants::shared(), &outer);
    {
        // The real one for a while (nullptr), then the fake again.
        const testing_support::Installed<platform::Grants> real(nullptr);
        EXPECT_EQ(platform::Grants::install(nullptr), nullptr);
    }
    EXPECT_EQ(&platform::Grants::shared(), &outer);
}

platform::FakeScheduler g_leftClock;
platform::FakeGrants g_leftGrants;

TEST(Installed, ATestThatEndsWithAFakeInstalledFailsAndTheFakeIsRemoved)
{
    // What every test main checks as each test ends, for a fake left on the
    // scheduler and one on the grants.
    EXPECT_NONFATAL_FAILURE(
        {
            platform::Scheduler::install(&g_leftClock);
            testing_support::checkEveryServiceAtTestEnd();
        },
        "still installed");
    EXPECT_NONFATAL_FAILURE(
        {
            platform::Grants::install(&g_leftGrants);
            testing_support::checkEveryServiceAtTestEnd();
        },
        "still installed");
    EXPECT_EQ(platform::Scheduler::install(nullptr), nullptr);
    EXPECT_EQ(platform::Grants::install(nullptr), nullptr);
    // Nothing left: nothing to say.
    testing_support::checkEveryServiceAtTestEnd();
}

} // namespace
