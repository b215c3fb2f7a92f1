// The terms gate before every take, the terms window the application opens,
// and what agreeing changes.
#include "session/AppHarness.h"

#include "firstrun/TermsWindow.h"
#include <QAbstractButton>
#include <QLabel>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

using session_tests::AppHarness;

namespace {

const QByteArray kTerms = R"({"kind":"terms","title":"Terms","version":"2","updated":"now",
    "blocks":[{"t":"h1","runs":[{"s":"Terms"}]},{"t":"p","runs":[{"s":"Be kind."}]}]})";

void shipTerms(AppHarness& h)
{
    testing_support::writeFile(h.legal.path() + "/terms.json", kTerms);
    Agreement::clearCacheForTesting();
}

// Reads to the end, ticks the box and presses "I agree".
void agreeInWindow(TermsWindow& window)
{
    window.show();
    QCoreApplication::processEvents();
    auto* bar = window.pane->viewer->text()->verticalScrollBar();
    bar->setValue(bar->maximum());
    window.pane->viewer->checkEnd();
    window.pane->agree->setOn(true);
    window.agreeButton->click();
}

} // namespace

TEST(TermsGate, EveryWayOfStartingATakeIsRefusedUntilTheTermsAreAgreed)
{
    struct Case { const char* way; std::function<void(AppHarness&)> start; };
    const Case cases[] = {
        {"single take", [](AppHarness& h) { h.app->toggle(); }},
        {"hands-free session", [](AppHarness& h) { h.app->startSession(); }},
        {"listen and return", [](AppHarness& h) {
             std::optional<std::variant<QString, ListenError>> answer;
             h.app->listenAndReturn([&](const auto& result) { answer = result; });
             ASSERT_TRUE(answer);
             EXPECT_EQ(std::get<ListenError>(*answer).kind, ListenError::Kind::failed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        AppHarness h;
        shipTerms(h);
        c.start(h);
        h.settle();
        EXPECT_FALSE(h.app->recorder.isRecording());
        EXPECT_TRUE(h.app->session.isOff());
        EXPECT_EQ(h.pill(), QStringLiteral("Agree to the Terms to keep dictating."));
        ASSERT_TRUE(h.app->termsWindow);
        EXPECT_TRUE(h.app->termsWindow->isVisible());
        // A second refusal shows the same window again.
        TermsWindow* first = h.app->termsWindow.get();
        h.app->toggle();
        EXPECT_EQ(h.app->termsWindow.get(), first);
    }
}

TEST(TermsGate, TheWindowSaysWhetherTheTermsChanged)
{
    struct Case { QString stored; QString title; };
    const Case cases[] = {{"", "Please agree to our Terms"}, {"1", "Our Terms have changed"}};
    for (const Case& c : cases) {
        AppHarness h;
        shipTerms(h);
        h.app->settings.privacy.termsVersion = c.stored;
        h.app->askAgreement();
        ASSERT_TRUE(h.app->termsWindow);
        EXPECT_EQ(h.app->termsWindow->windowTitle(), "Pellix Terms of Use");
        const auto labels = h.app->termsWindow->pane->findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == c.title; }))
            << c.stored.toStdString();
    }
}

TEST(TermsGate, AgreeingIsRecordedSavedAndOpensTheGate)
{
    AppHarness h;
    shipTerms(h);
    h.app->toggle();
    ASSERT_TRUE(h.app->termsWindow);
    agreeInWindow(*h.app->termsWindow);
    QCoreApplication::processEvents();

    EXPECT_FALSE(h.app->termsWindow);
    EXPECT_EQ(h.app->settings.privacy.termsVersion, "2");
    EXPECT_EQ(h.app->settings.privacy.termsAcceptedAt, h.clock.now());
    const auto record = Agreement::decodeRecord(testing_support::readFile(h.support.file("agreement.json")));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->current.method, "re-ask");
    EXPECT_EQ(record->current.termsVersion, "2");
    // The agreed version survives a restart.
    EXPECT_EQ(Settings::load().privacy.termsVersion, "2");

    h.app->toggle();
    EXPECT_TRUE(h.app->recorder.isRecording());
}

TEST(TermsGate, AnAgreementThatCannotBeSavedKeepsTheGateShut)
{
    AppHarness h;
    shipTerms(h);
    h.app->askAgreement();
    ASSERT_TRUE(h.app->termsWindow);
    // The support folder's place is taken by a file: nothing can be written.
    const QString moved = h.support.root() + "/moved";
    ASSERT_TRUE(QDir().rename(h.support.path(), moved));
    testing_support::writeFile(h.support.path(), "in the way");

    agreeInWindow(*h.app->termsWindow);
    QCoreApplication::processEvents();

    QFile::remove(h.support.path());
    QDir().rename(moved, h.support.path());
    ASSERT_EQ(h.alerts.size(), 1);
    EXPECT_EQ(h.alerts[0], "Pellix could not save your agreement");
    EXPECT_EQ(h.app->settings.privacy.termsVersion, "");
    ASSERT_TRUE(h.app->termsWindow);
    EXPECT_TRUE(h.app->termsWindow->isVisible());
    h.app->toggle();
    EXPECT_FALSE(h.app->recorder.isRecording());
}

TEST(TermsGate, TheIdlePromptWaitsUntilNothingRuns)
{
    AppHarness h;
    shipTerms(h);
    h.app->busy = true;
    h.app->askAgreementWhenIdle();
    EXPECT_FALSE(h.app->termsWindow);
    h.advance(3);
    EXPECT_FALSE(h.app->termsWindow);
    h.app->busy = false;
    h.advance(3);
    ASSERT_TRUE(h.app->termsWindow);
    EXPECT_TRUE(h.app->termsWindow->isVisible());
}

TEST(TermsGate, WithoutTermsNothingIsAskedAndTakesRun)
{
    AppHarness h;
    h.app->askAgreementWhenIdle();
    EXPECT_FALSE(h.app->termsWindow);
    h.app->toggle();
    EXPECT_TRUE(h.app->recorder.isRecording());
}
