// The automation service on a private session bus (dbus-run-session), called
// with gdbus: delayed replies, typed results, named errors, one owner.
#include "platform/Automation.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct GdbusRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs gdbus while the event loop keeps serving the bus.
GdbusRun gdbus(const QString& method, const QStringList& arguments = {})
{
    QProcess process;
    process.start(QStringLiteral("gdbus"),
                  QStringList{"call", "--session", "--timeout", "30", "--dest", "com.dravel.pellix", "--object-path",
                              "/com/dravel/pellix", "--method", "com.dravel.pellix.Automation." + method}
                      + arguments);
    process.waitForStarted();
    while (process.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

} // namespace

TEST(DBusAutomation, AnswersEachActionWhenItsWorkEnds)
{
    if (qEnvironmentVariableIsEmpty("PELLIX_PRIVATE_BUS"))
        GTEST_SKIP() << "needs a session bus of its own";
    auto service = platform::AutomationService::make();
    QString askedFile;
    platform::AutomationService::Handlers handlers;
    // The answer comes a while after the call, as a listen's would.
    handlers.startDictating = [](platform::AutomationService::Call call) {
        QTimer::singleShot(300, [call] { call.ok(true); });
    };
    handlers.listenAndReturnText = [](platform::AutomationService::Call call) {
        QTimer::singleShot(100, [call] { call.fail("Engine", "Pellix is already listening"); });
    };
    handlers.transcribeAudio = [&](const QString& file, platform::AutomationService::Call call) {
        askedFile = file;
        call.ok(QStringLiteral("from the file"));
    };
    handlers.lastDictation = [](platform::AutomationService::Call call) {
        call.fail("Unavailable", "Pellix’s automation actions are switched off right now.");
    };
    ASSERT_TRUE(service->start(handlers));

    EXPECT_EQ(gdbus("StartDictating").out, QStringLiteral("(true,)"));
    EXPECT_EQ(gdbus("TranscribeAudio", {"/tmp/memo.m4a"}).out, QStringLiteral("('from the file',)"));
    EXPECT_EQ(askedFile, QStringLiteral("/tmp/memo.m4a"));

    const GdbusRun busy = gdbus("ListenAndReturnText");
    EXPECT_NE(busy.status, 0);
    EXPECT_TRUE(busy.err.contains("com.dravel.pellix.Error.Engine")) << busy.err.toStdString();
    EXPECT_TRUE(busy.err.contains("Pellix is already listening"));
    EXPECT_TRUE(gdbus("GetLastDictation").err.contains("com.dravel.pellix.Error.Unavailable"));
    // A call the interface does not have is refused by the bus layer.
    EXPECT_NE(gdbus("TranscribeAudio").status, 0);

    // A second copy never takes the name from the first.
    EXPECT_FALSE(platform::AutomationService::make()->start(handlers));
    EXPECT_EQ(gdbus("StartDictating").out, QStringLiteral("(true,)"));
}
