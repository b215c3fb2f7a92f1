// The Model panel on a real X server without a connection: a download that
// cannot reach the server says why under the row and where a copy made by
// hand goes, and "Try again", clicked through the X server, visibly tries.
// Every row shows its download's size.
#include "audio/ModelDownloads.h"
#include "audio/ModelStore.h"
#include "platform/FakeLanguageModel.h"
#include "presentation/kit/Dialogs.h"
#include "settings_window/ModelRow.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/WindowProbe.h"
#include "support/Installed.h"
#include "support/TestSupport.h"
#include "Screenshot.h"

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "Eventually.h"
#include "OtherClient.h"

namespace {

struct Asked final : Kit::Alerts {
    std::vector<Kit::Question> questions;
    std::function<void(int)> done;
    void ask(const Kit::Question& question, QWidget*, std::function<void(int)> answered) override
    {
        questions.push_back(question);
        done = std::move(answered);
    }
};

void click(testing_desktop::OtherClient& person, QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    person.moveTo(at.x(), at.y());
    person.button(1);
}

} // namespace

TEST(ModelRowsOffline, SayWhyAndWhereACopyGoesAndTryAgainTries)
{
    testing_desktop::OtherClient person;
    ASSERT_TRUE(person.ready());
    testing_support::TempSupport support;
    // Nothing listens here: the connection is refused, as offline.
    ModelDownloads::setServerForTesting(QStringLiteral("http://127.0.0.1:9/"));
    platform::FakeLanguageModel language;
    language.setAvailability(platform::LanguageModel::Availability::notEnabled);
    const testing_support::Installed<platform::LanguageModel> withLanguage(language);
    Asked alerts;
    const testing_support::Installed<Kit::Alerts> withAlerts(alerts);

    SettingsWindow window(Settings::fallback(), [](const Settings&) {}, {}, {}, {});
    window.showWindow();
    window.show(SettingsWindow::Panel::model);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.modelStore->spaceProblem = [](const ModelStore::Model&) { return std::nullopt; };
    for (const ModelStore::Model& model : ModelStore::models())
        EXPECT_TRUE(window_probe::says(&window, ModelStore::byteCount(model.bytes))) << model.name.toStdString();

    const ModelStore::Model& quick = ModelStore::model(QStringLiteral("quick"));
    ModelRow* row = nullptr;
    for (ModelRow* candidate : window_probe::shown<ModelRow>(&window))
        if (candidate->shown().actionTitle == QStringLiteral("Download") && !row)
            row = candidate;
    ASSERT_NE(row, nullptr);
    window.scroll->ensureWidgetVisible(row);
    click(person, row->actionButton());
    ASSERT_TRUE(testing_desktop::eventually([&] { return !alerts.questions.empty(); }));
    alerts.done(0);

    const QString reason = ModelDownloads::noConnectionText() + QLatin1Char(' ') + ModelDownloads::byHandText(quick);
    ASSERT_TRUE(testing_desktop::eventually([&] { return row->shown().note == reason; }))
        << row->shown().note.toStdString();
    EXPECT_TRUE(window_probe::says(&window, reason));
    EXPECT_TRUE(window_probe::says(&window, QStringLiteral("Didn’t finish")));
    QTest::qWait(200);
    testing_desktop::keepScreenshot(&window, QStringLiteral("model-offline"));

    ASSERT_EQ(row->actionButton()->text(), QStringLiteral("Try again"));
    click(person, row->actionButton());
    ASSERT_TRUE(testing_desktop::eventually(
        [&] { return row->shown().note == QStringLiteral("Tried again just now. ") + reason; }))
        << row->shown().note.toStdString();
    EXPECT_EQ(alerts.questions.size(), 1u) << "Try again starts without asking again";
    QTest::qWait(200);
    testing_desktop::keepScreenshot(&window, QStringLiteral("model-offline-tried-again"));

    // The Polished panel's language model row, the same way.
    window.show(SettingsWindow::Panel::polished);
    QTest::qWait(300);
    testing_desktop::keepScreenshot(&window, QStringLiteral("polished-without-model"));

    ModelDownloads::setServerForTesting(std::nullopt);
}
