// The real program's interfaces to other programs and its own check:
// "--check" typing into our editor and taking it back, and the local HTTP
// interface and the automation actions called as another program would.
#include "InstalledPellix.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

using testing_e2e::InstalledPellix;

namespace {

QProcessEnvironment withAudio(const testing_support::PulseServer& pulse)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    return env;
}

// One HTTP exchange; the status and the JSON body, or status 0 when nothing answered.
std::pair<int, QJsonObject> http(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(2000))
        return {0, {}};
    socket.write(request);
    QByteArray reply;
    while (socket.waitForReadyRead(20000))
        reply += socket.readAll();
    reply += socket.readAll();
    if (!reply.startsWith("HTTP/1.1 "))
        return {0, {}};
    return {reply.mid(9, 3).toInt(), QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object()};
}

} // namespace

TEST(Check, TypesIntoItsOwnEditorTakesItBackAndReportsTruthfully)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    InstalledPellix pellix({});
    ASSERT_TRUE(pellix.ready());
    ASSERT_TRUE(pellix.start(withAudio(pulse), {QStringLiteral("--check")}));
    const int status = pellix.waitForExit(60000);
    const QString printed = QString::fromUtf8(pellix.output());
    const QString file = QString::fromUtf8(testing_support::readFile(pellix.support() + QStringLiteral("/selftest.txt")));

    EXPECT_EQ(status, 0) << printed.toStdString() << pellix.diagnostics();
    EXPECT_TRUE(file.startsWith(QStringLiteral("All 10 passed. Typing, reading back and deleting all work here.\n")))
        << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("\nPASS  Test Editor is in front and ready\n")));
    EXPECT_TRUE(file.endsWith(QStringLiteral("PASS  Refuses to delete text it didn’t type")));
    // The report is printed between empty lines.
    EXPECT_EQ(printed, QLatin1Char('\n') + file + QStringLiteral("\n\n"));
}

TEST(Check, AFailedCheckEndsWithAFailingStatus)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    InstalledPellix pellix({});
    ASSERT_TRUE(pellix.ready());
    // Without its editor the run cannot bring anything to the front.
    QFile::remove(pellix.support() + QStringLiteral("/../../bin/pellix-test-editor"));
    ASSERT_TRUE(pellix.start(withAudio(pulse), {QStringLiteral("--check")}));
    EXPECT_EQ(pellix.waitForExit(60000), 1) << pellix.diagnostics();
    const QString file = QString::fromUtf8(testing_support::readFile(pellix.support() + QStringLiteral("/selftest.txt")));
    EXPECT_TRUE(file.startsWith(QStringLiteral("1 of 1 failed.\nFAIL  Test Editor is in front and ready — "))) << file.toStdString();
}

TEST(Interfaces, OtherProgramsTranscribeAndReadTheLastDictationWithTheToken)
{
    testing_support::PulseServer pulse(true);
    ASSERT_TRUE(pulse.ready());
    InstalledPellix pellix({});
    ASSERT_TRUE(pellix.ready());

    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString settingsFile = pellix.support() + QStringLiteral("/settings.json");
    QJsonObject settings = QJsonDocument::fromJson(testing_support::readFile(settingsFile)).object();
    settings[QStringLiteral("api")] = QJsonObject{{"enabled", true}, {"port", port}, {"token", "e2e-token"}};
    testing_support::writeFile(settingsFile, QJsonDocument(settings).toJson());

    QTemporaryDir scratch;
    const QString transcript = scratch.filePath(QStringLiteral("cli.txt"));
    testing_support::writeFile(transcript, "And so, my fellow Americans.\n");
    QProcessEnvironment env = withAudio(pulse);
    env.insert(QStringLiteral("PELLIX_FAKE_CLI_OUTPUT"), transcript);
    ASSERT_TRUE(pellix.start(env));

    QDeadlineTimer up(20000);
    while (http(port, "GET /health HTTP/1.1\r\n\r\n").first != 200 && !up.hasExpired())
        QThread::msleep(100);
    ASSERT_EQ(http(port, "GET /health HTTP/1.1\r\n\r\n").first, 200) << pellix.diagnostics();
    EXPECT_EQ(http(port, "GET /history HTTP/1.1\r\n\r\n").first, 401);

    const QByteArray audio = testing_support::readFile(testing_support::fixture(QStringLiteral("jfk.wav")));
    const auto [status, body] = http(port, "POST /transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Token: e2e-token\r\n"
                                           "Content-Length: " + QByteArray::number(audio.size()) + "\r\n\r\n" + audio);
    EXPECT_EQ(status, 200) << pellix.diagnostics();
    EXPECT_TRUE(body.value("text").toString().contains(QStringLiteral("fellow Americans"))) << pellix.diagnostics();

    // The automation actions on the session bus see the same history.
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "com.dravel.pellix", "--object-path",
                                          "/com/dravel/pellix", "--method",
                                          "com.dravel.pellix.Automation.GetLastDictation"});
    ASSERT_TRUE(gdbus.waitForFinished(20000));
    EXPECT_TRUE(QString::fromUtf8(gdbus.readAllStandardOutput()).contains(QStringLiteral("fellow Americans")))
        << gdbus.readAllStandardError().toStdString();
}
