// A hand-back card beside another program's dialog, met with the pointer
// as a user meets it: the dialog opened from its menu, the card up while it
// has the focus, and a click on the dialog's Close button. Run on a small
// laptop's screen (PELLIX_SCREEN=1024x600) and on the usual one.
#include "AtspiTree.h"

#include "GtkEditor.h"
#include "presentation/Screens.h"
#include "presentation/kit/NoticeCard.h"
#include "Screenshot.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include "Pointer.h"

namespace {

using testing_desktop::eventually;

// The X window of the program's shown window with this name, or 0.
unsigned long shownWindow(qint64 pid, const QString& name)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                              name});
    if (!search.waitForFinished(30000) || search.exitCode() != 0)
        return 0;
    return QString::fromUtf8(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed().toULong();
}

QPoint centreOf(const std::optional<testing_desktop::AccessibleControl>& control)
{
    return control ? control->onScreen.center() : QPoint();
}

} // namespace

TEST(NoticeCardPointer, AClickOnTheAboutDialogsCloseClosesItWithAHandBackCardUp)
{
    testing_desktop::Pointer pointer;
    ASSERT_TRUE(pointer.ready());
    testing_desktop::GtkEditor editor;
    ASSERT_TRUE(editor.ready()) << "mousepad did not start";
    ASSERT_TRUE(editor.activate());

    // Help, then About, by pointer.
    std::optional<testing_desktop::AccessibleControl> help, about, close;
    ASSERT_TRUE(eventually([&] { return bool(help = testing_desktop::findAccessible(editor.pid, "Help", ATSPI_ROLE_MENU)); }));
    ASSERT_TRUE(pointer.clickOver(centreOf(help)));
    ASSERT_TRUE(eventually([&] {
        return bool(about = testing_desktop::findAccessible(editor.pid, "About", ATSPI_ROLE_MENU_ITEM));
    }));
    ASSERT_TRUE(pointer.clickOver(centreOf(about)));
    unsigned long dialog = 0;
    ASSERT_TRUE(eventually([&] { return (dialog = shownWindow(editor.pid, QStringLiteral("^About"))) != 0; }));
    ASSERT_TRUE(eventually([&] {
        return bool(close = testing_desktop::findAccessible(editor.pid, "Close", ATSPI_ROLE_PUSH_BUTTON));
    }));

    // The card for a line of 17 words, its action ready to open History;
    // gone with the test, whatever its end.
    const auto noCard = qScopeGuard([] {
        if (NoticeCard::current())
            NoticeCard::current()->dismiss(false);
    });
    bool historyOpened = false;
    NoticeCard* card = NoticeCard::show(
        {QStringLiteral("Couldn’t type here, so it’s copied"),
         QStringLiteral("Thanks for the notes from Tuesday, I will send the revised budget to the whole team before "
                        "Friday."),
         QStringLiteral("Open History"), [&] { historyOpened = true; }},
        NoticeCard::kUntilClosed);
    ASSERT_TRUE(card && QTest::qWaitForWindowExposed(card->panel()));
    // Settled where it rests, after its slide.
    const QRectF resting = *NoticeCard::currentFrame();
    ASSERT_TRUE(eventually([&] {
        return card->panel()->pos() == Screens::toQt(resting.topLeft(), resting.size());
    }));
    testing_desktop::keepScreenshot(card->panel(), "hand-back-card-beside-about");

    // The dialog's Close is the dialog's, not the card's, under the pointer.
    ASSERT_TRUE(pointer.clickAt(centreOf(close), dialog));
    EXPECT_TRUE(eventually([&] { return shownWindow(editor.pid, QStringLiteral("^About")) == 0; }))
        << "the About dialog closes";
    EXPECT_FALSE(historyOpened);
    EXPECT_EQ(NoticeCard::current(), card) << "the card stays until it is answered";
}
