// The local HTTP interface over real sockets on 127.0.0.1: every route with
// the token, refusals before a body is sent, uploads streamed to disk, slow
// and crowding clients, replies that do not hold up others, stopping with
// requests in flight, and nothing on any other address.
#include "session/LocalAPI.h"

#include "audio/ModelStore.h"
#include "commands/History.h"
#include "platform/FakeScheduler.h"
#include "platform/LoopbackPeers.h"
#include "support/ApiCrowd.h"
#include "support/PausedChild.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QTimeZone>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

// A blocking client on its own thread, so the test's main thread keeps
// running the event loop the server's main-thread hooks need.
class Client {
public:
    explicit Client(quint16 port, const char* address = "127.0.0.1")
    {
        // Not handed down to the programs a test starts: they are other clients.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        timeval patience{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    }
    ~Client() { ::close(fd_); }

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    // Done sending; the reply may still come.
    void finishSending() { ::shutdown(fd_, SHUT_WR); }
    // The server closed the connection without a word (false: still open
    // after the receive time-out, or it sent something).
    bool closedSilently()
    {
        char byte;
        return ::recv(fd_, &byte, 1, 0) == 0;
    }
    void send(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }
    // Everything until the server closes.
    QByteArray receive()
    {
        QByteArray all;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return all;
            all.append(buffer, n);
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Runs the job on a thread while the main thread keeps processing events.
template <typename T>
T whileServing(std::function<T()> job)
{
    auto done = std::async(std::launch::async, std::move(job));
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done.get();
}

struct Answer {
    int status = 0;
    QJsonObject body;
    QByteArray raw;
};

Answer parse(const QByteArray& raw)
{
    Answer a;
    a.raw = raw;
    if (raw.startsWith("HTTP/1.1 "))
        a.status = raw.mid(9, 3).toInt();
    a.body = QJsonDocument::fromJson(raw.mid(raw.indexOf("\r\n\r\n") + 4)).object();
    return a;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class LocalAPIServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.api.port = freePort();
        settings.api.token = "tok-123";
        api.settings = [this] { return settings; };
        api.allowed = [this] { return allowed; };
        api.onDictate = [this]() -> std::variant<bool, QString> {
            if (refusal)
                return *refusal;
            ++dictated;
            return dictated % 2 == 1;
        };
        // A speech model is on disk (the engine is the test's own anyway).
        testing_support::writeFile(ModelStore::model("clear").url(), "GGML");
        api.onListen = [this](auto completion) { completion(listenResult); };
        api.transcribe = [this](const QString& wav, const QString&, const QString&, const QList<Spelling::Rule>&,
                                bool keepLoaded) {
            seenWav = wav;
            seenKeepLoaded = keepLoaded;
            for (const QFileInfo& staged : QDir(support.file("scratch")).entryInfoList({"api-*.incoming"}, QDir::Files))
                stagedSize = staged.size();
            if (hold)
                hold();
            return Transcriber::Result{transcript, {}};
        };
        ASSERT_FALSE(api.start());
        ASSERT_TRUE(api.isRunning());
    }

    Answer ask(const QByteArray& bytes)
    {
        const quint16 port = quint16(settings.api.port);
        return parse(whileServing<QByteArray>([port, bytes] {
            Client client(port);
            client.send(bytes);
            return client.receive();
        }));
    }

    static QByteArray get(const QByteArray& path, const QByteArray& extra = "X-API-Token: tok-123\r\n")
    {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
    }
    static QByteArray post(const QByteArray& path, const QByteArray& body = {})
    {
        return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer tok-123\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    testing_support::TempSupport support;
    Settings settings = Settings::fallback();
    bool allowed = true;
    int dictated = 0;
    std::optional<QString> refusal;
    std::variant<QString, ListenError> listenResult = QString("heard this");
    QString transcript = "from the file";
    QString seenWav;
    bool seenKeepLoaded = true;
    qint64 stagedSize = -1;
    std::function<void()> hold;  // runs inside the transcription
    LocalAPI api;
};

} // namespace

TEST_F(LocalAPIServer, ServesEveryRouteWithTheToken)
{
    History::add({QDateTime(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::utc()), "first", "s1", "Editor", 2.0,
                  History::Source::take});
    const Answer health = ask(get("/health", ""));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, (QJsonObject{{"ok", true}, {"app", "Pellix"}}));
    EXPECT_TRUE(health.raw.contains("Connection: close\r\n"));

    const Answer history = ask(get("/history"));
    EXPECT_EQ(history.status, 200);
    EXPECT_EQ(QJsonDocument(history.body).toJson(QJsonDocument::Compact),
              QByteArray(R"({"count":1,"items":[{"at":"2025-03-01T09:30:00Z","text":"first"}]})"));

    EXPECT_EQ(ask(post("/dictate")).body, (QJsonObject{{"recording", true}}));
    EXPECT_EQ(ask(post("/dictate")).body, (QJsonObject{{"recording", false}}));
    EXPECT_EQ(ask(post("/listen")).body, (QJsonObject{{"text", "heard this"}}));
    listenResult = ListenError::busy();
    EXPECT_EQ(ask(post("/listen")).status, 409);
    EXPECT_EQ(ask(get("/nowhere")).status, 404);
    EXPECT_EQ(ask(post("/transcribe")).body, (QJsonObject{{"error", "empty body — send audio bytes"}}));
}

TEST_F(LocalAPIServer, TranscribesAnUploadAndLeavesNothingBehind)
{
    const QByteArray wav = testing_support::readFile(testing_support::fixture("jfk.wav"));
    ASSERT_FALSE(wav.isEmpty());
    // Bytes after the declared body are not part of the upload.
    const Answer answer = ask(post("/transcribe", wav) + "trailing bytes");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, (QJsonObject{{"text", "from the file"}}));
    EXPECT_EQ(stagedSize, wav.size());
    // The command-line engine did the work, on a converted copy since removed.
    EXPECT_FALSE(seenKeepLoaded);
    EXPECT_TRUE(QFileInfo(seenWav).fileName().startsWith("api-"));
    EXPECT_TRUE(QDir(support.file("scratch")).isEmpty());
    std::lock_guard guard(History::lock());
    const auto entries = History::read();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, QString("from the file"));
    EXPECT_EQ(entries[0].source, History::Source::file);
}

TEST_F(LocalAPIServer, AClientThatFinishedSendingStillGetsItsReply)
{
    const quint16 port = quint16(settings.api.port);
    const QByteArray wav = testing_support::readFile(testing_support::fixture("jfk.wav"));
    const Answer answer = parse(whileServing<QByteArray>([port, wav] {
        Client client(port);
        client.send(post("/transcribe", wav));
        client.finishSending();
        return client.receive();
    }));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, (QJsonObject{{"text", "from the file"}}));
}

TEST_F(LocalAPIServer, ALongHistoryDoesNotHoldUpOtherRequests)
{
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> building = false;
    api.stop();
    api.history = [&] {
        building = true;
        started.set_value();
        released.wait_for(std::chrono::seconds(10));
        building = false;
        return LocalAPI::Reply{200, QJsonObject{{"count", 0}, {"items", QJsonArray()}}};
    };
    ASSERT_FALSE(api.start());
    const quint16 port = quint16(settings.api.port);
    auto history = std::async(std::launch::async, [port] {
        Client client(port);
        client.send(get("/history"));
        return client.receive();
    });
    auto entered = started.get_future();
    while (entered.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const Answer health = ask(get("/health", ""));
    EXPECT_EQ(health.status, 200);
    EXPECT_TRUE(building.load());  // answered while the history was still being built
    release.set_value();
    EXPECT_EQ(parse(history.get()).status, 200);
}

TEST_F(LocalAPIServer, StoppingAnswersRequestsInFlight)
{
    // The transcription outlives the answer and this test's body: what it
    // waits on is its own.
    auto started = std::make_shared<std::promise<void>>();
    auto entered = started->get_future();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    hold = [started, released] {
        started->set_value();
        released.wait_for(std::chrono::seconds(10));
    };
    const quint16 port = quint16(settings.api.port);
    const QByteArray wav = testing_support::readFile(testing_support::fixture("jfk.wav"));
    auto upload = std::async(std::launch::async, [port, wav] {
        Client client(port);
        client.send(post("/transcribe", wav));
        return client.receive();
    });
    while (entered.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    api.stop("Pellix is quitting");
    const Answer answer = parse(upload.get());
    release.set_value();
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, (QJsonObject{{"error", "Pellix is quitting"}}));
}

TEST_F(LocalAPIServer, WithoutASpeechModelEveryTakeSaysWhatToDo)
{
    const QString words = "No speech model: add one in Settings → Model";
    QFile::remove(ModelStore::model("clear").url());
    refusal = words;
    listenResult = ListenError::noModel(words);
    const QByteArray wav = testing_support::readFile(testing_support::fixture("jfk.wav"));
    for (const Answer& answer : {ask(post("/dictate")), ask(post("/listen")), ask(post("/transcribe", wav))}) {
        EXPECT_EQ(answer.status, 503);
        EXPECT_EQ(answer.body, (QJsonObject{{"error", words}}));
    }
    EXPECT_TRUE(seenWav.isEmpty()) << "nothing was run";
    EXPECT_TRUE(QDir(support.file("scratch")).isEmpty());
}

TEST_F(LocalAPIServer, AnUploadThatIsNotAudioIsABadRequest)
{
    const Answer answer = ask(post("/transcribe", "certainly not audio"));
    EXPECT_EQ(answer.status, 400);
    EXPECT_TRUE(answer.body.value("error").toString().startsWith("That audio could not be read."));
    EXPECT_TRUE(seenWav.isEmpty());
    EXPECT_TRUE(QDir(support.file("scratch")).isEmpty());
}

TEST_F(LocalAPIServer, RefusesBeforeTheBodyArrives)
{
    // The reply comes although the declared body is never sent.
    const QList<std::pair<QByteArray, int>> cases{
        {"POST /transcribe HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n", 401},
        {"POST /transcribe HTTP/1.1\r\nX-API-Token: wrong\r\nContent-Length: 1000000\r\n\r\n", 401},
        {"POST /transcribe HTTP/1.1\r\nHost: evil.example\r\nX-API-Token: tok-123\r\nContent-Length: 100\r\n\r\n", 403},
        {"GET /history HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1\r\nX-API-Token: tok-123\r\n\r\n", 400},
        {"POST /transcribe HTTP/1.1\r\nX-API-Token: tok-123\r\nContent-Length: 314572801\r\n\r\n", 413},
        {"NONSENSE\r\nX-API-Token: tok-123\r\nContent-Length: 100\r\n\r\n", 400},
        // The health check needs no token, so it reads no body either.
        {"GET /health HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n", 200},
    };
    for (const auto& [bytes, status] : cases) {
        const Answer answer = ask(bytes);
        EXPECT_EQ(answer.status, status) << bytes.constData();
    }
    EXPECT_EQ(ask(QByteArray(20000, 'x')).status, 431);
    allowed = false;
    EXPECT_EQ(ask(get("/history")).status, 403);
    EXPECT_EQ(ask(get("/health", "")).status, 200);
}

TEST_F(LocalAPIServer, AssemblesARequestSentInPieces)
{
    const quint16 port = quint16(settings.api.port);
    const Answer answer = parse(whileServing<QByteArray>([port] {
        Client client(port);
        const QByteArray bytes = post("/listen");
        for (char c : bytes) {
            client.send(QByteArray(1, c));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return client.receive();
    }));
    EXPECT_EQ(answer.body, (QJsonObject{{"text", "heard this"}}));
}

TEST_F(LocalAPIServer, ARequestThatArrivesWholeIsServedWhileOthersHoldConnections)
{
    api.stop();
    api.maxWaiting = 4;
    ASSERT_FALSE(api.start());
    const quint16 port = quint16(settings.api.port);
    const auto outcome = whileServing<std::pair<QByteArray, bool>>([port] {
        std::vector<std::unique_ptr<Client>> idle;
        for (int i = 0; i < 4; ++i)
            idle.push_back(std::make_unique<Client>(port));
        Client valid(port);
        valid.send("GET /health HTTP/1.1\r\n\r\n");
        // The one that waited longest gave way.
        return std::pair(valid.receive(), idle.front()->closedSilently());
    });
    EXPECT_EQ(parse(outcome.first).status, 200);
    EXPECT_TRUE(outcome.second);
}

// Another program holding 300 connections, as many as it can, each of the
// ways it could: idle, health checks declaring a body they trickle, and
// uploads with the token trickled the same way. The health check and the
// user's own requests with the token are answered all the while.
TEST_F(LocalAPIServer, AProgramHoldingHundredsOfConnectionsLocksNobodyOut)
{
    const QByteArray wav = testing_support::readFile(testing_support::fixture("jfk.wav"));
    for (const char* mode : {"idle", "health", "upload"}) {
        SCOPED_TRACE(mode);
        testing_support::ApiCrowd crowd(PELLIX_API_CROWD, quint16(settings.api.port), 300, mode, "tok-123");
        ASSERT_TRUE(crowd.atFill()) << crowd.said();
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(ask(get("/health", "")).status, 200) << i;
        EXPECT_EQ(ask(get("/history")).status, 200);
        EXPECT_EQ(ask(post("/dictate")).status, 200);
        EXPECT_EQ(ask(post("/transcribe", wav)).body, (QJsonObject{{"text", "from the file"}}));
        EXPECT_TRUE(crowd.running()) << "it kept at it all along";
    }
}

// A crowd of programs each holding one upload with the token, turning over
// as fast as the server lets them, and the user's script, which connects
// and asks 50 ms later: it is answered every time, also where the server
// cannot tell which process is at the other end of a connection (the
// kernel refuses its socket table, the crowd's sockets sit past thousands
// of open files, the script's process started after the last look at the
// processes). Such a connection counts as a client of its own.
TEST_F(LocalAPIServer, AScriptThatAsksAMomentAfterConnectingIsAnsweredBesideACrowd)
{
    struct Usual {
        ~Usual()
        {
            platform::LoopbackPeers::refuseForTesting(false);
            platform::LoopbackPeers::setWalkIntervalForTesting(std::nullopt);
        }
    } usual;
    struct Case {
        const char* what;
        bool refused = false;
        int descriptors = 0;
        bool newProcess = false;
    };
    const Case cases[] = {
        {"every process named"},
        {"the kernel refuses its socket table", true},
        {"the crowd's sockets past 4096 open files", false, 4200},
        {"the script's process started since the last look", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        api.stop();
        platform::LoopbackPeers::refuseForTesting(c.refused);
        platform::LoopbackPeers::setWalkIntervalForTesting(
            c.newProcess ? std::optional(std::chrono::milliseconds(3600000)) : std::nullopt);
        api.maxConnections = 16;
        ASSERT_FALSE(api.start());
        const quint16 port = quint16(settings.api.port);
        testing_support::ApiCrowd crowd(PELLIX_API_CROWD, port, 1, "upload", "tok-123", 24, c.descriptors);
        ASSERT_TRUE(crowd.atFill()) << crowd.said();
        int answered = 0;
        QStringList missed;
        for (int round = 0; round < 30; ++round) {
            QProcess script;
            script.start(PELLIX_API_CROWD, {QString::number(port), "1", "script"});
            ASSERT_TRUE(script.waitForStarted());
            while (script.state() != QProcess::NotRunning) {
                script.waitForFinished(5);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            if (script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0)
                ++answered;
            else
                missed << QString::fromUtf8(script.readAllStandardOutput()).trimmed();
        }
        EXPECT_EQ(answered, 30) << missed.join(", ").toStdString();
        EXPECT_TRUE(crowd.running());
    }
}

// This process trickles more uploads than its share when another program
// needs a slot: the upload silent longest gives way, is told why, and its
// staged bytes go.
TEST_F(LocalAPIServer, AnUploadBeyondItsShareIsToldWhyItEnds)
{
    api.stop();
    api.maxConnections = 3;
    ASSERT_FALSE(api.start());
    const quint16 port = quint16(settings.api.port);
    const QDir scratch(support.file("scratch"));
    const auto staged = [&] { return scratch.entryList({"api-*.incoming"}, QDir::Files).size(); };
    std::vector<std::unique_ptr<Client>> uploads;
    for (int i = 0; i < 3; ++i) {
        uploads.push_back(std::make_unique<Client>(port));
        uploads.back()->send(post("/transcribe", QByteArray(100000, 'a')).chopped(99000));
        // One after another, each heard from later than the one before.
        for (QDeadlineTimer patience(60000); staged() < i + 1 && !patience.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(staged(), i + 1);
    }

    testing_support::ApiCrowd other(PELLIX_API_CROWD, port, 1, "idle");
    const QByteArray reply = whileServing<QByteArray>([&] { return uploads.front()->receive(); });
    const Answer answer = parse(reply);
    EXPECT_EQ(answer.status, 429) << reply.constData();
    EXPECT_EQ(answer.body.value("error").toString(),
              "Too many requests from one program were open at once, so Pellix stopped this one to serve others. "
              "Send it again once your other requests have finished.");
    for (QDeadlineTimer patience(60000); staged() != 2 && !patience.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(staged(), 2);
}

// The server on a clock the test moves.
class LocalAPIDeadlines : public testing::Test {
protected:
    void SetUp() override
    {
        settings.api.port = freePort();
        settings.api.token = "tok-123";
        api.settings = [this] { return settings; };
        api.allowed = [] { return true; };
        api.transcribe = [](auto&&...) { return Transcriber::Result{"late but whole", {}}; };
        testing_support::writeFile(ModelStore::model("clear").url(), "GGML");
        ASSERT_FALSE(api.start());
        port = quint16(settings.api.port);
        scratch = support.file("scratch");
    }
    // Until an upload is being staged (its token is read on the main
    // thread, which the fake clock runs here).
    void waitForStaging()
    {
        while (QDir(scratch).entryList({"api-*.incoming"}, QDir::Files).isEmpty()) {
            clock.runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Until the upload being staged holds this many bytes; false when it
    // was dropped first.
    bool untilStaged(qint64 bytes)
    {
        const auto staged = [&]() -> std::optional<qint64> {
            const QStringList names = QDir(scratch).entryList({"api-*.incoming"}, QDir::Files);
            if (names.isEmpty())
                return std::nullopt;
            return QFileInfo(QDir(scratch).filePath(names.first())).size();
        };
        std::optional<qint64> now;
        while ((now = staged()) && *now < bytes) {
            clock.runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return now.has_value();
    }
    QByteArray replyTo(Client& client)
    {
        auto reply = std::async(std::launch::async, [&] { return client.receive(); });
        while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            clock.runPending();
        return reply.get();
    }

    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    Settings settings = Settings::fallback();
    LocalAPI api{clock};
    quint16 port = 0;
    QString scratch;
};

TEST_F(LocalAPIDeadlines, AConnectionHasAFewSecondsForItsHeaderBlock)
{
    Client idle(port);
    Client slow(port);
    slow.send("GET /history HTTP/1.1\r\nX-API-To");
    // An upload whose header block came whole but whose body is slow.
    const QByteArray wav = testing_support::readFile(testing_support::fixture("jfk.wav"));
    Client upload(port);
    upload.send("POST /transcribe HTTP/1.1\r\nX-API-Token: tok-123\r\nContent-Length: " + QByteArray::number(wav.size())
                + "\r\n\r\n" + wav.left(1000));
    waitForStaging();

    clock.advance(api.headerTimeout + 1);
    EXPECT_TRUE(idle.closedSilently());
    EXPECT_TRUE(slow.closedSilently());
    upload.send(wav.mid(1000));
    EXPECT_EQ(parse(replyTo(upload)).body, (QJsonObject{{"text", "late but whole"}}));
}

// An upload whose bytes keep coming is read for as long as it takes, far
// past the idle bound; one whose bytes stop gets an answer that says what
// happened, not a bare close, and its staged bytes go.
TEST_F(LocalAPIDeadlines, AnUploadIsTimedOutWhenItsBytesStopNotWhileTheyFlow)
{
    const QByteArray wav = testing_support::readFile(testing_support::fixture("jfk.wav"));
    Client flowing(port);
    flowing.send("POST /transcribe HTTP/1.1\r\nX-API-Token: tok-123\r\nContent-Length: "
                 + QByteArray::number(wav.size()) + "\r\n\r\n");
    const qint64 pieces = 40;
    const qint64 piece = wav.size() / pieces + 1;
    qint64 sent = 0;
    for (int i = 0; sent < wav.size(); ++i) {
        const QByteArray bytes = wav.mid(sent, piece);
        flowing.send(bytes);
        sent += bytes.size();
        if (sent == wav.size())
            break;
        // The server has these bytes before the clock moves on.
        if (i == 0)
            waitForStaging();
        ASSERT_TRUE(untilStaged(sent)) << "dropped after " << sent << " bytes";
        clock.advance(api.idleTimeout / 4); // ten minutes in all

    }
    EXPECT_EQ(parse(replyTo(flowing)).body, (QJsonObject{{"text", "late but whole"}}));

    Client stalled(port);
    stalled.send("POST /transcribe HTTP/1.1\r\nX-API-Token: tok-123\r\nContent-Length: 100000\r\n\r\n"
                 + QByteArray(1000, 'a'));
    waitForStaging();
    clock.advance(api.idleTimeout - 1);
    stalled.send(QByteArray(1000, 'b'));
    ASSERT_TRUE(untilStaged(2000));
    clock.advance(api.idleTimeout - 1);
    clock.advance(2);
    const Answer answer = parse(replyTo(stalled));
    EXPECT_EQ(answer.status, 408) << answer.raw.toStdString();
    EXPECT_EQ(answer.body.value("error").toString(),
              "Nothing more of the request arrived for 60 seconds, after 2000 of its 100000 bytes, so Pellix stopped "
              "waiting for it. Check the connection and send it again.");
    EXPECT_TRUE(QDir(scratch).entryList({"api-*"}, QDir::Files).isEmpty());
}

// A clock the test moves, whose main-thread jobs wait until the test runs
// them one by one: the test sees where a request waits on the main thread.
class HeldMainJobs final : public platform::Scheduler {
public:
    QDateTime now() const override { return clock_.now(); }
    double uptime() const override { return clock_.uptime(); }
    void onMain(std::function<void()> job) override
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    platform::TimerPtr after(double seconds, std::function<void()> job) override
    {
        return clock_.after(seconds, std::move(job));
    }
    platform::TimerPtr every(double seconds, std::function<void()> job) override
    {
        return clock_.every(seconds, std::move(job));
    }
    platform::QueuePtr makeQueue(const QString& name) override { return clock_.makeQueue(name); }

    // Waits until a main-thread job is posted; false when none comes.
    bool waitForJob()
    {
        for (QDeadlineTimer patience(60000); !patience.hasExpired();) {
            {
                std::lock_guard guard(lock_);
                if (!jobs_.empty())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Runs the oldest main-thread job once one is posted; false when none comes.
    bool runNext()
    {
        if (!waitForJob())
            return false;
        std::function<void()> job;
        {
            std::lock_guard guard(lock_);
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        return true;
    }
    // Runs every job posted so far, and what they post.
    void runAll()
    {
        for (;;) {
            {
                std::lock_guard guard(lock_);
                if (jobs_.empty())
                    break;
            }
            runNext();
        }
        clock_.runPending();
    }

private:
    platform::FakeScheduler clock_;
    std::mutex lock_;
    std::deque<std::function<void()>> jobs_;
};

// The interface stops while a request waits on one of its owner's hooks on
// the main thread. Once stop() has returned no hook is called, not even the
// one that request waited on: the owner may be gone by then, and a dictation
// asked for before the interface was switched off does not start after. The
// request is told why it ends, like every other one taken in.
TEST(LocalAPIStopping, NoHookRunsOnceStopped)
{
    struct Case {
        const char* name;
        QByteArray path;
        int hooksFirst;  // main-thread jobs that run before the interface stops
    };
    const Case cases[] = {
        {"checking the token", "/dictate", 0},
        {"asking whether it is switched on", "/dictate", 1},
        {"dictating", "/dictate", 2},
        {"listening", "/listen", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempSupport support;
        HeldMainJobs scheduler;
        Settings settings = Settings::fallback();
        settings.api.port = freePort();
        settings.api.token = "tok-123";
        std::atomic<bool> stopped = false;
        std::atomic<int> late = 0;
        const auto called = [&] { late += stopped.load() ? 1 : 0; };
        auto api = std::make_unique<LocalAPI>(scheduler);
        api->settings = [&] {
            called();
            return settings;
        };
        api->allowed = [&] {
            called();
            return true;
        };
        api->onDictate = [&]() -> std::variant<bool, QString> {
            called();
            return true;
        };
        api->onListen = [&](auto completion) {
            called();
            completion(QString("heard"));
        };
        ASSERT_FALSE(api->start());

        Client client(quint16(settings.api.port));
        client.send("POST " + c.path + " HTTP/1.1\r\nHost: localhost\r\nX-API-Token: tok-123\r\n\r\n");
        for (int i = 0; i < c.hooksFirst; ++i)
            ASSERT_TRUE(scheduler.runNext());
        ASSERT_TRUE(scheduler.waitForJob());
        stopped = true;
        api->stop(QStringLiteral("Switched off."));
        api.reset();
        scheduler.runAll();
        EXPECT_EQ(late.load(), 0);
        const Answer answer = parse(client.receive());
        EXPECT_EQ(answer.status, 503) << answer.raw.constData();
        EXPECT_EQ(answer.body.value("error").toString(), "Switched off.");
    }
}

TEST_F(LocalAPIServer, ListensOnLoopbackOnlyAndRefusesBadPorts)
{
    const quint16 port = quint16(settings.api.port);
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        Client client(port, address.toString().toLatin1().constData());
        EXPECT_FALSE(client.connected()) << address.toString().toStdString();
    }

    settings.api.port = 1023;
    const auto error = api.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->port, 1023);
    EXPECT_FALSE(api.isRunning());

    // A port another program holds: the listener reports it and stays stopped.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    settings.api.port = holder.serverPort();
    QString told;
    api.onFailure = [&](const QString& sentence) { told = sentence; };
    EXPECT_FALSE(api.start());
    EXPECT_FALSE(api.isRunning());
    for (int i = 0; i < 100 && told.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(told.startsWith("Port " + QString::number(holder.serverPort()) + " is already being used"));
    EXPECT_FALSE(told.contains("another user")) << "the holder is this user's own";
}

// Another user's program squatting on the port would receive whatever the
// user's scripts send there: the user is told so.
TEST_F(LocalAPIServer, APortHeldByAnotherUserIsNamedAsSuch)
{
    // Another user of this computer: one the namespace maps besides root
    // (the ids this user was given in /etc/subuid).
    PELLIX_NEEDS_ROOT({QStringLiteral("--map-root-user"), QStringLiteral("--map-auto")});
    const quint16 port = freePort();
    testing_support::PausedChild squatter([port] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return false;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0;
    });
    ASSERT_TRUE(squatter.ready());
    EXPECT_TRUE(platform::TcpListener::heldByOtherUser(port));

    settings.api.port = port;
    QString told;
    api.onFailure = [&](const QString& sentence) { told = sentence; };
    EXPECT_FALSE(api.start());
    for (int i = 0; i < 100 && told.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    squatter.end();
    EXPECT_FALSE(api.isRunning());
    EXPECT_TRUE(told.contains("belongs to another user of this computer")) << told.toStdString();
    EXPECT_TRUE(told.contains("your token included")) << told.toStdString();
}

// A client whose reply is out no longer holds a slot, however long it keeps
// its end open: another user's flood of quick requests cannot lock others out.
TEST_F(LocalAPIServer, AConnectionGivesUpItsSlotOnceAnswered)
{
    api.stop();
    api.maxConnections = 3;
    ASSERT_FALSE(api.start());
    const quint16 port = quint16(settings.api.port);
    const auto answers = whileServing<std::vector<QByteArray>>([port] {
        std::vector<std::unique_ptr<Client>> answered;
        std::vector<QByteArray> replies;
        for (int i = 0; i < 8; ++i) {
            auto client = std::make_unique<Client>(port);
            client->send("GET /health HTTP/1.1\r\n\r\n");
            // The reply, read whole; this end stays open.
            QByteArray reply;
            char buffer[4096];
            while (!reply.contains("}")) {
                const ssize_t n = ::recv(client->fd(), buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                reply.append(buffer, n);
            }
            replies.push_back(reply);
            answered.push_back(std::move(client));
        }
        return replies;
    });
    for (const QByteArray& reply : answers)
        EXPECT_EQ(parse(reply).status, 200) << reply.constData();
}

// Clients that ask for a long history and never read it hold one copy of it
// between them, not one each.
TEST_F(LocalAPIServer, ClientsThatDoNotReadShareOneHistory)
{
    QJsonArray items;
    const QString text = QString(2000, QLatin1Char('w'));
    for (int i = 0; i < 6000; ++i)
        items.append(QJsonObject{{"at", "2025-03-01T09:30:00Z"}, {"text", text}});
    testing_support::writeFile(History::path(), QJsonDocument(items).toJson(QJsonDocument::Compact));
    const quint16 port = quint16(settings.api.port);
    // Read once whole: the reply's own making is behind us.
    const Answer first = ask(get("/history"));
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.body.value("count").toInt(), 6000);
    const qint64 size = first.raw.size();

    const auto residentBytes = [] {
        QFile statm("/proc/self/statm");
        (void)statm.open(QIODevice::ReadOnly);
        return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
    };
    const qint64 before = residentBytes();
    auto clients = whileServing<std::vector<std::shared_ptr<Client>>>([port] {
        std::vector<std::shared_ptr<Client>> crowd;
        for (int i = 0; i < 24; ++i) {
            auto client = std::make_shared<Client>(port);
            client->send(get("/history"));
            crowd.push_back(client);
        }
        // Each reply has begun to leave; none is read further.
        for (const auto& client : crowd) {
            char byte;
            ::recv(client->fd(), &byte, 1, 0);
        }
        return crowd;
    });
    const qint64 grown = residentBytes() - before;
    EXPECT_LT(grown, 3 * size) << "grew " << grown / 1048576 << " MB for replies of " << size / 1048576 << " MB";
    clients.clear();
}

// The history's answer is made entry by entry from the file; it is the very
// answer the whole history built as one JSON object gives, whatever wrote
// the file, and nothing for a file that does not decode.
TEST(LocalAPIHistory, TheAnswerIsThatOfTheWholeHistory)
{
    testing_support::TempSupport support;
    const auto reference = [] {
        QList<History::Entry> entries;
        {
            std::lock_guard guard(History::lock());
            entries = History::read();
        }
        QJsonArray items;
        for (const History::Entry& entry : entries)
            items.append(QJsonObject{{"at", entry.at.toUTC().toString(Qt::ISODate)}, {"text", entry.text}});
        return LocalAPI::serialise({200, QJsonObject{{"count", items.size()}, {"items", items}}});
    };
    const QDateTime at(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::utc());
    const QString awkward = QString::fromUtf8("quote \" back \\ slash / line\nbreak\ttab \x01 é 😀 \u2028 end");
    const QList<std::pair<const char*, QByteArray>> files{
        {"missing", {}},
        {"empty", ""},
        {"an empty list", "[]"},
        {"compact, from elsewhere", R"([{"at":"2025-03-01T10:30:00+01:00","text":"offset"},{"text":"b","at":"2025-03-01T08:00:00Z","extra":{"k":["}",{"x":"]"}]}}])"},
        {"spaced oddly", " \n[ {\"at\" :\"2025-03-01T09:00:00Z\" , \"text\":\"a\"}\t,\r\n{\"at\":\"2025-02-01T09:00:00Z\",\"text\":\"b\"} ]\n\n"},
        {"one entry that does not decode", R"([{"at":"2025-03-01T09:00:00Z","text":"a"},{"at":"soon","text":"b"}])"},
        {"not a list", R"({"at":"2025-03-01T09:00:00Z","text":"a"})"},
        {"cut short", R"([{"at":"2025-03-01T09:00:00Z","text":"a"},{"at":"2025-03-01T09:00)"},
        {"text after the list", R"([{"at":"2025-03-01T09:00:00Z","text":"a"}] x)"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        QFile::remove(History::path());
        if (!QByteArray(name).startsWith("missing"))
            testing_support::writeFile(History::path(), bytes);
        const QByteArray answer = LocalAPI::historyAnswer();
        EXPECT_EQ(answer, reference());
    }
    // Written by this program, with every kind of character.
    History::clear();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(History::add({at.addSecs(i), awkward + QString::number(i), "s1", "Editor", 2.0,
                                  History::Source::session}));
    const QByteArray answer = LocalAPI::historyAnswer();
    EXPECT_EQ(answer, reference());
    EXPECT_EQ(QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object().value("count").toInt(), 50);
    // While a window keeps the entries in memory, they are the ones given.
    History::keepEntries(true);
    EXPECT_EQ(reference(), answer);
    EXPECT_TRUE(History::add({at.addSecs(99), "kept", {}, {}, {}, History::Source::take}));
    EXPECT_EQ(LocalAPI::historyAnswer(), reference());
    EXPECT_NE(LocalAPI::historyAnswer(), answer);
    History::keepEntries(false);
}
