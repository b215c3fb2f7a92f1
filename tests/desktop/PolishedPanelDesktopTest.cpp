// The Polished text panel on a real X server without its language model: the
// switch is there (the rules polish without it), the panel says what the model
// adds, and its model row's Download button, clicked through the X server,
// asks before anything is fetched.
#include "audio/ModelStore.h"
#include "platform/FakeLanguageModel.h"
#include "presentation/kit/Dialogs.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/WindowProbe.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "Eventually.h"
#include "OtherClient.h"

namespace {

// Keeps the question asked; answered by the test.
struct Asked final : Kit::Alerts {
    std::vector<Kit::Question> questions;
    std::function<void(int)> done;
    void ask(const Kit::Question& question, QWidget*, std::function<void(int)> answered) override
    {
        questions.push_back(question);
        done = std::move(answered);
    }
};

// With PELLIX_SCREENSHOT set, the screen goes to that file for a look.
void keepScreen(const QString& suffix = QString())
{
    if (const QByteArray path = qgetenv("PELLIX_SCREENSHOT"); !path.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(path) + suffix);
}

} // namespace

TEST(PolishedPanelDesktop, WithoutTheModelOffersItsDownload)
{
    testing_desktop::OtherClient person;
    ASSERT_TRUE(person.ready());
    testing_support::TempSupport support;
    platform::FakeLanguageModel model;
    model.setAvailability(platform::LanguageModel::Availability::notEnabled);
    const testing_support::Installed<platform::LanguageModel> withModel(model);
    Asked alerts;
    const testing_support::Installed<Kit::Alerts> withAlerts(alerts);

    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, {}, {}, {});
    window.showWindow();
    window.show(SettingsWindow::Panel::polished);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window_probe::says(&window, QStringLiteral("Corrections need the language model")));
    QAbstractButton* download = window_probe::button(&window, QStringLiteral("Download"));
    ASSERT_NE(download, nullptr);
    EXPECT_NE(window_probe::switchNamed(&window, QStringLiteral("Polished text")), nullptr)
        << "the rules polish without the model";
    QTest::qWait(200);
    keepScreen();
    // The level's example as the rules alone give it, and the try box.
    const int down = window.scroll->verticalScrollBar()->value();
    window.scroll->verticalScrollBar()->setValue(window.scroll->verticalScrollBar()->maximum());
    QTest::qWait(200);
    keepScreen(QStringLiteral(".levels.png"));
    window.scroll->verticalScrollBar()->setValue(down);
    QTest::qWait(100);

    const QPoint at = download->mapToGlobal(download->rect().center());
    person.moveTo(at.x(), at.y());
    person.button(1);
    ASSERT_TRUE(testing_desktop::eventually([&] { return !alerts.questions.empty(); }));
    const ModelStore::Model& entry = ModelStore::languageModel();
    EXPECT_EQ(alerts.questions[0].message, QStringLiteral("Download ") + entry.name + QLatin1Char('?'));
    EXPECT_TRUE(alerts.questions[0].informative.contains(ModelStore::byteCount(entry.bytes)))
        << alerts.questions[0].informative.toStdString();
    alerts.done(1); // Cancel: nothing is fetched
    EXPECT_EQ(window_probe::button(&window, QStringLiteral("Pause")), nullptr);

    // The Apps tab's requests in your own words offer the same download.
    window.voiceTab = SettingsWindow::VoiceTab::apps;
    window.show(SettingsWindow::Panel::commands);
    EXPECT_TRUE(testing_desktop::eventually([&] {
        return window_probe::says(&window, QStringLiteral("Understand requests in your own words"));
    }));
    EXPECT_EQ(window_probe::switchNamed(&window, QStringLiteral("Understand requests in your own words")), nullptr);
    ASSERT_NE(window_probe::button(&window, QStringLiteral("Download")), nullptr);
    window.scroll->verticalScrollBar()->setValue(window.scroll->verticalScrollBar()->maximum());
    QTest::qWait(200);
    keepScreen(QStringLiteral(".apps.png"));

}

// A model whose timed pre-warm was slower than a line may wait: the panel
// says so, and the level's example is what the rules alone type.
TEST(PolishedPanelDesktop, AModelTooSlowHereIsSaidAndTheExampleIsTheRules)
{
    testing_support::TempSupport support;
    platform::FakeLanguageModel model;
    model.setLineSeconds(6.5);
    const testing_support::Installed<platform::LanguageModel> withModel(model);

    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, {}, {}, {});
    window.showWindow();
    window.show(SettingsWindow::Panel::polished);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window_probe::says(&window, QStringLiteral("The language model is too slow on this computer")));
    EXPECT_NE(window.polishAfter->text(), QStringLiteral("Can we meet at six?"));
    QTest::qWait(200);
    keepScreen(QStringLiteral(".slow.png"));
    window.scroll->verticalScrollBar()->setValue(window.scroll->verticalScrollBar()->maximum());
    QTest::qWait(200);
    keepScreen(QStringLiteral(".slow-levels.png"));
}
