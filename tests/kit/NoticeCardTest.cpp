#include "KitTesting.h"

#include "support/Installed.h"
#include "support/TestSupport.h"
#include "foundation/UserDefaults.h"
#include "platform/FakeInputMonitor.h"
#include "platform/FakeScheduler.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/NoticeCard.h"
#include "presentation/kit/Nudges.h"

#include <QAccessible>
#include <QTest>

using namespace kittest;

namespace {

class NoticeCardTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        NoticeCard::setMonitorMaker([this] {
            auto m = std::make_unique<platform::FakeInputMonitor>();
            monitor = m.get();
            return m;
        });
    }
    void TearDown() override
    {
        if (NoticeCard::current())
            NoticeCard::current()->dismiss(false);
        NoticeCard::setMonitorMaker(nullptr);
        Nudges::hooks.reset();
        Kit::setReduceMotion(false);
        KitTest::TearDown();
    }

    platform::FakeScheduler clock;
    platform::FakeInputMonitor* monitor = nullptr;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

NoticeCard::Content restart(std::function<void()> run = {})
{
    return {QStringLiteral("Restart Pellix to finish"),
            QStringLiteral("If you switched typing on in your system settings, a quick restart lets Pellix see it."),
            QStringLiteral("Restart"), std::move(run)};
}

TEST(NoticePlacement, BottomRightOfTheVisibleFrame)
{
    EXPECT_EQ(NoticeCard::place({320, 120}, QRectF(0, 40, 1280, 760)), QPointF(936, 136));
    EXPECT_EQ(NoticeCard::place({320, 120}, QRectF()), QPointF(-344, 96)); // no screen
}

// Where the focused window is, the card goes elsewhere when the screen has
// room, and else at least off its controls (y up, a 1280 × 760 visible frame).
TEST(NoticePlacement, ClearOfTheFocusedWindowAndItsControls)
{
    const QRectF visible(0, 40, 1280, 760);
    const QSizeF size(320, 120);
    const QPointF corner(936, 136), topRight(936, 656), bottomLeft(24, 136), middleRight(936, 360);
    const QRectF footButtons(900, 60, 360, 60), titleBar(0, 740, 1280, 60);
    struct Case {
        const char* what;
        std::optional<NoticeCard::Focused> focused;
        QPointF expected;
    } cases[] = {
        {"nothing focused", std::nullopt, corner},
        {"a window on the left", NoticeCard::Focused{QRectF(0, 40, 600, 760), {}}, corner},
        {"a dialog in the bottom-right corner", NoticeCard::Focused{QRectF(800, 60, 460, 300), {footButtons}}, topRight},
        {"a tall window on the right", NoticeCard::Focused{QRectF(700, 40, 580, 760), {}}, bottomLeft},
        {"a window over all but its buttons' row", NoticeCard::Focused{visible, {footButtons}}, corner},
        {"a window whose buttons sit where the card would",
         NoticeCard::Focused{visible, {QRectF(0, 120, 1280, 60), titleBar}}, middleRight},
        {"a window with controls everywhere", NoticeCard::Focused{visible, {visible}}, corner},
    };
    for (const Case& c : cases) {
        const QPointF at = NoticeCard::place(size, visible, c.focused);
        EXPECT_EQ(at, c.expected) << c.what;
        if (c.focused && at != corner) {
            for (const QRectF& control : c.focused->controls)
                EXPECT_FALSE(QRectF(at, size).intersects(control)) << c.what;
        }
    }
}

TEST_F(NoticeCardTest, CardLayout)
{
    NoticeCard* card = NoticeCard::show(restart(), 30);
    ASSERT_EQ(NoticeCard::current(), card);
    EXPECT_EQ(card->panel()->width(), 320);
    EXPECT_TRUE(card->panel()->isVisible());
    EXPECT_TRUE(card->panel()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    ASSERT_NE(card->view()->actionButton(), nullptr);
    EXPECT_EQ(card->view()->actionButton()->text(), QStringLiteral("Restart"));
    EXPECT_EQ(card->view()->closeMark()->accessibleName(), QStringLiteral("Close"));
    EXPECT_EQ(card->view()->closeMark()->geometry().right(), 320 - 12 - 1);
    EXPECT_EQ(card->view()->accessibleName(), QStringLiteral("Restart Pellix to finish"));
    const int withAction = card->panel()->height();

    NoticeCard* plain = NoticeCard::show({restart().title, restart().body, std::nullopt, {}}, 30);
    EXPECT_EQ(plain->view()->actionButton(), nullptr);
    EXPECT_EQ(withAction - plain->panel()->height(), 12 + 32); // no button and no extra spacing

    const int shortBody = plain->panel()->height();
    NoticeCard* longer = NoticeCard::show({QStringLiteral("Title"), restart().body.repeated(4), std::nullopt, {}}, 30);
    EXPECT_GT(longer->panel()->height(), shortBody);
}

TEST_F(NoticeCardTest, NewCardReplacesTheOldAtOnceAndItsTimerNeverFires)
{
    NoticeCard::show(restart(), 5);
    QPointer<QWidget> oldPanel = NoticeCard::current()->panel();
    NoticeCard* second = NoticeCard::show({QStringLiteral("Second"), QStringLiteral("Body"), std::nullopt, {}}, 30);
    EXPECT_FALSE(oldPanel && oldPanel->isVisible()); // gone without a fade
    clock.advance(10);
    EXPECT_EQ(NoticeCard::current(), second);
    clock.advance(21);
    EXPECT_EQ(NoticeCard::current(), nullptr);
}

TEST_F(NoticeCardTest, CloseActionAndClicksElsewhere)
{
    int runs = 0;
    NoticeCard::show(restart([&] {
                         ++runs;
                         EXPECT_EQ(NoticeCard::current(), nullptr); // dismissed first, then run
                     }),
                     30);
    QTest::mouseClick(NoticeCard::current()->view()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    NoticeCard::show(restart(), 30);
    QTest::mouseClick(NoticeCard::current()->view()->closeMark(), Qt::LeftButton);
    EXPECT_EQ(NoticeCard::current(), nullptr);

    NoticeCard::show(restart(), 30);
    ASSERT_TRUE(monitor && monitor->started());
    monitor->press(platform::InputPress::keyDown); // typing in another program leaves it up
    monitor->press(platform::InputPress::rightMouseDown);
    EXPECT_NE(NoticeCard::current(), nullptr);
    monitor->press(platform::InputPress::leftMouseDown); // a click in another program
    EXPECT_EQ(NoticeCard::current(), nullptr);
    EXPECT_FALSE(monitor->started());

    NoticeCard::show(restart(), 30);
    monitor->press(platform::InputPress::escapeDown); // Escape in another program
    EXPECT_EQ(NoticeCard::current(), nullptr);
}

TEST_F(NoticeCardTest, SlidesUpUnlessMotionIsReduced)
{
    NoticeCard* card = NoticeCard::show(restart(), 30);
    const QPoint start = card->panel()->pos();
    EXPECT_TRUE(eventually([&] { return card->panel()->windowOpacity() == 1.0; }));
    EXPECT_EQ(card->panel()->pos(), start - QPoint(0, 16)); // 16 points up
    Kit::setReduceMotion(true);
    card = NoticeCard::show(restart(), 30);
    const QPoint still = card->panel()->pos();
    EXPECT_TRUE(eventually([&] { return card->panel()->windowOpacity() == 1.0; }));
    EXPECT_EQ(card->panel()->pos(), still);
}

class NudgesTest : public NoticeCardTest {
protected:
    testing_support::TempSupport support;
    bool busy = false;
    int commandsOpened = 0;

    void installHooks()
    {
        Nudges::hooks = Nudges::Hooks{[this] { ++commandsOpened; }, {}, [this] { return busy; }};
    }
    QString shownTitle() const { return NoticeCard::current() ? NoticeCard::current()->view()->accessibleName() : QString(); }
};

TEST_F(NudgesTest, VoiceCorrectionTipOnTheThirdDictation)
{
    installHooks();
    Nudges::afterDictation(false);
    Nudges::afterDictation(false);
    clock.advance(5);
    EXPECT_EQ(NoticeCard::current(), nullptr);
    Nudges::afterDictation(false);
    clock.advance(2.4);
    EXPECT_EQ(NoticeCard::current(), nullptr);
    clock.advance(0.2);
    EXPECT_EQ(shownTitle(), QStringLiteral("Fix it with your voice"));
    EXPECT_EQ(UserDefaults::string(QStringLiteral("pellix.nudge.commands")), QStringLiteral("true"));
    QTest::mouseClick(NoticeCard::current()->view()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(commandsOpened, 1);
    clock.advance(15);
}

TEST_F(NudgesTest, BusyHoldsTheTipBackWithoutMarkingIt)
{
    installHooks();
    for (int i = 0; i < 3; ++i)
        Nudges::afterDictation(false);
    busy = true;
    clock.advance(3);
    EXPECT_EQ(NoticeCard::current(), nullptr);
    EXPECT_FALSE(UserDefaults::string(QStringLiteral("pellix.nudge.commands")));
    busy = false;
    Nudges::afterDictation(false);
    clock.advance(3);
    EXPECT_EQ(shownTitle(), QStringLiteral("Fix it with your voice"));
}

TEST_F(NudgesTest, PersonalTipFromTheTwelfthDictationOnAnotherDayAndNeverWithPhrases)
{
    for (int i = 0; i < 3; ++i)
        Nudges::afterDictation(false); // no hooks: tips still show
    clock.advance(3);
    EXPECT_EQ(shownTitle(), QStringLiteral("Fix it with your voice"));
    clock.advance(15);
    for (int i = 4; i <= 11; ++i)
        Nudges::afterDictation(false);
    clock.advance(3);
    EXPECT_EQ(NoticeCard::current(), nullptr);
    Nudges::afterDictation(false); // the twelfth, but the same day
    clock.advance(3);
    EXPECT_EQ(NoticeCard::current(), nullptr);

    clock.setNow(clock.now().addDays(1));
    Nudges::afterDictation(true); // has personal phrases
    clock.advance(3);
    EXPECT_EQ(NoticeCard::current(), nullptr);
    Nudges::afterDictation(false);
    clock.advance(3);
    EXPECT_EQ(shownTitle(), QStringLiteral("Type your email by saying it"));
    QTest::mouseClick(NoticeCard::current()->view()->actionButton(), Qt::LeftButton); // no hooks: nothing
    EXPECT_EQ(UserDefaults::string(QStringLiteral("pellix.nudge.count")), QStringLiteral("14"));
}

TEST_F(NudgesTest, TipTextsAndStoredDates)
{
    EXPECT_EQ(Nudges::commandsTip().content.body,
              QStringLiteral("Made a mistake? Say \u201CPellix, scratch that\u201D and it\u2019s gone."));
    EXPECT_EQ(Nudges::personalTip().content.action, QStringLiteral("Add yours"));
    EXPECT_FALSE(Nudges::shownToday(clock.now()));
    UserDefaults::set(QStringLiteral("pellix.nudge.last"), QStringLiteral("not a date"));
    EXPECT_FALSE(Nudges::shownToday(clock.now()));
    UserDefaults::set(QStringLiteral("pellix.nudge.last"), clock.now().toString(Qt::ISODate));
    EXPECT_TRUE(Nudges::shownToday(clock.now()));
    EXPECT_FALSE(Nudges::shownToday(clock.now().addDays(1)));
    // A count that is not a number starts again from 0.
    UserDefaults::set(QStringLiteral("pellix.nudge.count"), QStringLiteral("junk"));
    Nudges::afterDictation(false);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("pellix.nudge.count")), QStringLiteral("1"));
}

} // namespace
