// A notice card on a real X server: it goes on Escape or a click in another
// program, stays while other keys are typed there or the card itself is
// clicked, and its close mark takes a real click.
#include "presentation/kit/Buttons.h"
#include "presentation/kit/NoticeCard.h"
#include "Eventually.h"

#include <QTest>

#include <gtest/gtest.h>

#include "OtherClient.h"

// Xlib's macros (None, Bool) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using testing_desktop::eventually;

NoticeCard* shownCard()
{
    NoticeCard* card = NoticeCard::show({QStringLiteral("Restart Pellix to finish"),
                                         QStringLiteral("A quick restart lets Pellix see it."), std::nullopt, {}},
                                        30);
    return card && QTest::qWaitForWindowExposed(card->panel()) ? card : nullptr;
}

bool gone()
{
    return NoticeCard::current() == nullptr;
}

} // namespace

TEST(NoticeCardDesktop, EscapeInAnotherProgramClosesItOtherKeysLeaveIt)
{
    testing_desktop::OtherClient other;
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(shownCard());
    QTest::qWait(300);

    other.key(other.keycodeOf(XK_a));
    QTest::qWait(300);
    EXPECT_FALSE(gone());

    other.key(other.keycodeOf(XK_Escape));
    EXPECT_TRUE(eventually(gone));
}

TEST(NoticeCardDesktop, AClickOnTheCardKeepsItItsCloseMarkClosesIt)
{
    testing_desktop::OtherClient other;
    ASSERT_TRUE(other.ready());
    NoticeCard* card = shownCard();
    ASSERT_TRUE(card);
    QTest::qWait(300); // settled after its slide

    const QPoint body = card->panel()->mapToGlobal(QPoint(40, card->panel()->height() - 12));
    other.moveTo(body.x(), body.y());
    other.button(1);
    QTest::qWait(300);
    EXPECT_FALSE(gone());

    TextButton* close = card->view()->closeMark();
    const QPoint mark = close->mapToGlobal(close->rect().center());
    other.moveTo(mark.x(), mark.y());
    other.button(1);
    EXPECT_TRUE(eventually(gone));
}
