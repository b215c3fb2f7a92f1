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
#include "presentation/kit/ViewFactories.h"
#include "presentation/FloatingBird.h"
#include "session/SessionTexts.h"

#include <QAccessible>
#include <QPushButton>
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

namespace {

// A hand-back card for a dictated line of 17 words, with the longest of
// the instructions such a card gives, whole or compact.
NoticeCard::Content handBack()
{
    return {SessionTexts::copiedPastePrimary(),
            QStringLiteral("Thanks for the notes from Tuesday, I will send the revised budget to the whole team "
                           "before Friday."),
            QStringLiteral("Open History"), {}};
}

QSizeF handBackSize(bool compact)
{
    const NoticeCard::Content content = handBack();
    NoticeCard::CardView view(content, nullptr, compact);
    return QSizeF(320, view.heightForWidth(320));
}

struct Dialog {
    const char* what;
    NoticeCard::Focused focused;
};

// Dialogs as a y-up screen of this size (in points) shows them: this
// program's own, with its buttons where they are, and another program's,
// with the bands where its title bar and buttons usually are.
QList<Dialog> dialogsOn(const QSizeF& screen)
{
    const double W = screen.width(), H = screen.height();
    QList<Dialog> out;
    const auto own = [](const QRectF& frame) {
        NoticeCard::Focused f{frame, {}};
        f.controls << QRectF(frame.left(), frame.bottom() - 28, frame.width(), 28);           // title bar
        f.controls << QRectF(frame.right() - 12 - 84, frame.top() + 12, 84, 32);              // Close
        f.controls << QRectF(frame.left() + 12, frame.top() + 12, 84, 32);                     // Credits
        return f;
    };
    const double w = std::min(420.0, W - 40), h = std::min(340.0, H - 40);
    out << Dialog{"the About dialog", own(QRectF((W - w) / 2, (H - h) / 2, w, h))};
    out << Dialog{"a dialog whose Close is where cards rest", own(QRectF(20, 130, W - 40, H - 170))};
    // Another program's About, drawn at the same scale.
    const double ow = std::min(400.0, W - 40), oh = std::min(480.0, H - 40);
    const QRectF frame((W - ow) / 2, (H - oh) / 2, ow, oh);
    const double top = std::min(oh, 96.0), foot = std::min(oh, 72.0);
    out << Dialog{"another program's About",
                  NoticeCard::Focused{frame, {QRectF(frame.left(), frame.bottom() - top, ow, top),
                                              QRectF(frame.left(), frame.top(), ow, foot)}}};
    return out;
}

// Whether a card of this size could rest anywhere on the screen, point by
// point, clear of the rectangles (each grown by 8 points); a card keeps 8
// points from the screen's edges too.
bool anyClearPlace(const QSizeF& size, const QRectF& visible, const QList<QRectF>& rects)
{
    for (double x = visible.left() + 8; x + size.width() <= visible.right() - 8; ++x)
        for (double y = visible.top() + 8; y + size.height() <= visible.bottom() - 8; ++y) {
            const QRectF card(QPointF(x, y), size);
            if (std::none_of(rects.cbegin(), rects.cend(),
                             [&](const QRectF& r) { return card.intersects(r.adjusted(-8, -8, 8, 8)); }))
                return true;
        }
    return false;
}

} // namespace

// On small and scaled screens, with a dialog focused and the bird at each of
// its places, a card never covers a button, a title bar or the bird: it
// rests whole where there is room, and compact where only that fits. Only
// where not even that fits anywhere on the screen (another program's dialog
// filling 1024x600 at scale 2, the bird in the middle of a dialog) does it
// cover the least of them.
TEST_F(NoticeCardTest, ACardRestsClearOfButtonsAndTheBirdOnEveryScreen)
{
    const QSizeF whole = handBackSize(false), compact = handBackSize(true);
    ASSERT_LT(compact.height(), whole.height());
    for (const QSize pixels : {QSize(1024, 600), QSize(1280, 800)})
        for (const double scale : {1.0, 1.5, 2.0}) {
            const QSizeF screen(pixels.width() / scale, pixels.height() / scale);
            const QRectF visible(QPointF(0, 0), screen);
            const std::vector<Screens::Area> screens{{visible, visible}};
            const struct {
                const char* where;
                std::optional<QPointF> centre;
            } birds[] = {{"no bird", std::nullopt},
                         {"the bird in its own place", FloatingBird::defaultCentre(screens)},
                         {"the bird where cards rest", QPointF(screen.width() - 150, 150)},
                         {"the bird top left", QPointF(60, screen.height() - 60)},
                         {"the bird in the middle", QPointF(screen.width() / 2, screen.height() / 2)}};
            for (const auto& bird : birds)
                for (const Dialog& dialog : dialogsOn(screen)) {
                    QList<QRectF> kept;
                    if (bird.where != std::string("no bird"))
                        kept << FloatingBird::restingPlace(bird.centre, screens).art;
                    const std::string what = std::to_string(pixels.width()) + "x" + std::to_string(pixels.height())
                                             + " at " + std::to_string(scale) + ", " + dialog.what + ", "
                                             + bird.where;
                    QSizeF size = whole;
                    NoticeCard::Placement at = NoticeCard::placement(size, visible, dialog.focused, kept);
                    if (!at.clear) {
                        size = compact;
                        at = NoticeCard::placement(size, visible, dialog.focused, kept);
                    }
                    const QRectF card(at.origin, size);
                    EXPECT_TRUE(visible.contains(card)) << what;
                    if (!at.clear) {
                        EXPECT_FALSE(anyClearPlace(size, visible, dialog.focused.controls + kept)) << what;
                        continue;
                    }
                    for (const QRectF& control : dialog.focused.controls + kept)
                        EXPECT_FALSE(card.intersects(control)) << what;
                }
        }
    // Nothing in the way: the bottom-right corner, whole.
    const QRectF small(0, 0, 1024, 600);
    EXPECT_EQ(NoticeCard::placement(whole, small), (NoticeCard::Placement{QPointF(1024 - 24 - whole.width(), 96), true}));
}

// The compact card never cuts what the user must do: its title (where the
// words are, which keys paste them) stays whole; the words it quotes are cut
// to a line.
TEST_F(NoticeCardTest, ACompactCardCutsTheQuotedWordsNeverTheInstruction)
{
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "whole");
        NoticeCard::CardView view(handBack(), nullptr, compact);
        view.resize(320, view.heightForWidth(320));
        view.show();
        QCoreApplication::processEvents();
        const auto labels = view.findChildren<BrandLabel*>();
        ASSERT_GE(labels.size(), 2);
        BrandLabel* title = labels[0];
        BrandLabel* body = labels[1];
        ASSERT_EQ(title->text(), SessionTexts::copiedPastePrimary());
        EXPECT_EQ(title->shownText(), title->text());
        EXPECT_GE(title->height(), title->heightForWidth(title->width())) << "every line of it shows";
        EXPECT_TRUE(QRect(QPoint(0, 0), view.size()).contains(title->geometry()));
        EXPECT_EQ(body->shownText().endsWith(QStringLiteral("…")), compact);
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

// A card never covers a control of this program's own windows (Settings'
// "Clear all" where a card rests), whether the window was there first or
// comes up, or moves, under a card already showing; also when the window is
// not the focused one.
TEST_F(NoticeCardTest, ACardKeepsOffTheControlsOfThisProgramsWindows)
{
    Kit::setReduceMotion(true);
    NoticeCard::setFocusedWindowForTesting([] { return std::optional<NoticeCard::Focused>(); });
    // Where a card rests with nothing in the way, in the screen's own terms.
    NoticeCard* probe = NoticeCard::show(restart(), 30);
    const QRect usual = probe->panel()->geometry();
    probe->dismiss(false);

    // A window whose button spans where the card would rest.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Settings"));
    auto* clearAll = new QPushButton(QStringLiteral("Clear all"), &window);
    clearAll->setGeometry(0, 0, usual.width() + 40, 40);
    window.resize(usual.width() + 40, 200);
    const auto buttonOnScreen = [&] { return QRect(clearAll->mapToGlobal(QPoint(0, 0)), clearAll->size()); };
    const auto putUnder = [&] { window.move(usual.center() - QPoint(usual.width() / 2 + 20, 20)); };
    struct Case {
        const char* what;
        bool windowFirst;
    };
    for (const Case c : {Case{"the window there first", true}, Case{"the window shown under the card", false}}) {
        SCOPED_TRACE(c.what);
        putUnder();
        if (c.windowFirst)
            window.show();
        ASSERT_TRUE(!c.windowFirst || buttonOnScreen().intersects(usual));
        NoticeCard* card = NoticeCard::show(restart(), 30);
        if (!c.windowFirst) {
            ASSERT_EQ(card->panel()->geometry(), usual);
            window.show();
            ASSERT_TRUE(buttonOnScreen().intersects(usual));
        }
        EXPECT_TRUE(eventually([&] { return !card->panel()->geometry().intersects(buttonOnScreen()); }))
            << "the card covers Clear all";
        EXPECT_TRUE(card->panel()->isVisible());
        // The window moves under the card where it rests now: it moves again.
        const QRect now = card->panel()->geometry();
        window.move(now.center() - QPoint(usual.width() / 2 + 20, 20));
        ASSERT_TRUE(buttonOnScreen().intersects(now));
        EXPECT_TRUE(eventually([&] { return !card->panel()->geometry().intersects(buttonOnScreen()); }));
        card->dismiss(false);
        window.hide();
    }
    NoticeCard::setFocusedWindowForTesting({});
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
