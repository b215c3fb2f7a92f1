#include "platform/FakeScheduler.h"
#include "presentation/IdlePrompt.h"
#include "support/Installed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

class IdlePromptTest : public ::testing::Test {
protected:
    ~IdlePromptTest() override
    {
        if (IdlePrompt::current())
            IdlePrompt::current()->dismiss();
        settle();
    }
    // Lets the fades run out (they are animations on real time).
    static void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    platform::FakeScheduler clock;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

} // namespace

TEST(IdlePromptRules, CountdownAndPlace)
{
    const std::pair<double, QString> counts[] = {
        {9.5, "Stopping in 10s"}, {7.2, "Stopping in 8s"}, {8.0, "Stopping in 8s"},
        {0.01, "Stopping in 1s"}, {0, "Stopping in 0s"},   {-3, "Stopping in 0s"},
    };
    for (const auto& [left, text] : counts)
        EXPECT_EQ(IdlePrompt::countdownText(left), text) << left;

    const std::vector<Screens::Area> screens = {
        {QRectF(0, 0, 1440, 900), QRectF(0, 40, 1440, 835)},
        {QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)},
    };
    const QSizeF card(380, 120);
    EXPECT_EQ(*IdlePrompt::place(card, screens, {100, 100}), QPointF(720 - 190, 40 + 28));
    EXPECT_EQ(*IdlePrompt::place(card, screens, {2000, 500}), QPointF(2400 - 190, 28));
    EXPECT_EQ(*IdlePrompt::place(card, screens, {-500, 0}), QPointF(530, 68)) << "off every screen: the main one";
    EXPECT_FALSE(IdlePrompt::place(card, {}, {0, 0}));
}

TEST_F(IdlePromptTest, CountsDownWithoutActingAtZero)
{
    int kept = 0, stopped = 0;
    IdlePrompt* prompt = IdlePrompt::show(20, [&] { ++kept; }, [&] { ++stopped; });
    EXPECT_EQ(IdlePrompt::current(), prompt);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->countdownLabel()->text(), "Stopping in 20s");
    clock.advance(5.2);
    EXPECT_EQ(prompt->countdownLabel()->text(), "Stopping in 15s");
    clock.advance(30);
    EXPECT_EQ(prompt->countdownLabel()->text(), "Stopping in 0s");
    EXPECT_EQ(IdlePrompt::current(), prompt) << "stopping is the owner's job";
    EXPECT_EQ(kept + stopped, 0);
}

TEST_F(IdlePromptTest, ButtonsDismissBeforeTheirCallback)
{
    for (const bool keep : {true, false}) {
        QStringList ran;
        QPointer<IdlePrompt> prompt = IdlePrompt::show(
            10,
            [&] { ran << (IdlePrompt::current() ? "keep while shown" : "keep"); },
            [&] { ran << (IdlePrompt::current() ? "stop while shown" : "stop"); });
        (keep ? prompt->keepButton() : prompt->stopButton())->click();
        EXPECT_EQ(ran, QStringList{keep ? "keep" : "stop"});
        EXPECT_TRUE(prompt->dismissed());
        EXPECT_EQ(IdlePrompt::current(), nullptr);
        settle();
        EXPECT_TRUE(prompt.isNull()) << "gone once faded out";
    }
}

TEST_F(IdlePromptTest, NewPromptReplacesTheOldOneAndDismissStopsTheCount)
{
    QPointer<IdlePrompt> first = IdlePrompt::show(10, nullptr, nullptr);
    QPointer<IdlePrompt> second = IdlePrompt::show(30, nullptr, nullptr);
    EXPECT_TRUE(first->dismissed());
    EXPECT_EQ(IdlePrompt::current(), second.data());

    const QString before = second->countdownLabel()->text();
    second->dismiss();
    EXPECT_EQ(IdlePrompt::current(), nullptr);
    clock.advance(5);
    EXPECT_EQ(second->countdownLabel()->text(), before);
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

TEST_F(IdlePromptTest, NeverTakesTheFocus)
{
    IdlePrompt* prompt = IdlePrompt::show(10, nullptr, nullptr);
    EXPECT_TRUE(prompt->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(prompt->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(prompt->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(prompt->keepButton()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(prompt->stopButton()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(prompt->width(), 380);
}
