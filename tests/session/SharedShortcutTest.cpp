// The shortcut when another program holds it too (window managers often bind
// Super+E): the press still starts and stops a take, whether or not the
// accessibility bus is on, and the user is told once for each shortcut.
#include "AppHarness.h"

#include "audio/ModelDownloads.h"
#include "audio/ModelStore.h"
#include "presentation/kit/NoticeCard.h"
#include "settings_window/HotkeyRow.h"
#include "settings_window/SettingsWindow.h"
#include "support/TestSupport.h"

#include "../foundation/LocalHttpServer.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace session_tests {
namespace {

using Chord = platform::FakeGlobalKeys::Chord;

const Chord kSuperE{XK_e, platform::ModSuper};
const Chord kCtrlAltSpace{XK_space, platform::ModControl | platform::ModAlt};

void pressShortcut(AppHarness& h, const Chord& chord)
{
    h.desk.globalKeys.press(platform::KeyEvent{chord.keysym, chord.modifiers, false, false, 0});
    h.settle();
}

void dismissNotice()
{
    if (NoticeCard* card = NoticeCard::current())
        card->dismiss(false);
}

TEST(SharedShortcut, APressStartsAndStopsATakeWithTheBusOnOrOff)
{
    for (bool bus : {true, false}) {
        AppHarness h(false);
        h.desk.globalKeys.heldByOthers << kSuperE;
        h.grants.accessibility = bus;
        h.desk.accessibility.isTrusted = bus;
        h.app->start();
        h.settle();
        EXPECT_TRUE(h.app->shortcutShared()) << bus;
        EXPECT_TRUE(h.systemLog.contains(QStringLiteral("Pellix: another program holds the hotkey too — both act on it")))
            << bus;

        pressShortcut(h, kSuperE);
        EXPECT_TRUE(h.app->recorder.isRecording()) << "bus " << bus;
        EXPECT_FALSE(h.app->session.isOff()) << bus;
        pressShortcut(h, kSuperE);
        EXPECT_FALSE(h.app->recorder.isRecording()) << "bus " << bus;
        dismissNotice();
    }
}

TEST(SharedShortcut, TheNoticeIsShownOnceForEachShortcut)
{
    AppHarness h(false);
    h.desk.globalKeys.heldByOthers << kSuperE << kCtrlAltSpace;
    h.app->start();
    NoticeCard* card = NoticeCard::current();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->view()->accessibleName(), QStringLiteral("Another program uses Super+E too"));
    dismissNotice();

    // The next start, same shortcut: nothing.
    h.app->noticeSharedShortcut();
    EXPECT_EQ(NoticeCard::current(), nullptr);

    // Another shortcut that is also taken is news; a free one is not.
    Settings edited = h.app->settings;
    edited.hotkey = {QStringLiteral("SPACE"), true, true, false, false};
    h.app->applySettings(edited);
    h.app->noticeSharedShortcut();
    ASSERT_NE(NoticeCard::current(), nullptr);
    EXPECT_EQ(NoticeCard::current()->view()->accessibleName(), QStringLiteral("Another program uses Ctrl+Alt+SPACE too"));
    dismissNotice();
    edited.hotkey = {QStringLiteral("K"), true, true, false, false};
    h.app->applySettings(edited);
    EXPECT_FALSE(h.app->shortcutShared());
    h.app->noticeSharedShortcut();
    EXPECT_EQ(NoticeCard::current(), nullptr);
    edited.hotkey = {QStringLiteral("E"), false, false, true, false};
    h.app->applySettings(edited);
    EXPECT_TRUE(h.app->shortcutShared());
    h.app->noticeSharedShortcut();
    EXPECT_EQ(NoticeCard::current(), nullptr);
}

TEST(SharedShortcut, ANewUsersNoticeWaitsUntilTheSetupIsDone)
{
    AppHarness h(false, false);
    h.desk.globalKeys.heldByOthers << kSuperE;
    h.app->start();
    h.settle();
    ASSERT_NE(h.app->onboarding, nullptr);
    EXPECT_EQ(NoticeCard::current(), nullptr) << "the card would cover the setup's buttons";
    h.app->firstRunFinished(false);
    h.settle();
    ASSERT_NE(NoticeCard::current(), nullptr);
    EXPECT_EQ(NoticeCard::current()->view()->accessibleName(), QStringLiteral("Another program uses Super+E too"));
    dismissNotice();
}

// Both open in the same corner: the notice waits for the pill that says the
// speech model is not there yet.
TEST(SharedShortcut, ANewUsersNoticeWaitsForTheNoModelPill)
{
    AppHarness h(false, false);
    h.desk.globalKeys.heldByOthers << kSuperE;
    h.app->start();
    h.settle();
    QFile::remove(ModelStore::model(QStringLiteral("clear")).url());
    ASSERT_TRUE(testing_support::waitUntil([] { return !ModelDownloads::running(); }));
    h.app->firstRunFinished(false);
    h.settle();
    EXPECT_TRUE(h.app->hud.isShown());
    EXPECT_EQ(NoticeCard::current(), nullptr) << "one message at a time";
    h.advance(4.6);
    EXPECT_FALSE(h.app->hud.isShown());
    ASSERT_NE(NoticeCard::current(), nullptr);
    EXPECT_EQ(NoticeCard::current()->view()->accessibleName(), QStringLiteral("Another program uses Super+E too"));
    dismissNotice();
}

TEST(SharedShortcut, TheNoticeOpensTheRecorderAndTheRowSaysSoWhileItIsTrue)
{
    AppHarness h(false);
    h.desk.globalKeys.heldByOthers << kSuperE;
    h.app->start();
    NoticeCard* card = NoticeCard::current();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->view()->actionButton(), nullptr);
    EXPECT_EQ(card->view()->actionButton()->text(), QStringLiteral("Change shortcut"));
    card->view()->onAction();
    h.settle();
    QCoreApplication::processEvents(); // the layout shows the panel's new rows

    ASSERT_NE(h.app->settingsWindow, nullptr);
    SettingsWindow& window = *h.app->settingsWindow;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.current, SettingsWindow::Panel::general);
    HotkeyRow* row = window.hotkeyRow;
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->recording);
    EXPECT_TRUE(row->sharedLine->isVisibleTo(&window));
    EXPECT_EQ(row->sharedLine->text(), QStringLiteral("Another program uses this shortcut too; both react to it."));

    // A free combination: the line goes; the held one again: it comes back,
    // also on a panel built afresh.
    row->stopRecording();
    Settings edited = window.settings;
    edited.hotkey = {QStringLiteral("K"), true, true, false, false};
    window.save(edited);
    EXPECT_FALSE(row->sharedLine->isVisibleTo(&window));
    edited.hotkey = {QStringLiteral("E"), false, false, true, false};
    window.save(edited);
    EXPECT_TRUE(row->sharedLine->isVisibleTo(&window));
    window.show(SettingsWindow::Panel::general);
    QCoreApplication::processEvents();
    ASSERT_NE(window.hotkeyRow, nullptr);
    EXPECT_TRUE(window.hotkeyRow->sharedLine->isVisibleTo(&window));
}

} // namespace
} // namespace session_tests
