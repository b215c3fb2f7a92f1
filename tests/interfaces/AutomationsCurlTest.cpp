// The command lines the Automations panel copies really work: each GET line,
// taken from the clipboard after its Copy button, with the token pasted in
// where it says <token>, run with curl against the real local HTTP listener.
#include "commands/History.h"
#include "platform/FakeKeyOrigin.h"
#include "platform/FakeScheduler.h"
#include "presentation/kit/Buttons.h"
#include "session/LocalAPI.h"
#include "settings_window/SettingsWindow.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs a copied line as a user would paste it into a shell: split like a
// shell splits words, then run directly.
QByteArray runLine(const QString& line, int* exitCode)
{
    QStringList words = QProcess::splitCommand(line);
    const QString program = words.takeFirst();
    QProcess curl;
    curl.start(program, QStringList{"-s", "--max-time", "10"} + words);
    // The server answers from its own thread but asks the main thread for the
    // settings: keep the event loop turning while curl waits. Once that loop
    // has seen curl end, waitForFinished() says false for good, so its state
    // tells when to stop.
    while (curl.state() != QProcess::NotRunning && !curl.waitForFinished(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    *exitCode = curl.exitStatus() == QProcess::NormalExit ? curl.exitCode() : -1;
    return curl.readAllStandardOutput();
}

} // namespace

TEST(AutomationsCurl, CopiedLinesRunAgainstTheRealListener)
{
    if (QStandardPaths::findExecutable("curl").isEmpty())
        GTEST_SKIP() << "curl is not installed";
    testing_support::TempSupport support;
    platform::FakeKeyOrigin origin;
    const testing_support::Installed<platform::KeyOrigin> withOrigin(origin);

    Settings settings = Settings::fallback();
    settings.api.enabled = true;
    settings.api.port = freePort();
    History::add({QDateTime::currentDateTimeUtc(), "ship it on friday", "s1", "Editor", 1.5, History::Source::take});

    LocalAPI api;
    api.settings = [&] { return settings; };
    api.allowed = [] { return true; };
    ASSERT_FALSE(api.start());

    SettingsWindow window(settings, [&](const Settings& copy) { settings = copy; }, [] {}, [] {}, [] {});
    window.show(SettingsWindow::Panel::automations);

    auto copied = [&](const QString& path) {
        for (QAbstractButton* copy : window.findChildren<QAbstractButton*>())
            if (copy->text() == "Copy" && !dynamic_cast<TextButton*>(copy) && copy->objectName().endsWith(path)) {
                copy->click();
                return QApplication::clipboard()->text();
            }
        return QString();
    };

    const QString health = copied("/health");
    ASSERT_TRUE(health.contains("<token>")) << health.toStdString();
    int exit = 0;
    const QByteArray healthReply = runLine(QString(health).replace("<token>", settings.api.token), &exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(QJsonDocument::fromJson(healthReply).object().value("ok").toBool(), true) << healthReply.toStdString();

    const QString history = copied("/history");
    const QByteArray historyReply = runLine(QString(history).replace("<token>", settings.api.token), &exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(QJsonDocument::fromJson(historyReply).object().value("count").toInt(), 1) << historyReply.toStdString();

    // As copied, with the placeholder still in it, the token is refused.
    const QByteArray refused = runLine(history, &exit);
    EXPECT_TRUE(QJsonDocument::fromJson(refused).object().contains("error")) << refused.toStdString();

    api.stop();
}
