// Dictation into the settings window's try box: a segment said during a
// session (scripted transcriber) lands in the focused box and nowhere else;
// the stop phrase still ends the session.
#include "session/AppHarness.h"
#include "settings_window/TryArea.h"

#include <QApplication>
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
