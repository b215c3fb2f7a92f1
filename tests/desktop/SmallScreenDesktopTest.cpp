// Windows on the screen the desktop run gives (run it with PELLIX_SCREEN=1024x600
// for a small laptop's): every window of the program opens with its whole
// frame, title bar included, inside the screen's free area and its buttons in
// view; the listening pill and a notice card never cover each other.
#include "Eventually.h"
#include "Screenshot.h"

#include "audio/ModelFiles.h"
#include "audio/ModelStore.h"
#include "firstrun/LegalViewer.h"
#include "firstrun/Onboarding.h"
#include "firstrun/TermsWindow.h"
#include "firstrun/Tour.h"
#include "foundation/Settings.h"
#include "presentation/HUD.h"
#include "presentation/Motion.h"
#include "presentation/Screens.h"
#include "presentation/kit/NoticeCard.h"
#include "session/SelfTest.h"
#include "foundation/Paths.h"
#include "settings_window/ModelRow.h"
#include "settings_window/SettingsWindow.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Xlib's macros last, after every C++ header.
#include "WindowManager.h"

using testing_desktop::eventually;
using testing_desktop::keepScreenshot;

namespace {

QRect serverFrame(const QWidget* window)
{
    return testing_desktop::serverFrame(window->winId());
}

QRect freeArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString screenName()
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Shown, framed by the window manager and wholly inside the free area.
::testing::AssertionResult opensFully(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return ::testing::AssertionFailure() << "never shown";
    // Framed once the frame is bigger than the window; then inside.
    const bool inside = eventually([&] {
        const QRect frame = serverFrame(window);
        return frame.height() > window->height() && freeArea().contains(frame);
    });
    if (!inside) {
        const QRect frame = serverFrame(window);
        return ::testing::AssertionFailure()
               << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
               << " on a free area of " << freeArea().width() << "x" << freeArea().height();
    }
    return ::testing::AssertionSuccess();
}

// The button is shown, and wholly inside its window.
::testing::AssertionResult inView(QWidget* window, const QString& title)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->text() != title)
            continue;
        const QRect where(b->mapTo(window, QPoint(0, 0)), b->size());
        if (window->rect().contains(where))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << title.toStdString() << " is cut by the window's edge";
    }
    return ::testing::AssertionFailure() << "no button " << title.toStdString();
}

std::unique_ptr<Onboarding> setupAt(Onboarding::Step step)
{
    auto window = std::make_unique<Onboarding>(int(step), "Super+E", [](int) {}, [](bool) {}, [](const QString&) {},
                                               [](const QList<Settings::CustomPhrase>&) {}, true, [] {}, [](bool) {});
    window->openPage = [](const QString&) { return false; };
    window->show();
    return window;
}

class SmallScreen : public testing::Test {
protected:
    SmallScreen() { Motion::setReducedForTesting(true); }
    ~SmallScreen() override { Motion::setReducedForTesting(std::nullopt); }
    testing_support::TempSupport support;
};

} // namespace

TEST_F(SmallScreen, TheSetupOpensWithItsTitleBarAndButtonsOnScreen)
{
    for (const auto& [step, title] : {std::pair{Onboarding::Step::personal, QStringLiteral("Continue")},
                                      std::pair{Onboarding::Step::ready, QStringLiteral("Start dictating")}}) {
        auto window = setupAt(step);
        EXPECT_TRUE(opensFully(window.get())) << title.toStdString();
        EXPECT_TRUE(inView(window.get(), title));
        keepScreenshot(window.get(), "setup-" + title + "-" + screenName());
    }
}

TEST_F(SmallScreen, SettingsTermsTourAndQuickTestOpenFullyOnScreen)
{
    {
        SettingsWindow settings(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
        settings.showWindow();
        EXPECT_TRUE(opensFully(&settings));
        keepScreenshot(&settings, "settings-" + screenName());
    }
    {
        TermsWindow terms(false, [] { return true; });
        terms.show();
        EXPECT_TRUE(opensFully(&terms));
        EXPECT_TRUE(inView(&terms, "I agree"));
        keepScreenshot(&terms, "terms-" + screenName());
    }
    {
        Tour::show({QStringLiteral("Super+E"), [] {}, [] {}});
        ASSERT_TRUE(Tour::current());
        EXPECT_TRUE(opensFully(Tour::current()));
        keepScreenshot(Tour::current(), "tour-" + screenName());
        Tour::resetForTesting();
    }
    {
        SelfTest check;
        check.showWindow();
        EXPECT_TRUE(opensFully(check.window()));
        EXPECT_TRUE(inView(check.window(), "Run the test"));
        keepScreenshot(check.window(), "quick-test-" + screenName());
    }
}

// The texts shown in the widget, none drawn over another and each tall
// enough for all its lines at its width.
void expectTextsApart(QWidget* within)
{
    QList<std::pair<QRect, QString>> texts;
    for (QLabel* label : within->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(within) || label->text().isEmpty())
            continue;
        const QRect where(label->mapTo(within, QPoint(0, 0)), label->size());
        for (const auto& [other, text] : texts)
            EXPECT_FALSE(where.intersects(other))
                << label->text().toStdString() << " lies over " << text.toStdString();
        texts.append({where, label->text()});
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
}

// Quick's damaged file, from the data folder and from a package: its row
// says what the row offers, whole and apart from the rest.
TEST_F(SmallScreen, ADamagedQuickRowFits)
{
    const ModelStore::Model quick = ModelStore::model(QStringLiteral("quick"));
    QTemporaryDir install;
    for (const bool shipped : {false, true}) {
        Paths::setExecutableDirForTesting(install.filePath(shipped ? "bin" : "elsewhere/bin"));
        const QString file = shipped ? install.filePath("share/pellix/models/ggml-tiny.en.bin")
                                     : Paths::modelsDir() + "/ggml-tiny.en.bin";
        testing_support::writeFile(file, "not a model");
        ASSERT_EQ(quick.url(), file);
        ASSERT_TRUE(ModelFiles::problem(file));
        SettingsWindow settings(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
        settings.showWindow();
        settings.show(SettingsWindow::Panel::model);
        EXPECT_TRUE(opensFully(&settings));
        ModelRow* row = nullptr;
        for (ModelRow* candidate : settings.findChildren<ModelRow*>())
            if (candidate->isVisibleTo(&settings) && candidate->shown().progressText == QStringLiteral("Damaged"))
                row = candidate;
        ASSERT_TRUE(row) << "no damaged row";
        EXPECT_EQ(row->shown().remove, false);
        EXPECT_EQ(row->shown().action, !shipped);
        settings.scroll->ensureWidgetVisible(row);
        QTest::qWait(100);
        expectTextsApart(row);
        keepScreenshot(&settings, QStringLiteral("settings-model-damaged-quick-%1-%2")
                                      .arg(shipped ? "shipped" : "downloaded", screenName()));
        QFile::remove(file);
    }
    Paths::setExecutableDirForTesting({});
}

// The Privacy page, opened from Settings → Help: on the screen, its text
// scrolling inside it.
TEST_F(SmallScreen, ThePrivacyPageOpensFullyOnScreen)
{
    SettingsWindow settings(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    settings.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    settings.openPrivacy();
    ASSERT_TRUE(settings.documentWindow);
    EXPECT_TRUE(opensFully(settings.documentWindow));
    EXPECT_EQ(settings.documentViewer->showing, Agreement::Kind::privacy);
    const QRect text(settings.documentViewer->text()->mapTo(settings.documentWindow, QPoint(0, 0)),
                     settings.documentViewer->text()->size());
    EXPECT_TRUE(settings.documentWindow->rect().contains(text));
    QTest::qWait(200);
    keepScreenshot(settings.documentWindow, "settings-privacy-" + screenName());
    QScrollBar* bar = settings.documentViewer->text()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTest::qWait(200);
    keepScreenshot(settings.documentWindow, "settings-privacy-end-" + screenName());
    settings.documentWindow->close();
}

// A run that fails at once: a row with its long detail, then the closing
// note. Each text has a place of its own, none drawn over another.
TEST_F(SmallScreen, QuickTestRowsNeverOverlap)
{
    SelfTest check;
    check.editorProgram = QStringLiteral("/nonexistent/pellix-test-editor");
    check.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(check.window()));
    check.run();
    ASSERT_TRUE(eventually([&] { return !check.running() && check.window()->isVisible(); }));
    EXPECT_TRUE(opensFully(check.window()));
    QList<QRect> texts;
    for (QLabel* label : check.window()->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(check.window()) || label->text().isEmpty())
            continue;
        const QRect where(label->mapTo(check.window(), QPoint(0, 0)), label->size());
        for (const QRect& other : texts)
            EXPECT_FALSE(where.intersects(other)) << label->text().toStdString() << " lies over another text";
        texts << where;
        // Tall enough for all its lines at its width.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    EXPECT_GE(texts.size(), 5) << "heading, intro, summary, the row's name and detail, the note";
    keepScreenshot(check.window(), "quick-test-failed-" + screenName());
}

// The pill stands beside the bird, which rests near the right edge a third
// of the way up: where a notice card rests too.
TEST_F(SmallScreen, ThePillAndACardNeverCoverEachOther)
{
    HUD hud;
    const QRectF visible = Screens::all().front().visible;
    const QRectF bird(visible.right() - 40 - 21, visible.top() + 0.33 * visible.height() - 25, 42, 50);
    hud.birdFrame = [bird] { return std::optional<QRectF>(bird); };
    hud.birdVisible = [] { return true; };
    hud.show(QStringLiteral("Listening for Editor…"), HUD::Style::listening, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hud.window()));
    const QRect alone = hud.window().geometry();

    // Words handed back: the card's longest body.
    NoticeCard* card = NoticeCard::show({QStringLiteral("Your words are on the clipboard"),
                                         QStringLiteral("words ").repeated(40),
                                         QStringLiteral("Open History"), [] {}},
                                        NoticeCard::kUntilClosed);
    ASSERT_TRUE(card && QTest::qWaitForWindowExposed(card->panel()));
    const auto apart = [&] {
        return !serverFrame(&hud.window()).intersects(serverFrame(card->panel()))
               && !hud.window().geometry().intersects(card->panel()->geometry());
    };
    EXPECT_TRUE(eventually(apart)) << "the card came up over the pill";
    QTest::qWait(300); // the card's slide is over
    EXPECT_TRUE(apart());

    // A new line of the pill while the card is up.
    hud.flash(QStringLiteral("Stopped listening, and a long message beside it"), 4);
    EXPECT_TRUE(apart()) << "the pill moved over the card";
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
        if (!folder.isEmpty())
            screen->grabWindow(0).save(folder + "/pill-and-card-" + screenName() + ".png");
    }

    card->dismiss(false);
    hud.show(QStringLiteral("Listening for Editor…"), HUD::Style::listening, true);
    EXPECT_EQ(hud.window().geometry(), alone) << "back beside the bird once the card has gone";
    hud.hide();
}
