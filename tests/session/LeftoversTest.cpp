// What the program leaves of the user's words on disk: a start removes what
// writes cut short by a kill left in the data folder, and "Clear all" in
// Settings → History removes every copy of the history and the recordings
// kept beside it, so nothing dictated is found there afterwards.
#include "AppHarness.h"

#include "platform/OwnerCheck.h"
#include "presentation/kit/FakeDialogs.h"
#include "settings_window/HistoryOwnerPrompt.h"
#include "settings_window/SettingsWindow.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/time.h>

using session_tests::AppHarness;

namespace {

// As a write killed a minute ago left it.
void leaveBehind(const QString& path, const QByteArray& bytes)
{
    testing_support::writeFile(path, bytes);
    const qint64 then = QDateTime::currentSecsSinceEpoch() - 60;
    const struct timeval times[2] = {{then, 0}, {then, 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
}

// Every file under the data folder that holds the word.
QStringList holding(const QByteArray& word)
{
    QStringList out;
    QDirIterator it(Paths::support(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (testing_support::readFile(path).contains(word))
            out << path.mid(Paths::support().size() + 1);
    }
    return out;
}

} // namespace

TEST(Leftovers, AStartRemovesWhatKilledWritesLeftAndNothingElse)
{
    AppHarness h(false);
    const QString support = Paths::support();
    const QStringList left{"history.json.Ab12Cd", "settings.json.x9Y8z7", "stats.json.QwErTy",
                           "history.json.unreadable-29410000.k3J9aa"};
    for (const QString& name : left)
        leaveBehind(support + "/" + name, "[{\"text\": \"Zanzibar\"}]");
    // Not temporaries of a write: a copy set aside, a name of another shape.
    const QStringList kept{"history.json.unreadable-29410000", "notes.Ab12Cd", "history.json.Ab12C"};
    for (const QString& name : kept)
        leaveBehind(support + "/" + name, "kept");

    h.app->start();
    h.clock.runPending();
    for (const QString& name : left)
        EXPECT_FALSE(QFile::exists(support + "/" + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(support + "/" + name)) << name.toStdString();
}

TEST(Leftovers, ClearAllLeavesNoDictatedWordInTheDataFolder)
{
    platform::FakeOwnerCheck owner;
    platform::OwnerCheck::install(&owner);
    Kit::FakeAlerts alerts;
    Kit::Alerts::install(&alerts);
    HistoryOwnerPrompt::replaceForTesting(
        [](const QString&, HistoryOwnerPrompt::Answer done) { done(QByteArray("secret")); });

    AppHarness h;
    h.willHear(QStringLiteral("Zanzibar marmalade for breakfast."));
    h.app->toggle();
    h.say(1.0);
    h.pump();
    h.app->toggle();
    h.settle();
    ASSERT_EQ(h.history().size(), 1);
    // A take whose transcription failed keeps its recording in the scratch folder.
    h.willFail(QStringLiteral("model damaged at somewhere"));
    h.app->toggle();
    h.say(1.0);
    h.pump();
    h.app->toggle();
    h.settle();
    ASSERT_EQ(h.scratch().size(), 1);
    testing_support::writeFile(Paths::scratch() + "/" + h.scratch().first(), "RIFF Zanzibar");

    // What earlier runs left: a write cut short, a copy set aside and a cut
    // write of that copy.
    const QByteArray history = testing_support::readFile(History::path());
    const QString support = Paths::support();
    leaveBehind(support + "/history.json.Ab12Cd", history);
    leaveBehind(support + "/history.json.unreadable-29410000", history);
    leaveBehind(support + "/history.json.unreadable-29410000.k3J9aa", history);
    ASSERT_EQ(holding("Zanzibar").size(), 5) << holding("Zanzibar").join(", ").toStdString();

    h.app->openSettings();
    SettingsWindow& window = *h.app->settingsWindow;
    window.show(SettingsWindow::Panel::history);
    h.settle();
    QApplication::processEvents();
    const int checks = owner.checks;
    window.findChild<QAbstractButton*>(QStringLiteral("historyClearAll"))->click();
    ASSERT_TRUE(alerts.open());
    alerts.answer(0);
    // The check runs on a thread of its own; its answer comes back on the main queue.
    QElapsedTimer waited;
    waited.start();
    while ((owner.checks == checks || QFile::exists(History::path())) && waited.elapsed() < 30000) {
        QTest::qWait(5);
        h.clock.runPending();
    }
    ASSERT_FALSE(QFile::exists(History::path()));
    EXPECT_EQ(holding("Zanzibar"), QStringList());
    EXPECT_TRUE(h.scratch().isEmpty());

    h.app.reset();
    HistoryOwnerPrompt::replaceForTesting({});
    Kit::Alerts::install(nullptr);
    platform::OwnerCheck::install(nullptr);
}
