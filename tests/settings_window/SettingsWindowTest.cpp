// The settings window under offscreen Qt: navigation, the save callback and
// the General, Help and Account panels.
#include "commands/History.h"
#include "foundation/Analytics.h"
#include "foundation/Meter.h"
#include "platform/FakeKeyOrigin.h"
#include "platform/FakeScheduler.h"
#include "presentation/Motion.h"
#include "settings_window/HelpPanel.h"
#include "settings_window/HotkeyRow.h"
#include "settings_window/SettingsPickers.h"
#include "settings_window/SettingsWindow.h"
#include "stats/BadgesSheet.h"
#include "stats/ShareSheet.h"
#include "stats/WordStats.h"
#include "support/HungPeer.h"
#include "support/Installed.h"
#include "support/TestSupport.h"
#include "WindowProbe.h"

#include "presentation/kit/Boxes.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/SegmentTabs.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest()
    {
        Analytics::resetForTesting();
        Meter::resetForTesting();
        start = Settings::fallback();
        window = std::make_unique<SettingsWindow>(
            start, [this](const Settings& copy) { saved.push_back(copy); }, [this] { ++references; },
            [this] { ++checks; }, [this] { ++tours; });
        window->openAddress = [this](const QString& address) {
            opened << address;
            return true;
        };
        window->showWindow();
    }
    ~SettingsWindowTest() override
    {
        window.reset();
    }

    template <typename T>
    QList<T*> shown() const
    {
        return window_probe::shown<T>(window.get());
    }
    QAbstractButton* button(const QString& text) const
    {
        for (QAbstractButton* candidate : shown<QAbstractButton>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    MenuButton* menuShowing(const QString& value) const { return window_probe::menuShowing(window.get(), value); }
    BrandSwitch* switchNamed(const QString& name) const { return window_probe::switchNamed(window.get(), name); }
    bool says(const QString& text) const { return window_probe::says(window.get(), text); }
    void settle() { QCoreApplication::processEvents(); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeKeyOrigin origin;
    Settings start;
    std::unique_ptr<SettingsWindow> window;
    QList<Settings> saved;
    QStringList opened;
    int references = 0;
    int checks = 0;
    int tours = 0;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::KeyOrigin> withOrigin{origin};
};

TEST_F(SettingsWindowTest, OpensOnVoiceActionsAndMovesBetweenPanels)
{
    EXPECT_EQ(window->current, SettingsWindow::Panel::commands);
    EXPECT_EQ(window->voiceTab, SettingsWindow::VoiceTab::essentials);
    EXPECT_EQ(window->tabBarHeight, 76);
    ASSERT_EQ(window->sidebarButtons.size(), 9u);
    EXPECT_TRUE(window->sidebarButtons[SettingsWindow::Panel::commands]->selected());

    for (SettingsWindow::Panel panel : SettingsWindow::panels()) {
        window->sidebarButtons[panel]->accessiblePress();
        settle();
        EXPECT_EQ(window->current, panel);
        for (auto& [entry, entryButton] : window->sidebarButtons)
            EXPECT_EQ(entryButton->selected(), entry == panel);
        EXPECT_EQ(window->tabBarHeight, panel == SettingsWindow::Panel::commands ? 76 : 0);
    }
    EXPECT_TRUE(saved.isEmpty());

    // The tab bar picks the Voice Actions tab.
    window->show(SettingsWindow::Panel::commands);
    settle();
    auto tabs = shown<SegmentTabs>();
    ASSERT_EQ(tabs.size(), 1);
    tabs.first()->onPick(0);
    settle();
    EXPECT_EQ(window->voiceTab, SettingsWindow::VoiceTab::yours);
}

TEST_F(SettingsWindowTest, ShowingAgainRebuildsScrolledToTheTop)
{
    window->resize(700, 480);
    window->show(SettingsWindow::Panel::help);
    settle();
    QWidget* firstList = window->helpList;
    window->scroll->verticalScrollBar()->setValue(200);
    window->show(SettingsWindow::Panel::help);
    settle();
    EXPECT_NE(window->helpList.data(), firstList);
    EXPECT_EQ(window->scroll->verticalScrollBar()->value(), 0);
}

TEST_F(SettingsWindowTest, EditsReachTheSaveCallbackWithOnlyTheirField)
{
    window->show(SettingsWindow::Panel::general);
    settle();
    ASSERT_TRUE(window->spokenVoiceRow->isVisibleTo(window.get()));

    MenuButton* speech = menuShowing(QStringLiteral("refusals"));
    ASSERT_NE(speech, nullptr);
    speech->onPick(QStringLiteral("off"));
    ASSERT_EQ(saved.size(), 1);
    Settings expected = start;
    expected.voice.speech = QStringLiteral("off");
    EXPECT_EQ(saved.last(), expected);
    EXPECT_FALSE(window->spokenVoiceRow->isVisibleTo(window.get()));
    EXPECT_FALSE(window->spokenVoiceRule->isVisibleTo(window.get()));
    EXPECT_TRUE(says(QStringLiteral("Pellix stays quiet. Everything still shows on screen.")));

    speech->onPick(QStringLiteral("refusals"));
    EXPECT_TRUE(window->spokenVoiceRow->isVisibleTo(window.get()));

    MenuButton* sound = menuShowing(start.sounds.start);
    ASSERT_NE(sound, nullptr);
    sound->onPick(QStringLiteral("Glass"));
    expected.voice.speech = QStringLiteral("refusals");
    expected.sounds.start = QStringLiteral("Glass");
    expected.sounds.stop = QStringLiteral("Glass");
    EXPECT_EQ(saved.last(), expected);

    // The pause-music switch has no question.
    ASSERT_NE(switchNamed(QStringLiteral("Pause music while dictating")), nullptr);
    switchNamed(QStringLiteral("Pause music while dictating"))->accessiblePress();
    expected.pauseMedia = !start.pauseMedia;
    EXPECT_EQ(saved.last(), expected);
}

TEST_F(SettingsWindowTest, RefreshWhileHiddenWaitsForTheNextShow)
{
    window->show(SettingsWindow::Panel::general);
    settle();
    window->hide();
    Settings changed = start;
    changed.voice.speech = QStringLiteral("off");
    window->refresh(changed);
    EXPECT_EQ(window->settings, changed);
    EXPECT_TRUE(window->spokenVoiceRow->isVisibleTo(window.get()));  // nothing rebuilt yet
    window->showWindow();
    window->show(SettingsWindow::Panel::general);
    settle();
    EXPECT_FALSE(window->spokenVoiceRow->isVisibleTo(window.get()));

    // A visible window rebuilds at once, and a later edit writes the new copy back.
    changed.api.enabled = true;
    changed.voice.speech = QStringLiteral("refusals");
    window->refresh(changed);
    settle();
    MenuButton* voice = menuShowing(QStringLiteral("female"));
    ASSERT_NE(voice, nullptr);
    voice->onPick(QStringLiteral("male"));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(saved.last().api.enabled);
    EXPECT_EQ(saved.last().voice.speakingVoice, QStringLiteral("male"));
}

TEST_F(SettingsWindowTest, RecorderCapturesAChordAndRefusesAReservedOne)
{
    window->show(SettingsWindow::Panel::general);
    settle();
    HotkeyRow* row = window->hotkeyRow;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->display->text(), QStringLiteral("Super+E"));

    QTest::mouseClick(row->box, Qt::LeftButton);
    EXPECT_TRUE(row->recording);
    EXPECT_EQ(HotkeyRow::recordingRow(), row);
    EXPECT_EQ(row->display->text(), QStringLiteral("Press a combination…"));

    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(row->recording);
    EXPECT_EQ(row->hint->text(), QStringLiteral("Ctrl+V is Paste in every app. Add Alt or Super."));
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(row->display->text(), QStringLiteral("Super+E"));

    QTest::mouseClick(row->box, Qt::LeftButton);
    QTest::keyClick(window.get(), Qt::Key_Control, Qt::ControlModifier);  // a modifier on its way
    EXPECT_TRUE(row->recording);
    QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(row->recording);
    EXPECT_EQ(HotkeyRow::recordingRow(), nullptr);
    ASSERT_EQ(saved.size(), 1);
    Settings expected = start;
    expected.hotkey = {QStringLiteral("K"), true, true, false, false};
    EXPECT_EQ(saved.last(), expected);
    EXPECT_EQ(row->display->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(row->hint->text(), QStringLiteral("Saved, and live now."));

    clock.advance(3.5);
    EXPECT_EQ(row->hint->text(),
              QStringLiteral("Press once to start, again to stop. Works in every app, ahead of its own shortcuts."));
}

TEST_F(SettingsWindowTest, RecorderLetsOurOwnKeysPassAndEscapeCancels)
{
    window->show(SettingsWindow::Panel::general);
    settle();
    HotkeyRow* row = window->hotkeyRow;
    QTest::mouseClick(row->box, Qt::LeftButton);
    EXPECT_TRUE(origin.started);
    origin.syntheticTimes = {0};  // QTest's key events carry time 0
    QTest::keyClick(window.get(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(row->recording);
    origin.syntheticTimes.clear();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(row->recording);
    EXPECT_FALSE(origin.started);
    EXPECT_EQ(row->display->text(), QStringLiteral("Super+E"));
    EXPECT_TRUE(saved.isEmpty());

    // The shortcut itself: said, and dictation is left alone.
    QTest::mouseClick(row->box, Qt::LeftButton);
    QTest::keyClick(window.get(), Qt::Key_E, Qt::MetaModifier);
    EXPECT_FALSE(row->recording);
    EXPECT_EQ(row->hint->text(), QStringLiteral("That’s already your shortcut."));
    EXPECT_TRUE(HotkeyRow::tookShortcutRecently());
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(SettingsWindowTest, StoredReservedShortcutIsFlaggedOnOpen)
{
    Settings reserved = start;
    reserved.hotkey = {QStringLiteral("S"), true, false, false, false};
    window->refresh(reserved);
    window->show(SettingsWindow::Panel::general);
    settle();
    EXPECT_EQ(window->hotkeyRow->hint->text(), QStringLiteral("Ctrl+S is in most apps’ menus. Add Alt or Super."));
    // Drawn in the accent colour: some pixel of the text is it, near enough.
    const QImage drawn = window->hotkeyRow->hint->grab().toImage();
    const QColor accent = Brand::accent();
    bool inAccent = false;
    for (int y = 0; y < drawn.height() && !inAccent; ++y)
        for (int x = 0; x < drawn.width() && !inAccent; ++x) {
            const QColor c = drawn.pixelColor(x, y);
            inAccent = std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                           + std::abs(c.blue() - accent.blue())
                       < 24;
        }
    EXPECT_TRUE(inAccent);
}

TEST_F(SettingsWindowTest, HelpRowsOpenOneAtATimeAndTheirButtonsGo)
{
    window->voiceTab = SettingsWindow::VoiceTab::apps;
    window->show(SettingsWindow::Panel::help);
    settle();
    HelpList* list = window->helpList;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows.size(), 7);
    QTest::mouseClick(list->rows[0]->head, Qt::LeftButton);
    EXPECT_TRUE(list->rows[0]->isOpen);
    QTest::mouseClick(list->rows[3]->head, Qt::LeftButton);
    EXPECT_FALSE(list->rows[0]->isOpen);
    EXPECT_TRUE(list->rows[3]->isOpen);
    QTest::mouseClick(list->rows[3]->head, Qt::LeftButton);
    for (HelpRow* row : list->rows)
        EXPECT_FALSE(row->isOpen);
    // Space on a focused header toggles like a click.
    QTest::keyClick(list->rows[1]->head, Qt::Key_Space);
    EXPECT_TRUE(list->rows[1]->isOpen);
    EXPECT_FALSE(list->rows[1]->action.has_value());

    QTest::mouseClick(list->rows[0]->head, Qt::LeftButton);
    list->rows[0]->runAction();
    EXPECT_TRUE(opened.last().endsWith(QStringLiteral("Privacy_Accessibility")));

    list->rows[5]->runAction();
    settle();
    EXPECT_EQ(window->current, SettingsWindow::Panel::commands);
    EXPECT_EQ(window->voiceTab, SettingsWindow::VoiceTab::essentials);

    window->show(SettingsWindow::Panel::help);
    settle();
    button(QStringLiteral("Quick Test"))->click();
    button(QStringLiteral("Take the tour"))->click();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(tours, 1);
    button(QStringLiteral("What can I say?"))->click();
    EXPECT_EQ(references, 1);
}

TEST_F(SettingsWindowTest, HelpOffersToWriteOnlyWhenThereIsAnAddress)
{
    struct Case {
        QString address;
        bool offered;
    };
    for (const Case& c : {Case{QString(), false}, Case{QStringLiteral("help@example.org"), true}}) {
        SettingsWindow::setSupportAddressForTesting(c.address);
        window->show(SettingsWindow::Panel::help);
        settle();
        EXPECT_EQ(button(QStringLiteral("Write to us")) != nullptr, c.offered) << c.address.toStdString();
        EXPECT_EQ(says(QStringLiteral("Still stuck?")), c.offered);
        bool sentence = false;
        for (QLabel* label : shown<QLabel>())
            sentence = sentence || label->text().contains(QStringLiteral("A person reads it"));
        EXPECT_EQ(sentence, c.offered);
        if (c.offered)
            EXPECT_TRUE(says(c.address + QStringLiteral(". A person reads it, there is no ticket system. Say what you "
                                                        "expected and what happened instead.")));
    }
    SettingsWindow::setSupportAddressForTesting(std::nullopt);
}

// An opening fix fades in over 0.18 s; with less motion asked for it shows at once.
TEST_F(SettingsWindowTest, AHelpRowsFixFadesIn)
{
    for (const bool reduced : {false, true}) {
        Motion::setReducedForTesting(reduced);
        window->show(SettingsWindow::Panel::help);
        settle();
        HelpRow* row = window->helpList->rows[2];
        QTest::mouseClick(row->head, Qt::LeftButton);
        ASSERT_TRUE(row->isOpen);
        EXPECT_TRUE(row->body->isVisibleTo(window.get()));
        EXPECT_TRUE(row->glyph->open());
        EXPECT_EQ(row->fading(), !reduced);
        if (!reduced) {
            auto* fade = dynamic_cast<QGraphicsOpacityEffect*>(row->body->graphicsEffect());
            ASSERT_TRUE(fade);
            EXPECT_LT(fade->opacity(), 0.5);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !row->fading(); }, testing_support::kHangMs));
            EXPECT_FALSE(row->body->graphicsEffect()) << "drawn plainly once in";
        }
        QTest::mouseClick(row->head, Qt::LeftButton);
        EXPECT_FALSE(row->body->isVisibleTo(window.get()));
    }
    Motion::setReducedForTesting(std::nullopt);
}

TEST_F(SettingsWindowTest, ThemeAndModeButtonsSaveTheirChoice)
{
    const Brand::Theme before = Brand::theme;
    ASSERT_NE(window->themePicker, nullptr);
    window->applyTheme(before);
    EXPECT_TRUE(saved.isEmpty()) << "the theme in force changes nothing";

    window->show(SettingsWindow::Panel::help);
    settle();
    const Brand::Theme other = ThemePicker::other(before);
    window->themePicker->click();
    EXPECT_EQ(Brand::theme, other);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().theme, Brand::themeSetting(other));
    EXPECT_EQ(window->current, SettingsWindow::Panel::help);
    EXPECT_EQ(window->themePicker->accessibleName(),
              QStringLiteral("Theme: ") + ThemePicker::name(other) + QStringLiteral(". Switch to ")
                  + ThemePicker::name(before));

    const bool night = Brand::isNight();
    window->modePicker->click();
    EXPECT_EQ(Brand::isNight(), !night);
    EXPECT_EQ(saved.last().mode, night ? QStringLiteral("day") : QStringLiteral("night"));
    EXPECT_EQ(saved.last().theme, Brand::themeSetting(other));

    Brand::theme = before;
    Brand::apply(Brand::Mode::system);
}

TEST_F(SettingsWindowTest, AccountSharingSwitchAndClearRow)
{
    window->show(SettingsWindow::Panel::account);
    settle();
    EXPECT_TRUE(says(QStringLiteral("Press your shortcut and talk. Every word counts here.")));
    EXPECT_EQ(button(QStringLiteral("Clear")), nullptr);

    BrandSwitch* share = switchNamed(QStringLiteral("Share usage statistics"));
    ASSERT_NE(share, nullptr);
    const bool was = share->isOn();
    share->accessiblePress();
    share->accessiblePress();
    ASSERT_EQ(saved.size(), 2);
    Settings expected = start;
    expected.privacy.asked = true;
    expected.privacy.shareUsage = !was;
    EXPECT_EQ(saved[0], expected);
    expected.privacy.shareUsage = was;
    EXPECT_EQ(saved[1], expected);

    Analytics::recordDictation(3, 2.0, std::nullopt);
    window->show(SettingsWindow::Panel::account);
    settle();
    ASSERT_NE(button(QStringLiteral("Clear")), nullptr);
    button(QStringLiteral("Clear"))->click();
    settle();
    EXPECT_EQ(Analytics::counts().dictations, 0);
    EXPECT_EQ(button(QStringLiteral("Clear")), nullptr);
}

TEST_F(SettingsWindowTest, AccountHeroWithNothingCountedOffersTheFirstBadge)
{
    window->show(SettingsWindow::Panel::account);
    settle();
    QAbstractButton* share = button(QStringLiteral("Share"));
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->isEnabled());
    EXPECT_EQ(share->toolTip(), QStringLiteral("Share once you’ve said something"));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("figures")), nullptr);
    EXPECT_TRUE(says(QStringLiteral("Next badge: Hatchling at ") + WordStats::number(1000) + QStringLiteral(" words")));
    auto* progress = dynamic_cast<ProgressLine*>(window->findChild<QWidget*>(QStringLiteral("nextProgress")));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->fraction(), 0);
    auto* tile = dynamic_cast<BadgeTile*>(window->findChild<QWidget*>(QStringLiteral("badgeTile")));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->name->text(), QStringLiteral("No badge yet"));

    // The tile opens the badges sheet, once; while it is open nothing else opens.
    QTest::keyClick(tile, Qt::Key_Return);
    ASSERT_TRUE(window->badgesSheet);
    QPointer<BadgesSheet> first = window->badgesSheet;
    window->openBadges();
    EXPECT_EQ(window->badgesSheet, first);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->badgesSheet);

    window->openShare();
    clock.runPending(); // the summary read off the main thread
    settle();
    ASSERT_TRUE(window->shareSheet);
    window->openBadges();
    EXPECT_FALSE(window->badgesSheet);
    window->shareSheet->close();
}

// A rewrite of a long history that takes its time: it holds the history's
// lock until the peer is released.
std::thread holdHistory(testing_support::HungPeer& rewrite)
{
    rewrite.hang();
    std::thread holder([&rewrite] {
        std::lock_guard guard(History::lock());
        rewrite.enter();
    });
    while (rewrite.entered() == 0)
        std::this_thread::yield();
    return holder;
}

// A rewrite of a long history holds it for a while: closing the window
// lets the kept history go off the main thread, without waiting for it.
TEST_F(SettingsWindowTest, ClosingNeverWaitsForTheHistory)
{
    testing_support::HungPeer rewrite;
    std::thread holder = holdHistory(rewrite);
    window->hide();
    EXPECT_EQ(rewrite.answered(), 0) << "the window closed while the history was held";
    rewrite.release();
    holder.join();
    clock.runPending();
}

// The streak needs the whole history, which may be long and held by a
// rewrite: the panel shows without waiting for it, and the streak (and a
// share sheet asked for meanwhile) follow once it has been read.
TEST_F(SettingsWindowTest, AccountNeverWaitsForTheHistory)
{
    Meter::record(12, 30);
    History::add({clock.now(), QStringLiteral("twelve words"), {}, {}, 30.0, History::Source::take});
    testing_support::HungPeer rewrite;
    std::thread holder = holdHistory(rewrite);

    window->show(SettingsWindow::Panel::account);
    settle();
    window->openShare();
    EXPECT_EQ(rewrite.answered(), 0) << "the panel showed while the history was held";
    ASSERT_TRUE(window->streakValue);
    EXPECT_EQ(window->streakValue->text(), QStringLiteral("–"));
    EXPECT_TRUE(says(QStringLiteral("12")));
    EXPECT_FALSE(window->shareSheet);

    rewrite.release();
    holder.join();
    clock.runPending();
    settle();
    EXPECT_EQ(window->streakValue->text(), QStringLiteral("1 day"));
    ASSERT_TRUE(window->shareSheet) << "the share sheet waited for the streak";
    EXPECT_EQ(window->shareSheet->summary.streak, 1);
    window->shareSheet->close();
}

} // namespace
