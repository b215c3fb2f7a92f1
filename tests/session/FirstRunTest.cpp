// The application object's side of the first-run setup and the tour: what
// each answer of the setup stores, and how the terms gate treats an open setup.
#include "session/AppHarness.h"

#include "firstrun/Onboarding.h"
#include "firstrun/Tour.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/Motion.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using session_tests::AppHarness;

namespace {

Settings::CustomPhrase phrase(const QString& said, const QString& value)
{
    return {said, QStringLiteral("text"), value, false};
}

QStringList custom(const Settings& s)
{
    QStringList out;
    for (const auto& p : s.voice.custom)
        out << p.phrase + "=" + p.value;
    return out;
}

class FirstRun : public testing::Test {
protected:
    void SetUp() override { Motion::setReducedForTesting(true); }
    void TearDown() override
    {
        Tour::resetForTesting();
        Motion::setReducedForTesting(std::nullopt);
    }
};

TEST_F(FirstRun, StartsTheSetupAndStoresEveryStep)
{
    AppHarness h(true, false);
    ASSERT_TRUE(h.app->onboarding);
    EXPECT_TRUE(h.app->startupSteps().contains("onboarding"));
    Onboarding& setup = *h.app->onboarding;
    EXPECT_EQ(setup.hotkey, "Super+E");
    setup.next();
    // No terms ship in the harness, so nothing is asked and the setup moves freely.
    EXPECT_EQ(h.app->settings.onboardingStep, 6);
    EXPECT_EQ(Settings::load().onboardingStep, 6);
    setup.go(Onboarding::Step::ready);
    EXPECT_EQ(Settings::load().onboardingStep, 4);
}

TEST_F(FirstRun, PersonalAnswersMergeAndFollowTheLatestAnswer)
{
    AppHarness h(true, false);
    h.app->settings.voice.custom = {phrase("My Name", "Someone Else"), phrase("my bank", "12-34")};
    h.app->firstRunPersonal({phrase("my name", "Alex Morgan"), phrase("my first name", "Alex"),
                             phrase("my last name", "Morgan")});
    EXPECT_EQ(custom(h.app->settings),
              QStringList({"My Name=Someone Else", "my bank=12-34", "my first name=Alex", "my last name=Morgan"}));
    // Back to the personal step: the last name emptied, the first name corrected.
    h.app->firstRunPersonal({phrase("my name", "Alexa"), phrase("my first name", "Alexa")});
    EXPECT_EQ(custom(h.app->settings), QStringList({"My Name=Someone Else", "my bank=12-34", "my first name=Alexa"}));
    EXPECT_EQ(custom(Settings::load()), custom(h.app->settings));
    // The finish hands the same list again: nothing doubles.
    h.app->firstRunPersonal({phrase("my name", "Alexa"), phrase("my first name", "Alexa")});
    EXPECT_EQ(h.app->settings.voice.custom.size(), 3);
}

TEST_F(FirstRun, FinishingStoresTheAnswersAndLetsTheWindowGo)
{
    AppHarness h(true, false);
    h.app->onboarding->flow.step = Onboarding::Step::ready;
    h.app->onboarding->shareCounts = false;
    h.app->onboarding->next();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(h.app->onboarding);
    const Settings saved = Settings::load();
    EXPECT_EQ(saved.onboardingStep, -1);
    EXPECT_TRUE(saved.privacy.asked);
    EXPECT_FALSE(saved.privacy.shareUsage);
    EXPECT_NE(saved.voice.speech, "refusalsAndState");
}

// The address typed in the setup is the settings' e-mail, not only the
// phrase "my email"; a setup resumed past that step leaves it as it was.
TEST_F(FirstRun, TheSetupsEmailIsStored)
{
    AppHarness h(true, false);
    Onboarding& setup = *h.app->onboarding;
    setup.go(Onboarding::Step::personal);
    ASSERT_EQ(setup.personalFields.size(), 7);
    setup.personalFields[0].second->setText(QStringLiteral("Ada"));
    setup.personalFields[2].second->setText(QStringLiteral(" ada@example.org "));
    setup.savePersonal();
    ASSERT_EQ(setup.step(), Onboarding::Step::ready);
    setup.next();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(h.app->onboarding);
    EXPECT_EQ(h.app->settings.privacy.email, QStringLiteral("ada@example.org"));
    const Settings saved = Settings::load();
    EXPECT_EQ(saved.privacy.email, QStringLiteral("ada@example.org"));
    EXPECT_TRUE(custom(saved).contains("my email=ada@example.org"));

    h.app->settings.onboardingStep = 5;
    h.app->runOnboarding();
    ASSERT_TRUE(h.app->onboarding);
    h.app->onboarding->next();
    EXPECT_EQ(Settings::load().onboardingStep, -1);
    EXPECT_EQ(Settings::load().privacy.email, QStringLiteral("ada@example.org"));
}

// Start at login is set up once the setup is finished (and so its terms
// agreed to), never at a launch that opens the setup.
TEST_F(FirstRun, StartAtLoginWaitsForTheEndOfTheSetup)
{
    {
        AppHarness h(true, false);
        h.settle();
        EXPECT_FALSE(h.agent.calls.contains("enable")) << h.agent.calls.join(", ").toStdString();
        h.app->onboarding->flow.step = Onboarding::Step::ready;
        h.app->onboarding->next();
        h.settle();
        EXPECT_TRUE(h.agent.calls.contains("enable")) << h.agent.calls.join(", ").toStdString();
    }
    AppHarness again; // every later start keeps it registered
    again.settle();
    EXPECT_TRUE(again.agent.calls.contains("enable"));
}

TEST_F(FirstRun, TheGateBringsTheSetupForwardInsteadOfTheTermsWindow)
{
    AppHarness h(false, false);
    testing_support::writeFile(h.legal.path() + "/terms.json",
                               R"({"kind":"terms","title":"Terms","version":"2","updated":"now",
        "blocks":[{"t":"h1","runs":[{"s":"Terms"}]},{"t":"p","runs":[{"s":"Be kind."}]}]})");
    Agreement::clearCacheForTesting();
    h.app->start();
    h.clock.runPending();
    ASSERT_TRUE(h.app->onboarding);
    h.app->onboarding->hide();
    EXPECT_FALSE(h.app->termsAllowNewTake());
    EXPECT_FALSE(h.app->termsWindow);
    EXPECT_TRUE(h.app->onboarding->isVisible());
    h.app->askAgreementWhenIdle();
    EXPECT_FALSE(h.app->termsWindow);
}

TEST_F(FirstRun, TheTourShowsTheShortcutAndOpensSettings)
{
    AppHarness h;
    h.app->startTour();
    ASSERT_TRUE(Tour::current());
    EXPECT_EQ(Tour::current()->facts.session, "Super+E");
    EXPECT_TRUE(Tour::current()->isVisible());
}

} // namespace
