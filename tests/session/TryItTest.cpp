// Dictation into the settings window's try box: a segment said during a
// session (scripted transcriber) lands in the focused box and nowhere else;
// the stop phrase still ends the session.
#include "foundation/AppCatalog.h"
#include "platform/FakeAppWindows.h"
#include "session/AppHarness.h"
#include "firstrun/Tour.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/NoticeCard.h"
#include "settings_window/TryArea.h"
#include "support/Installed.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using session_tests::AppHarness;

namespace {

// A window holding one commands-style try box that records what it was given.
struct TryWindow {
    TryWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        area = new TryArea(QStringLiteral("Try it"), 64, true, [this](const QString& text, TryArea* box) {
            runs << text;
            box->apply(box->text() + text, std::nullopt);
        });
        layout->addWidget(area);
        window.show();
        QApplication::setActiveWindow(&window);
        window.activateWindow();
        area->box->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    QWidget window;
    TryArea* area;
    QStringList runs;
};

} // namespace

TEST(TryIt, DictatedSegmentLandsInTheFocusedTryBox)
{
    AppHarness h;
    TryWindow tryWindow;
    ASSERT_EQ(TryArea::takingDictation(), tryWindow.area);

    h.app->startSession();
    h.app->showSessionHUD();
    EXPECT_EQ(h.pill(), QStringLiteral("Listening in Try it. Nothing leaves the box."));
    h.willHear(QStringLiteral("Hello from the box."));
    h.say();
    h.quiet(1.0);
    h.run();
    EXPECT_EQ(tryWindow.runs, QStringList{QStringLiteral("Hello from the box.")});
    EXPECT_EQ(tryWindow.area->text(), QStringLiteral("Hello from the box."));
    EXPECT_EQ(h.typed(), QString());

    // The stop phrase is not the box's.
    h.willHear(QStringLiteral("Pellix, stop listening."));
    h.say();
    h.quiet(1.0);
    h.run();
    EXPECT_EQ(tryWindow.runs.size(), 1);
    EXPECT_TRUE(h.app->session.isOff());
}

TEST(TryIt, WaitingWordsComeOnlyDuringASession)
{
    AppHarness h;
    EXPECT_EQ(TryArea::takeWaiting(), std::nullopt);
    const auto hooks = h.app->hooks();
    EXPECT_TRUE(std::any_of(hooks.cbegin(), hooks.cend(),
                            [](const App::Hook& hook) { return hook.name == "TryArea.actions" && hook.set; }));
}

TEST(TryIt, AnOpeningTriedInTheActionsBoxIsCarriedOutByTheProgram)
{
    QTemporaryDir apps;
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", apps.path().toUtf8());
    testing_support::writeFile(apps.path() + "/applications/Calculator.desktop",
                               "[Desktop Entry]\nType=Application\nName=Calculator\nExec=calculator\n");
    AppCatalog::resetForTesting();
    platform::FakeLauncher launcher;
    platform::FakeAppWindows windows;
    const testing_support::Installed<platform::Launcher> withLauncher(launcher);
    const testing_support::Installed<platform::AppWindows> withWindows(windows);
    {
        AppHarness h;
        TryArea::runAction(VoiceActions::Action::app(VoiceActions::AppVerb::open, "Calculator"));
        h.run();
        EXPECT_EQ(launcher.launched, QStringList{apps.path() + "/applications/Calculator.desktop"});
    }
    qputenv("XDG_DATA_DIRS", savedDirs);
    AppCatalog::resetForTesting();
}

TEST(TryIt, TheToursPracticeBoxTakesDictationAndScratchThat)
{
    AppHarness h;
    Tour::show({QStringLiteral("Super+E"), [] {}, [] {}});
    Tour* tour = Tour::current();
    tour->next();
    tour->next(); // the "scratch that" page
    h.clock.runPending();
    QApplication::setActiveWindow(tour);
    tour->activateWindow();
    ASSERT_TRUE(tour->tryBox);
    tour->tryBox->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(Tour::takingDictation(), tour);

    h.app->startSession();
    h.app->showSessionHUD();
    EXPECT_EQ(h.pill(), QStringLiteral("Listening in the tour."));
    h.willHear(QStringLiteral("Hello there."));
    h.willHear(QStringLiteral("And more."));
    h.willHear(QStringLiteral("Pellix, scratch that."));
    for (int i = 0; i < 3; ++i) {
        h.say();
        h.quiet(1.0);
    }
    h.run();
    EXPECT_EQ(tour->tryBox->text(), QStringLiteral("Hello there."));
    EXPECT_EQ(h.typed(), QString());
    h.app->stopSession();
    h.settle();
    EXPECT_EQ(NoticeCard::current(), nullptr) << "nothing was left to hand back";
    tour->close();
    Tour::resetForTesting();
}
