// The real program's interfaces to other programs and its own check:
// "--check" typing into our editor and taking it back, and the local HTTP
// interface and the automation actions called as another program would.
#include "InstalledPellix.h"
#include "support/ApiCrowd.h"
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

#include <algorithm>
#include <csignal>
#include <future>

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
    if (!socket.waitForConnected(30000))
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

// Switches the local interface on for the next start, on a free port with
// the token "e2e-token"; the port, or 0 when none was free.
quint16 enableApi(InstalledPellix& pellix)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    const QString settingsFile = pellix.support() + QStringLiteral("/settings.json");
    QJsonObject settings = QJsonDocument::fromJson(testing_support::readFile(settingsFile)).object();
    settings[QStringLiteral("api")] = QJsonObject{{"enabled", true}, {"port", port}, {"token", "e2e-token"}};
    testing_support::writeFile(settingsFile, QJsonDocument(settings).toJson());
    return port;
}

// Until the started program answers the health check.
bool untilServing(quint16 port)
{
    QDeadlineTimer up(20000);
    while (http(port, "GET /health HTTP/1.1\r\n\r\n").first != 200 && !up.hasExpired())
        QThread::msleep(100);
    return !up.hasExpired();
}

// The real program serving the local interface (enableApi), its
// command-line engine answering every run with a line of the recording.
struct Transcribing {
    testing_support::PulseServer pulse{true};
    InstalledPellix pellix{QStringList{}};
    QTemporaryDir scratch;
    quint16 port = 0;

    bool start()
    {
        if (!pulse.ready() || !pellix.ready() || (port = enableApi(pellix)) == 0)
            return false;
        const QString transcript = scratch.filePath(QStringLiteral("cli.txt"));
        testing_support::writeFile(transcript, "And so, my fellow Americans.\n");
        QProcessEnvironment env = withAudio(pulse);
        env.insert(QStringLiteral("PELLIX_FAKE_CLI_OUTPUT"), transcript);
        return pellix.start(env) && untilServing(port);
    }
};

// An upload of the recording with the token.
QByteArray uploadRequest()
{
    const QByteArray audio = testing_support::readFile(testing_support::fixture(QStringLiteral("jfk.wav")));
    return "POST /transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Token: e2e-token\r\nContent-Length: "
           + QByteArray::number(audio.size()) + "\r\n\r\n" + audio;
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
    Transcribing serving;
    InstalledPellix& pellix = serving.pellix;
    ASSERT_TRUE(serving.start()) << pellix.diagnostics();
    const quint16 port = serving.port;
    EXPECT_EQ(http(port, "GET /history HTTP/1.1\r\n\r\n").first, 401);

    const auto [status, body] = http(port, uploadRequest());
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

// Two other programs hold all the connections they can, 300 each: one
// sends health checks without the token declaring a body it trickles, one
// trickles uploads with the token. The health check and the user's own
// scripts are answered all the while.
TEST(Interfaces, ProgramsHoldingHundredsOfConnectionsLockNobodyOut)
{
    Transcribing serving;
    InstalledPellix& pellix = serving.pellix;
    ASSERT_TRUE(serving.start()) << pellix.diagnostics();
    const quint16 port = serving.port;

    testing_support::ApiCrowd checks(PELLIX_API_CROWD, port, 300, QStringLiteral("health"));
    testing_support::ApiCrowd uploads(PELLIX_API_CROWD, port, 300, QStringLiteral("upload"), QStringLiteral("e2e-token"));
    ASSERT_TRUE(checks.atFill()) << checks.said() << pellix.diagnostics();
    ASSERT_TRUE(uploads.atFill()) << uploads.said() << pellix.diagnostics();

    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(http(port, "GET /health HTTP/1.1\r\n\r\n").first, 200) << i << pellix.diagnostics();
    EXPECT_EQ(http(port, "GET /history HTTP/1.1\r\nX-API-Token: e2e-token\r\n\r\n").first, 200);
    const auto [status, body] = http(port, uploadRequest());
    EXPECT_EQ(status, 200) << pellix.diagnostics();
    EXPECT_TRUE(body.value("text").toString().contains(QStringLiteral("fellow Americans"))) << pellix.diagnostics();
    EXPECT_TRUE(checks.running() && uploads.running()) << "they kept at it all along";
}

namespace {

// The real program serving the local interface on a free port with the
// token "e2e-token", its command-line engine hanging until it is ended and
// writing each run's process id to `pids`.
struct Hanging {
    explicit Hanging(bool agreed = true) : pellix({}, agreed) {}

    testing_support::PulseServer pulse{true};
    InstalledPellix pellix;
    QTemporaryDir scratch;
    QString pids = scratch.filePath(QStringLiteral("cli.pids"));
    quint16 port = 0;

    bool start()
    {
        if (!pulse.ready() || !pellix.ready() || (port = enableApi(pellix)) == 0)
            return false;
        QProcessEnvironment env = withAudio(pulse);
        env.insert(QStringLiteral("PELLIX_FAKE_CLI_HANG"), QStringLiteral("1"));
        env.insert(QStringLiteral("PELLIX_FAKE_CLI_PID"), pids);
        return pellix.start(env) && untilServing(port);
    }

    // Process ids of the engine runs going, once there are `count`.
    QList<qint64> engineRuns(int count)
    {
        QList<qint64> found;
        QDeadlineTimer patience(20000);
        while (found.size() < count && !patience.hasExpired()) {
            QThread::msleep(50);
            found.clear();
            for (const QByteArray& line : testing_support::readFile(pids).split('\n'))
                if (line.toLongLong() > 0)
                    found << line.toLongLong();
        }
        return found;
    }

    static bool gone(const QList<qint64>& runs, int milliseconds)
    {
        QDeadlineTimer patience(milliseconds);
        for (;;) {
            const bool any = std::any_of(runs.begin(), runs.end(), [](qint64 pid) {
                const QByteArray stat = testing_support::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
                const qsizetype close = stat.lastIndexOf(')');
                return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z';
            });
            if (!any)
                return true;
            if (patience.hasExpired())
                return false;
            QThread::msleep(20);
        }
    }

    // Starts TranscribeAudio on the session bus.
    static void transcribeOverTheBus(QProcess& gdbus)
    {
        gdbus.start(QStringLiteral("gdbus"), {"call", "--session", "--timeout", "60", "--dest", "com.dravel.pellix",
                                              "--object-path", "/com/dravel/pellix", "--method",
                                              "com.dravel.pellix.Automation.TranscribeAudio",
                                              testing_support::fixture(QStringLiteral("jfk.wav"))});
    }
};

} // namespace

TEST(Quitting, DuringTranscriptionsEndsAndAnswersEveryCaller)
{
    Hanging h;
    ASSERT_TRUE(h.start()) << h.pellix.diagnostics();
    const quint16 port = h.port;
    auto upload = std::async(std::launch::async, [port, request = uploadRequest()] { return http(port, request); });
    QProcess gdbus;
    Hanging::transcribeOverTheBus(gdbus);
    // Both transcriptions are running in the command-line engine.
    const QList<qint64> runs = h.engineRuns(2);
    ASSERT_EQ(runs.size(), 2) << h.pellix.diagnostics();

    // It used to wait for the transcriptions, whose callers never heard back.
    ::kill(pid_t(h.pellix.pid()), SIGTERM);
    EXPECT_EQ(h.pellix.waitForExit(10000), 0) << h.pellix.diagnostics();

    const auto [answer, body] = upload.get();
    EXPECT_EQ(answer, 503);
    EXPECT_EQ(body.value("error").toString(), QStringLiteral("Pellix is quitting"));
    ASSERT_TRUE(gdbus.waitForFinished(30000));
    EXPECT_TRUE(gdbus.readAllStandardError().contains("Pellix is quitting"));
    EXPECT_TRUE(Hanging::gone(runs, 2000));
}

TEST(Quitting, AKilledProgramTakesItsEngineRunWithIt)
{
    Hanging h;
    ASSERT_TRUE(h.start()) << h.pellix.diagnostics();
    const quint16 port = h.port;
    auto upload = std::async(std::launch::async, [port, request = uploadRequest()] { return http(port, request); });
    const QList<qint64> runs = h.engineRuns(1);
    ASSERT_EQ(runs.size(), 1) << h.pellix.diagnostics();
    ::kill(pid_t(h.pellix.pid()), SIGKILL);
    h.pellix.waitForExit(5000);
    EXPECT_TRUE(Hanging::gone(runs, 2000));
    EXPECT_EQ(upload.get().first, 0);  // no reply from a killed program
}

TEST(Quitting, NoWindowHoldsItBack)
{
    // Terms not agreed to yet: the terms window asks, and refuses to close.
    Hanging h(false);
    ASSERT_TRUE(h.start()) << h.pellix.diagnostics();
    QDeadlineTimer shown(20000);
    bool asking = false;
    while (!asking && !shown.hasExpired()) {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Pellix Terms of Use$"});
        search.waitForFinished(30000);
        asking = !search.readAllStandardOutput().trimmed().isEmpty();
        QThread::msleep(200);
    }
    ASSERT_TRUE(asking) << h.pellix.diagnostics();
    QProcess gdbus;
    Hanging::transcribeOverTheBus(gdbus);
    ASSERT_EQ(h.engineRuns(1).size(), 1) << h.pellix.diagnostics();

    ::kill(pid_t(h.pellix.pid()), SIGTERM);
    EXPECT_EQ(h.pellix.waitForExit(10000), 0) << h.pellix.diagnostics();
    // The program quit on its own way out, not cut short: the caller heard why.
    ASSERT_TRUE(gdbus.waitForFinished(30000));
    EXPECT_TRUE(gdbus.readAllStandardError().contains("Pellix is quitting"));
}
