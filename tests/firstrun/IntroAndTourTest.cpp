// The first-run intro's frames and the guided tour, on the fake clock.
#include "firstrun/Intro.h"
#include "firstrun/Onboarding.h"
#include "firstrun/Tour.h"

#include "foundation/DockPresence.h"
#include "platform/FakeScheduler.h"
#include "platform/Grants.h"
#include "presentation/Motion.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/ViewFactories.h"
#include <QHBoxLayout>
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QTest>

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(IntroCurves, NamedCurvesAreTheirBeziers)
{
    for (auto curve : {Intro::rise, Intro::easeIn, Intro::easeOut}) {
        EXPECT_NEAR(curve(0), 0, 1e-9);
        EXPECT_NEAR(curve(1), 1, 1e-9);
        double last = 0;
        for (double x = 0.05; x <= 1; x += 0.05) {
            EXPECT_GE(curve(x), last - 1e-9);
            last = curve(x);
        }
    }
    // The ease-in / ease-out pair is symmetric about the middle.
    EXPECT_NEAR(Intro::easeIn(0.5) + Intro::easeOut(0.5), 1, 1e-6);
    EXPECT_NEAR(Intro::easeIn(0.5), 0.3154, 2e-3);
    // The rise is fast early: most of the way in the first third.
    EXPECT_GT(Intro::rise(0.3), 0.75);
}

TEST(IntroFrames, TimelineOfAnIntroLeftAlone)
{
    const std::optional<Intro::Ending> alone = Intro::Ending{3, false};
    struct Sample {
        double t;
        double bird, hello, line, veil;
        bool listening, gone;
    } samples[] = {
        {0.0, 0, 0, 0, 1, false, false},
        {0.1, 0, 0, 0, 1, false, false},
        {0.6, 1, 0, 0, 1, true, false},
        {1.15, 1, Intro::rise(0.45 / 0.55), 0, 1, true, false},
        {1.7, 1, 1, 1, 1, true, false},
        {2.0, 1, 1, 1, 1, false, false},
        {3.35, 0, 0, 0, 1, false, false},
        {3.81, 0, 0, 0, 0, false, true},
    };
    for (const Sample& s : samples) {
        const Intro::Frame f = Intro::at(s.t, alone);
        EXPECT_NEAR(f.bird, s.bird, 1e-6) << s.t;
        EXPECT_NEAR(f.hello, s.hello, 1e-6) << s.t;
        EXPECT_NEAR(f.line, s.line, 1e-6) << s.t;
        EXPECT_NEAR(f.veil, s.veil, 1e-6) << s.t;
        EXPECT_EQ(f.listening, s.listening) << s.t;
        EXPECT_EQ(f.gone, s.gone) << s.t;
    }
    // Half-way through its rise a piece is partly in and partly lifted.
    const Intro::Frame half = Intro::at(0.35, std::nullopt);
    EXPECT_GT(half.bird, 0.5);
    EXPECT_LT(half.bird, 1);
    EXPECT_NEAR(half.birdLift, 8 * (1 - half.bird), 1e-9);
    EXPECT_NEAR(Intro::at(1.0, alone).level, Intro::level(0.65), 1e-12);
    // The level swells in and fades out.
    EXPECT_DOUBLE_EQ(Intro::level(0), 0);
    EXPECT_NEAR(Intro::level(1.6), 0, 1e-12);
}

TEST(IntroFrames, EndingEarly)
{
    // Ended by a click at 0.2 s: the bird never listens, and all is gone 0.27 s later.
    const Intro::Ending early{0.2, true};
    for (double t = 0.2; t < 2; t += 0.05)
        EXPECT_FALSE(Intro::at(t, early).listening) << t;
    EXPECT_FALSE(Intro::at(0.46, early).gone);
    EXPECT_TRUE(Intro::at(0.48, early).gone);
    // Ended at 1 s: talking goes on until the veil has left.
    const Intro::Ending later{1.0, true};
    EXPECT_TRUE(Intro::at(1.2, later).listening);
    EXPECT_FALSE(Intro::at(1.3, later).listening);
    EXPECT_TRUE(Intro::at(1.3, later).gone);
}

class Screens : public testing::Test {
protected:
    void SetUp() override
    {
        Motion::setReducedForTesting(false);
    }
    void TearDown() override
    {
        setup.reset();
        Tour::resetForTesting();
        DockPresence::resetForTesting();
        settle();
        Motion::setReducedForTesting(std::nullopt);
    }
    Onboarding& open(int resumeAt)
    {
        setup = std::make_unique<Onboarding>(resumeAt, "Super+E", [](int) {}, [](bool) {}, [](const QString&) {},
                                             [](const QList<Settings::CustomPhrase>&) {}, true, [] {}, [](bool) {});
        setup->show();
        settle();
        return *setup;
    }
    platform::FakeScheduler clock;
    platform::FakeGrants grants;
    testing_support::TempSupport support;
    std::unique_ptr<Onboarding> setup;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::Grants> withGrants{grants};
};

TEST_F(Screens, IntroCoversTheWelcomeAndLeavesAfterThreeSeconds)
{
    Onboarding& w = open(0);
    ASSERT_TRUE(w.introView);
    QPointer<IntroVeil> veil = w.introView.data();
    clock.advance(1.0);
    EXPECT_TRUE(veil->frame().listening);
    clock.advance(2.0);
    EXPECT_FALSE(w.introView);
    ASSERT_TRUE(veil);
    clock.advance(0.85);
    settle();
    EXPECT_FALSE(veil);
}

TEST_F(Screens, AClickEndsTheIntroQuickly)
{
    Onboarding& w = open(0);
    QPointer<IntroVeil> veil = w.introView.data();
    clock.advance(0.5);
    QTest::mouseClick(veil, Qt::LeftButton);
    EXPECT_FALSE(w.introView);
    clock.advance(0.3);
    settle();
    EXPECT_FALSE(veil);
}

TEST_F(Screens, NoIntroWithReducedMotionOrOnALaterStep)
{
    Motion::setReducedForTesting(true);
    EXPECT_FALSE(open(0).introView);
    Motion::setReducedForTesting(false);
    EXPECT_FALSE(open(6).introView);
}

QStringList footerTexts(Tour* tour)
{
    QStringList out;
    for (int i = 0; i < tour->footer->count(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(tour->footer->itemAt(i)->widget()))
            out << b->text();
    return out;
}

int dotsOn(Tour* tour)
{
    int on = 0;
    for (int i = 0; i < tour->dots->count(); ++i)
        on += tour->dots->itemAt(i)->widget()->objectName() == "dot-on";
    return on;
}

TEST_F(Screens, TourPagesButtonsAndDots)
{
    int settingsOpened = 0, checks = 0;
    Tour::show({"Super+E", [&] { ++settingsOpened; }, [&] { ++checks; }});
    Tour* tour = Tour::current();
    ASSERT_TRUE(tour);
    struct Page {
        Tour::Step step;
        QStringList buttons;
        bool watched;
    } pages[] = {
        {Tour::Step::welcome, {"Not now", "Start"}, false},
        {Tour::Step::dictate, {"Skip the tour", "Back", "Next"}, true},
        {Tour::Step::commands, {"Skip the tour", "Back", "Next"}, true},
        {Tour::Step::settings, {"Skip the tour", "Back", "Next"}, false},
        {Tour::Step::done, {"Quick Test", "Finish"}, false},
    };
    for (const Page& page : pages) {
        settle();
        EXPECT_EQ(tour->step, page.step);
        EXPECT_EQ(footerTexts(tour), page.buttons) << int(page.step);
        EXPECT_EQ(dotsOn(tour), int(page.step) + 1);
        EXPECT_EQ(bool(tour->tryBox), page.watched) << int(page.step);
        tour->next();
    }
    EXPECT_EQ(tour->step, Tour::Step::done);
    tour->selfCheck();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(Tour::headline(Tour::Step::dictate, "Super+E"), "Press Super+E. Talk. Press it again.");
}

TEST_F(Screens, ShowingAgainStartsOverWithTheNewShortcut)
{
    Tour::show({"Super+E", [] {}, [] {}});
    Tour* tour = Tour::current();
    tour->next(), tour->next(), tour->next();
    EXPECT_EQ(tour->step, Tour::Step::settings);
    Tour::show({"Ctrl+Alt+D", [] {}, [] {}});
    EXPECT_EQ(Tour::current(), tour);
    EXPECT_EQ(tour->step, Tour::Step::welcome);
    tour->next();
    settle();
    bool found = false;
    for (QLabel* label : tour->findChildren<QLabel*>())
        found = found || (label->isVisibleTo(tour) && label->text() == "Press Ctrl+Alt+D. Talk. Press it again.");
    EXPECT_TRUE(found);
}

TEST_F(Screens, TryBoxWatchesWhatArrives)
{
    Tour::show({"Super+E", [] {}, [] {}});
    Tour* tour = Tour::current();
    tour->next();
    settle();
    clock.runPending();
    ASSERT_TRUE(tour->tryBox);
    EXPECT_EQ(QApplication::focusWidget() == tour->tryBox || !tour->isActiveWindow(), true);
    tour->tryBox->setText("  \n ");
    EXPECT_EQ(tour->tryStatus->text(), " ");
    QTest::keyClicks(tour->tryBox, "Hello");
    EXPECT_EQ(tour->tryStatus->text(), "That’s the whole product. Everything else is detail.");
    tour->tryBox->clear();
    EXPECT_EQ(tour->tryStatus->text(), " ");

    // On the commands page the line says the words went only once they are
    // gone: never while the sentence is still in the box.
    const QString vanished = QStringLiteral("If it vanished, that was you.");
    const auto say = [&](const char* heard) {
        tour->dictate(VoiceCommands::parse(QString::fromUtf8(heard), VoiceCommands::Rule::wake));
    };
    tour->next();
    settle();
    ASSERT_TRUE(tour->tryBox);
    EXPECT_EQ(tour->tryStatus->text(), " ");
    say("We ship on Friday.");
    ASSERT_EQ(tour->tryBox->text(), "We ship on Friday.");
    EXPECT_EQ(tour->tryStatus->text(), " ") << "the sentence is still there";
    say("Pellix scratch that");
    ASSERT_EQ(tour->tryBox->text().trimmed(), "");
    EXPECT_EQ(tour->tryStatus->text(), vanished);
    say("Two sentences.");
    EXPECT_EQ(tour->tryStatus->text(), " ") << "new words are said";
    say("Then one.");
    EXPECT_EQ(tour->tryStatus->text(), " ");
    say("Pellix scratch that");
    ASSERT_EQ(tour->tryBox->text().trimmed(), "Two sentences.");
    EXPECT_EQ(tour->tryStatus->text(), vanished);
}

// The window keeps one height, the tallest page's, so the buttons at its
// foot never move under the pointer from page to page; every page fits.
TEST_F(Screens, EveryPageKeepsTheWindowsHeightAndItsButtonsInPlace)
{
    Tour::show({"Super+E", [] {}, [] {}});
    Tour* tour = Tour::current();
    settle();
    // Opened centred.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(tour->geometry().center().y() - room.center().y()), 1);
    const QRect frame = tour->geometry();
    std::optional<QPoint> next;
    for (int page = 0; page < 5; ++page) {
        EXPECT_EQ(tour->geometry(), frame) << "page " << page;
        EXPECT_LE(tour->geometry().bottom(), room.bottom());
        // The page's own content fits above the footer.
        tour->layout()->activate();
        EXPECT_LE(tour->layout()->totalHeightForWidth(620), tour->height()) << "page " << page;
        for (QAbstractButton* b : tour->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(tour) || b->text() != "Next")
                continue;
            const QPoint at = b->mapTo(tour, QPoint(0, 0));
            EXPECT_EQ(at, next.value_or(at)) << "page " << page;
            next = at;
        }
        tour->next();
        settle();
    }
    EXPECT_TRUE(next);
    // Shown again with a longer shortcut, it is measured again.
    Tour::show({"Ctrl+Alt+Shift+Super+Hyper+D", [] {}, [] {}});
    settle();
    EXPECT_GE(tour->height(), frame.height());
}

} // namespace
