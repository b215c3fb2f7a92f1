// The first-run setup window offscreen: its pages, buttons, polls and what
// it reports, driven by mouse and keyboard over fake grants and a fake clock.
#include "firstrun/Onboarding.h"

#include "audio/ModelFetch.h"

#include "firstrun/Agreement.h"
#include "firstrun/AgreementPane.h"
#include "firstrun/Keycaps.h"
#include "foundation/Permissions.h"
#include "platform/FakeScheduler.h"
#include "platform/Grants.h"
#include "presentation/LevelBar.h"
#include "presentation/Motion.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include <QHBoxLayout>
#include "support/Installed.h"
#include "support/TestSupport.h"

#include "../foundation/LocalHttpServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using testing_support::writeFile;

namespace {

QByteArray document(const char* kind)
{
    QByteArray blocks = R"({"t":"h1","runs":[{"s":"Title"}]})";
    for (int i = 0; i < 60; ++i)
        blocks += R"(,{"t":"p","runs":[{"s":"A sentence of the document that takes a line or two."}]})";
    return QByteArray(R"({"kind":")") + kind + R"(","title":"The )" + kind + R"(","version":"1","updated":"",)"
           + R"("blocks":[)" + blocks + "]}";
}

void settle()
{
    // A page built while events are handled (the window becoming active)
    // shows its new views on a later pass.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

template <typename T>
QList<T*> shown(QWidget* root)
{
    // Kit views carry no meta-object of their own: findChildren<T*> would
    // take any widget for one.
    QList<T*> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w); t && w->isVisibleTo(root))
            out << t;
    return out;
}

QAbstractButton* button(QWidget* root, const QString& text)
{
    for (QAbstractButton* b : shown<QAbstractButton>(root))
        if (b->text() == text)
            return b;
    return nullptr;
}

QStringList buttonTexts(Onboarding& w)
{
    QStringList out;
    for (int i = 0; i < w.buttons->count(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(w.buttons->itemAt(i)->widget()))
            out << b->text();
    return out;
}

bool showsText(QWidget* root, const QString& text)
{
    for (QLabel* label : shown<QLabel>(root))
        if (label->text() == text)
            return true;
    return false;
}

SidebarButton* entry(Onboarding& w, const QString& title)
{
    for (SidebarButton* b : shown<SidebarButton>(w.sidebar))
        if (b->label()->text() == title)
            return b;
    return nullptr;
}

QStringList doneMarks(Onboarding& w)
{
    QStringList out;
    for (SidebarButton* b : shown<SidebarButton>(w.sidebar))
        if (b->accessibleDescription() == "done")
            out << b->label()->text();
    return out;
}

struct Reports {
    QList<QString> log;
    QList<Settings::CustomPhrase> phrases;
    int agreements = 0;
};

class Setup : public testing::Test {
protected:
    void SetUp() override
    {
        Motion::setReducedForTesting(true);
        writeFile(legal.path() + "/terms.json", document("terms"));
        writeFile(legal.path() + "/privacy.json", document("privacy"));
        Agreement::setFolderForTesting(legal.path());
        Agreement::clearCacheForTesting();
    }
    void TearDown() override
    {
        window.reset();
        settle();
        Agreement::setFolderForTesting({});
        Agreement::clearCacheForTesting();
        Motion::setReducedForTesting(std::nullopt);
    }
    Onboarding& open(int resumeAt, bool agreed = true)
    {
        window = std::make_unique<Onboarding>(
            resumeAt, QStringLiteral("Super+E"), [this](int s) { reports.log << QString("step %1").arg(s); },
            [this](bool share) { reports.log << QString("usage %1").arg(share); },
            [this](const QString& address) { reports.log << "email " + address; },
            [this](const QList<Settings::CustomPhrase>& p) {
                reports.log << QString("phrases %1").arg(p.size());
                reports.phrases = p;
            },
            agreed, [this] { ++reports.agreements; }, [this](bool flag) { reports.log << QString("finish %1").arg(flag); });
        window->quit = [this] { reports.log << "quit"; };
        window->relaunch = [this] { reports.log << "relaunch"; };
        window->openPage = [this](const QString& address) {
            opened << address;
            return true;
        };
        window->show();
        settle();
        return *window;
    }
    void click(const QString& text)
    {
        QAbstractButton* b = button(window.get(), text);
        ASSERT_TRUE(b) << text.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        clock.runPending();
        settle();
    }

    platform::FakeScheduler clock;
    platform::FakeGrants grants;
    testing_support::TempSupport support;
    QTemporaryDir legal;
    std::unique_ptr<Onboarding> window;
    Reports reports;
    QStringList opened;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::Grants> withGrants{grants};
};

TEST_F(Setup, ResumingAtTypingMarksWhatCameBefore)
{
    Onboarding& w = open(2);
    EXPECT_EQ(w.step(), Onboarding::Step::typing);
    EXPECT_EQ(doneMarks(w), QStringList({"Welcome", "Terms"}));
    EXPECT_EQ(w.progress->text(), "Step 4 of 6 · Everything runs on this computer");
    EXPECT_TRUE(w.sidebar->accessibleName().endsWith("Typing"));
    grants.microphone = true;
    w.render();
    settle();
    EXPECT_EQ(doneMarks(w), QStringList({"Welcome", "Terms", "Microphone"}));
}

TEST_F(Setup, BackComesFirstOnEveryPageButTheWelcome)
{
    grants.accessibility = true;
    Onboarding& w = open(0);
    EXPECT_EQ(buttonTexts(w), QStringList({"Set up"}));
    for (auto s : {Onboarding::Step::terms, Onboarding::Step::microphone, Onboarding::Step::typing,
                   Onboarding::Step::personal, Onboarding::Step::ready}) {
        w.flow.step = s;
        w.render();
        settle();
        ASSERT_FALSE(buttonTexts(w).isEmpty());
        EXPECT_EQ(buttonTexts(w).first(), "Back") << int(s);
    }
}

TEST_F(Setup, SidebarFollowsTheTermsGate)
{
    Onboarding& w = open(0, false);
    QTest::mouseClick(entry(w, "Ready"), Qt::LeftButton);
    settle();
    EXPECT_EQ(w.step(), Onboarding::Step::terms);
    EXPECT_TRUE(w.passed().contains(Onboarding::Step::welcome));
    EXPECT_EQ(reports.log, QStringList({"step 6"}));
    QTest::mouseClick(entry(w, "Ready"), Qt::LeftButton);
    QTest::mouseClick(entry(w, "Terms"), Qt::LeftButton);
    settle();
    EXPECT_EQ(reports.log, QStringList({"step 6"}));
}

TEST_F(Setup, AgreeingRecordsOnceAndMovesOn)
{
    Onboarding& w = open(6, false);
    QAbstractButton* agree = button(&w, "I agree");
    ASSERT_TRUE(agree);
    EXPECT_FALSE(agree->isEnabled());
    // Read to the end, tick the box, then Return presses the primary button.
    QScrollBar* bar = w.agreementPane->viewer->text()->verticalScrollBar();
    bar->setValue(bar->maximum());
    w.agreementPane->viewer->checkEnd();
    settle();
    w.agreementPane->agree->setOn(true);
    settle();
    EXPECT_TRUE(agree->isEnabled());
    QTest::keyClick(agree, Qt::Key_Return);
    click("I agree");
    EXPECT_EQ(reports.agreements, 1);
    EXPECT_TRUE(w.agreed());
    EXPECT_EQ(w.step(), Onboarding::Step::microphone);
}

TEST_F(Setup, AlreadyAgreedNeverCallsOnAgree)
{
    Onboarding& w = open(6, true);
    QAbstractButton* agree = button(&w, "I agree");
    ASSERT_TRUE(agree);
    EXPECT_TRUE(agree->isEnabled());
    click("I agree");
    EXPECT_EQ(reports.agreements, 0);
    EXPECT_EQ(w.step(), Onboarding::Step::microphone);
    EXPECT_EQ(reports.log, QStringList({"step 1"}));
}

TEST_F(Setup, QuitOnTheTermsPageRecordsNothing)
{
    Onboarding& w = open(6, false);
    click("Quit");
    EXPECT_EQ(reports.log, QStringList({"quit"}));
    EXPECT_EQ(reports.agreements, 0);
    EXPECT_EQ(w.step(), Onboarding::Step::terms);
}

TEST_F(Setup, MicrophoneAllowedOnRequestShowsTheLevelBar)
{
    Onboarding& w = open(1);
    EXPECT_TRUE(showsText(&w, "Off"));
    grants.microphoneOnRequest = true;
    click("Turn on microphone");
    EXPECT_EQ(grants.microphoneRequests, 1);
    EXPECT_TRUE(showsText(&w, "Allowed."));
    EXPECT_TRUE(showsText(&w, "✓  On"));
    EXPECT_TRUE(w.levelMeter);
    EXPECT_TRUE(button(&w, "Continue"));
}

TEST_F(Setup, MicrophoneRefusedPollsUntilItIsOn)
{
    Onboarding& w = open(1);
    click("Turn on microphone");
    ASSERT_TRUE(button(&w, "Open System Settings"));
    click("Open System Settings");
    EXPECT_EQ(opened, QStringList({Permissions::microphonePane}));
    EXPECT_FALSE(w.levelMeter);
    grants.microphone = true;
    clock.advance(1.0);
    settle();
    EXPECT_TRUE(showsText(&w, "Allowed."));
    EXPECT_FALSE(w.micPoll);
}

TEST_F(Setup, TypingTrustedShowsContinueAndNoLater)
{
    grants.accessibility = true;
    Onboarding& w = open(2);
    EXPECT_EQ(buttonTexts(w), QStringList({"Back", "Continue"}));
    EXPECT_TRUE(showsText(&w, "Allowed. Your words land right at your cursor."));
    EXPECT_FALSE(w.trustPoll);
}

TEST_F(Setup, TypingVisitChecksThenWaitsThenOffersARestart)
{
    Onboarding& w = open(2);
    EXPECT_EQ(buttonTexts(w), QStringList({"Back", "Later", "Switch on assistive technologies"}));
    EXPECT_EQ(grants.accessibilityRequests, 0) << "nothing is switched on before the click";
    click("Switch on assistive technologies");
    EXPECT_EQ(grants.accessibilityRequests, 1);
    EXPECT_EQ(opened, QStringList({Permissions::accessibilityPane}));
    EXPECT_EQ(buttonTexts(w), QStringList({"Back", "Later", "Restart Pellix"}));
    EXPECT_TRUE(showsText(&w, "Waiting"));

    // Back from the settings program, still without trust: a 5-second re-check.
    w.appBecameActive();
    settle();
    EXPECT_TRUE(showsText(&w, "Checking…"));
    clock.advance(5.0);
    settle();
    EXPECT_TRUE(showsText(&w, "Checking…"));
    clock.advance(0.2);
    settle();
    EXPECT_TRUE(showsText(&w, "Waiting"));
    // Its end stays set: a second return shows "Waiting" at once.
    w.appBecameActive();
    settle();
    EXPECT_TRUE(showsText(&w, "Waiting"));
    click("Restart Pellix");
    EXPECT_EQ(reports.log.last(), "relaunch");
}

TEST_F(Setup, TrustGrantedWhileWaitingIsSeenWithinAPoll)
{
    Onboarding& w = open(2);
    grants.accessibility = true;
    clock.advance(0.7);
    settle();
    EXPECT_TRUE(showsText(&w, "Allowed. Your words land right at your cursor."));
    EXPECT_EQ(buttonTexts(w), QStringList({"Back", "Continue"}));
}

TEST_F(Setup, PersonalNeedsAFirstNameAndAGoodEmail)
{
    grants.accessibility = true;
    Onboarding& w = open(4);
    clock.runPending();
    ASSERT_EQ(w.personalFields.size(), 7);
    PaddedField* first = w.personalFields[0].second;
    PaddedField* email = w.personalFields[2].second;
    click("Continue");
    EXPECT_TRUE(w.personalError->isVisibleTo(&w));
    EXPECT_EQ(w.focusWidget(), first);
    EXPECT_EQ(w.step(), Onboarding::Step::personal);

    QTest::keyClicks(first, "  Alex ");
    QTest::keyClicks(w.personalFields[1].second, "Morgan");
    QTest::keyClicks(email, "alex@example");
    click("Continue");
    EXPECT_EQ(w.step(), Onboarding::Step::personal);
    EXPECT_EQ(w.focusWidget(), email);

    QTest::keyClicks(email, ".com");
    click("Continue");
    EXPECT_EQ(w.step(), Onboarding::Step::ready);
    // Handed over as the step is done, not only at the finish: the address
    // on its own too, the only one, whole.
    ASSERT_TRUE(reports.log.contains("phrases 4"));
    EXPECT_EQ(reports.log.filter("email "), QStringList({"email alex@example.com"}));
    EXPECT_LT(reports.log.indexOf("email alex@example.com"), reports.log.indexOf("phrases 4"));
    QStringList said;
    for (const auto& p : reports.phrases)
        said << p.phrase + "=" + p.value;
    EXPECT_EQ(said, QStringList({"my name=Alex Morgan", "my first name=Alex", "my last name=Morgan",
                                 "my email=alex@example.com"}));
    EXPECT_TRUE(showsText(&w, "“Pellix, my name”"));
    EXPECT_TRUE(showsText(&w, "Types your name."));
    EXPECT_FALSE(showsText(&w, "Typing is off"));
}

TEST_F(Setup, GoingBackKeepsWhatWasTyped)
{
    Onboarding& w = open(4);
    QTest::keyClicks(w.personalFields[0].second, "Alex");
    click("Back");
    EXPECT_EQ(w.step(), Onboarding::Step::typing);
    EXPECT_FALSE(reports.log.contains("phrases 2"));
    QTest::mouseClick(entry(w, "Make it yours"), Qt::LeftButton);
    settle();
    EXPECT_EQ(w.personalFields[0].second->text(), "Alex");
    // The sidebar's "Ready" while the first name is missing comes back with the error.
    w.personalFields[0].second->clear();
    QTest::mouseClick(entry(w, "Ready"), Qt::LeftButton);
    settle();
    EXPECT_EQ(w.step(), Onboarding::Step::personal);
    EXPECT_TRUE(w.personalError->isVisibleTo(&w));
}

TEST_F(Setup, FinishReportsInOrderAndCloses)
{
    Onboarding& w = open(5);
    EXPECT_TRUE(showsText(&w, "Typing is off"));
    BrandSwitch* usage = shown<BrandSwitch>(&w).value(0);
    ASSERT_TRUE(usage);
    const bool start = usage->isOn();
    QTest::mouseClick(usage, Qt::LeftButton);
    QTest::keyClick(button(&w, "Start dictating"), Qt::Key_Return);
    click("Start dictating");
    EXPECT_EQ(reports.log, QStringList({"step -1", QString("usage %1").arg(!start), "phrases 0", "finish 0"}));
    EXPECT_FALSE(w.isVisible());
}

// Every page fits its fixed window or scrolls; the usage switch decides
// what is sent, so it stays in view and answers a click wherever the page
// is scrolled, with typing off (the longest ready page) and larger type.
TEST_F(Setup, TheUsageSwitchIsAlwaysInViewAndEveryPageScrolls)
{
    for (int grow : {0, 6}) {
        QFont font = QApplication::font();
        const QFont before = font;
        if (grow)
            font.setPointSize(font.pointSize() + grow), QApplication::setFont(font);
        Onboarding& w = open(5);
        EXPECT_TRUE(showsText(&w, "Typing is off"));
        BrandSwitch* usage = shown<BrandSwitch>(&w).value(0);
        ASSERT_TRUE(usage);
        for (int value : {0, w.scroll->verticalScrollBar()->maximum()}) {
            w.scroll->verticalScrollBar()->setValue(value);
            settle();
            const QRect place(usage->mapTo(&w, QPoint(0, 0)), usage->size());
            EXPECT_TRUE(QRect(0, 0, w.width(), w.height() - 57).contains(place)) << grow << " " << value;
            EXPECT_FALSE(usage->visibleRegion().isEmpty()) << "nothing lies over it";
        }
        const bool was = w.shareCounts;
        QTest::mouseClick(usage, Qt::LeftButton);
        EXPECT_NE(w.shareCounts, was);
        // Whatever the page holds, its last view can be scrolled into sight.
        QWidget* last = w.body->stack()->itemAt(w.body->stack()->count() - 1)->widget();
        w.scroll->ensureWidgetVisible(last);
        settle();
        const QRect lastPlace(last->mapTo(w.scroll->viewport(), QPoint(0, 0)), last->size());
        EXPECT_TRUE(w.scroll->viewport()->rect().contains(lastPlace)) << grow;
        window.reset();
        QApplication::setFont(before);
    }
}

TEST_F(Setup, PersonalAndReadyPagesSayHowFarTheSpeechModelHasCome)
{
    for (int step : {4, 5}) {
        Onboarding& w = open(step);
        ASSERT_TRUE(w.modelLine) << step;
        EXPECT_TRUE(w.modelLine->isVisibleTo(&w));
        EXPECT_EQ(w.modelLine->text(), Onboarding::backgroundFetch().line());
        // Nothing answers at the tests' model address: the line follows the
        // fetch of Quick to its end, says why, and where a copy made by hand goes.
        const QString offline = "Quick didn’t finish downloading: there’s no connection. "
                                + ModelDownloads::byHandText(ModelStore::model("quick"));
        ASSERT_TRUE(testing_support::waitUntil([&] { return w.modelLine && w.modelLine->text() == offline; }))
            << w.modelLine->text().toStdString();
    }
}

TEST_F(Setup, TurnOnGoesBackToTyping)
{
    Onboarding& w = open(5);
    click("Turn on");
    EXPECT_EQ(w.step(), Onboarding::Step::typing);
    EXPECT_EQ(reports.log, QStringList({"step 2"}));
}

TEST(Keycaps, CapsOfALabel)
{
    EXPECT_EQ(Keycaps::caps("⌘E"), QStringList({"⌘", "E"}));
    EXPECT_EQ(Keycaps::caps("⌃⌥Space"), QStringList({"⌃", "⌥", "Space"}));
    EXPECT_EQ(Keycaps::caps("Super+E"), QStringList({"Super", "E"}));
    EXPECT_EQ(Keycaps::caps("Ctrl++"), QStringList({"Ctrl", "+"}));
    EXPECT_EQ(Keycaps::capWidth("E"), 44);
    EXPECT_EQ(Keycaps::capWidth("Super"), 89);
    Keycaps keys("⌘E");
    QList<Keycaps::Cap*> caps;
    for (QWidget* w : keys.findChildren<QWidget*>())
        if (auto* cap = dynamic_cast<Keycaps::Cap*>(w))
            caps << cap;
    ASSERT_EQ(caps.size(), 2);
    EXPECT_EQ(caps[0]->size(), QSize(44, 44));
    EXPECT_EQ(keys.accessibleName(), "Your key: ⌘E");
}

TEST(Waiting, PulsesUnlessMotionIsReduced)
{
    platform::FakeScheduler clock;
    const testing_support::Installed<platform::Scheduler> withClock(clock);
    EXPECT_DOUBLE_EQ(Waiting::pulse(0), 1);
    EXPECT_DOUBLE_EQ(Waiting::pulse(0.7), 0.25);
    EXPECT_DOUBLE_EQ(Waiting::pulse(1.4), 1);
    Motion::setReducedForTesting(false);
    EXPECT_TRUE(Waiting("Waiting").pulsing());
    Motion::setReducedForTesting(true);
    EXPECT_FALSE(Waiting("Waiting").pulsing());
    Motion::setReducedForTesting(std::nullopt);
}

} // namespace
