// One main for every test executable: a QApplication (offscreen unless the
// environment names another platform) so timers, widgets and queued calls work.
#include "platform/AppWindows.h"
#include "platform/CalendarStore.h"
#include "platform/Desktop.h"
#include "platform/FakeSecretStore.h"
#include "platform/Grants.h"
#include "platform/Http.h"
#include "platform/KeyOrigin.h"
#include "platform/LanguageModel.h"
#include "platform/Launcher.h"
#include "platform/LoginAgent.h"
#include "platform/OwnerCheck.h"
#include "platform/Scheduler.h"
#include "platform/SoundPlayer.h"
#include "support/Installed.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace testing_support {

namespace {

std::map<std::string, std::function<bool()>>& checks()
{
    static std::map<std::string, std::function<bool()>> all;
    return all;
}

// A test that ends with a service still installed fails, and the service is
// put back before the next test starts.
class LeftInstalled final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { checkEveryServiceAtTestEnd(); }
};

// The real one of each service, expected at every test's end.
template <class... Services>
void checkEachAtEveryTestEnd()
{
    (checkAtEveryTestEnd<Services>(), ...);
}

} // namespace

void checkAtEveryTestEnd(const char* service, std::function<bool()> putBack)
{
    checks().try_emplace(service, std::move(putBack));
}

void checkEveryServiceAtTestEnd()
{
    for (const auto& [service, putBack] : checks()) {
        if (!putBack())
            ADD_FAILURE() << "the test ended with a service of its own still installed (" << service
                          << "): install it with testing_support::Installed";
    }
}

} // namespace testing_support

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Speech models never come from the internet in a test: a test that
    // downloads serves its own files, and every other download (the first-run
    // setup's, a program started by a test) meets a closed port here.
    if (qEnvironmentVariableIsEmpty("PELLIX_MODEL_SERVER_URL"))
        qputenv("PELLIX_MODEL_SERVER_URL", "http://127.0.0.1:9/");
    QApplication app(argc, argv);
    // Tests never reach the user's own keyring; a test that wants a secret
    // store installs one of its own.
    platform::FakeSecretStore noKeyring;
    noKeyring.setAvailable(false);
    testing_support::checkAtEveryTestEnd<platform::SecretStore>(&noKeyring);
    const testing_support::Installed<platform::SecretStore> withoutKeyring(noKeyring);
    testing_support::checkEachAtEveryTestEnd<platform::AppWindows, platform::CalendarStore, platform::Desktop,
                                              platform::Grants, platform::HttpClient, platform::KeyOrigin,
                                              platform::LanguageModel, platform::Launcher, platform::LoginAgent,
                                              platform::OwnerCheck, platform::Scheduler, platform::SoundPlayer>();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testing_support::LeftInstalled);
    return RUN_ALL_TESTS();
}
