// A notice card on a real X server: it goes on Escape or a click in another
// program, stays while other keys are typed there or the card itself is
// clicked, and its close mark takes a real click.
#include "presentation/kit/Buttons.h"
#include "presentation/kit/NoticeCard.h"
#include "Eventually.h"
#include "Screenshot.h"

#include <QAbstractAnimation>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "OtherClient.h"
#include "WindowManager.h"

// Xlib's macros (None, Bool) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

// The card has slid and faded in: it rests where it stays.
bool settled(NoticeCard* card)
{
    return card && eventually([&] {
               return card->panel()->windowOpacity() >= 1.0 && !card->panel()->findChild<QAbstractAnimation*>();
           });
}

} // namespace

TEST(NoticeCardDesktop, EscapeInAnotherProgramClosesItOtherKeysLeaveIt)
{
    testing_desktop::OtherClient other;
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(settled(shownCard()));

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
    ASSERT_TRUE(settled(card));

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

// A card's panel in the X server's pixels.
QRect inPixels(const QWidget* panel)
{
    const double scale = panel->devicePixelRatioF();
    const QRect g = panel->geometry();
    return QRect(QPoint(int(g.x() * scale), int(g.y() * scale)), QSize(int(g.width() * scale), int(g.height() * scale)));
}

// A card comes up away from the window the user is in: another program's
// window in the corner where cards go, then a dialog of this program with
// its buttons at its foot in that corner.
TEST(NoticeCardDesktop, ACardKeepsOffTheFocusedWindow)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    const int w = int(460 * scale), h = int(300 * scale);
    const int x = int(free.right() * scale) - w - 20, y = int(free.bottom() * scale) - h - 20;
    const ::Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, w, h, 0, 0, 0xe0e0e0);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x, hints.y = y, hints.width = w, hints.height = h;
    XSetWMNormalHints(dpy, other, &hints);
    XStoreName(dpy, other, "Another program");
    XMapWindow(dpy, other);
    XSync(dpy, False);
    ASSERT_TRUE(eventually([&] {
        return QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(other)}) == 0;
    }));
    NoticeCard* card = shownCard();
    ASSERT_TRUE(settled(card));
    const QRect frame = testing_desktop::serverFrame(other);
    EXPECT_FALSE(inPixels(card->panel()).intersects(frame))
        << "card " << inPixels(card->panel()).x() << "," << inPixels(card->panel()).y() << " over the window at "
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    testing_desktop::keepScreenshot(card->panel(), "notice-card-beside-another-window");
    card->dismiss(false);
    XDestroyWindow(dpy, other);
    XCloseDisplay(dpy);

    QDialog dialog;
    dialog.setWindowTitle("A dialog");
    auto* column = new QVBoxLayout(&dialog);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton("Close");
    row->addWidget(close);
    column->addLayout(row);
    // Its Close button where a card usually rests, a little above the screen's foot.
    dialog.setGeometry(free.left() + 20, free.top() + 40, free.width() - 40, free.height() - 40 - 130);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    card = shownCard();
    ASSERT_TRUE(settled(card));
    const QRect button(close->mapToGlobal(QPoint(0, 0)), close->size());
    EXPECT_FALSE(card->panel()->geometry().intersects(button)) << "the card covers the dialog's Close button";
    const QRect bar(dialog.frameGeometry().topLeft(), QSize(dialog.frameGeometry().width(),
                                                            dialog.geometry().top() - dialog.frameGeometry().top()));
    EXPECT_FALSE(card->panel()->geometry().intersects(bar)) << "the card covers the dialog's title bar";
    const QRect whole = dialog.frameGeometry().united(card->panel()->geometry());
    QGuiApplication::primaryScreen()->grabWindow(0, whole.x(), whole.y(), whole.width(), whole.height())
        .save(qEnvironmentVariable("PELLIX_REVIEW_DIR", "/nonexistent") + "/notice-card-over-a-dialog.png");
    card->dismiss(false);
}
