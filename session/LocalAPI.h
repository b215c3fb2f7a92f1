// LocalAPI: the local HTTP interface. Other programs on this computer ask
// whether Pellix is alive, read the history, start or stop a single take,
// listen once and get the words, or upload audio to transcribe, over
// HTTP/1.1 on 127.0.0.1 (never any other address). One request per
// connection, one JSON reply, then the connection closes. Every request but
// GET /health carries the user's token ("Authorization: Bearer <token>" or
// "X-API-Token: <token>").
//
// The request's Host must name this computer (127.0.0.1, localhost, [::1]),
// once, and a browser's Origin too; the token is checked as soon as the
// header block is complete, before any body is read. A web page can
// therefore neither reach the interface through a rebound name nor make it
// take in an upload. An upload goes straight to its staging file as it
// arrives; no body is held in memory.
//
// No client can lock the others out by holding connections. A request
// without a valid token is answered from its header block alone (the health
// check) or refused there, so nothing past it is ever read for one; a
// connection has a few seconds to send that block. And the slots, both of
// connections still sending their header block and of all, are shared
// between clients told apart by the process at the other end
// (platform/LoopbackPeers.h; a connection whose process is not found is a
// client of its own): when they are full, the client holding the most
// gives one up (session/FairShare.h). A program that opens hundreds of
// connections, or trickles uploads with the token, keeps its share and no
// more; the health check and the user's own scripts are still served.
//
// Threads: the listener, framing and routing run on the listener's own
// thread ("pellix.api"); the history reply is built on "pellix.api.replies"
// and uploads are transcribed one at a time on "pellix.api.files", so none of
// them holds up other connections. The hooks `settings`, `allowed` and
// `onDictate` run on the main thread while the listener's thread waits;
// `onListen` runs on the main thread without waiting, and its completion may
// come on any thread. None of them is called once stop() has returned, not
// even for a request that was waiting on one. `onFailure` runs on the main
// thread. Deadlines follow the scheduler's clock.
#pragma once

#include "audio/Transcriber.h"
#include "foundation/Settings.h"
#include "platform/Scheduler.h"
#include "platform/TcpListener.h"
#include "session/AudioUpload.h"
#include "session/ListenError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class LocalAPI {
public:
    // ---- The wire (pure) ----------------------------------------------------
    static constexpr qint64 maxHeader = 16384;
    static constexpr qint64 maxBody = AudioUpload::largest;
    static constexpr qint64 readLimit = 8388608;

    struct Request {
        QString method;                  // upper-cased
        QString path;                    // as sent, query included
        QMap<QString, QString> headers;  // names lower-cased, values trimmed; the last of a name wins
        QStringList repeated;            // names that came more than once

        // The request line and headers, once the header block is complete;
        // nullopt while incomplete.
        static std::optional<Request> head(const QByteArray& bytes);
        // Where the body starts in the bytes, once the header block is complete.
        static std::optional<qsizetype> bodyStart(const QByteArray& bytes);
        // The declared body length: missing, unreadable or negative is 0.
        qint64 contentLength() const;
    };

    struct Reply {
        int status = 200;
        QJsonObject body;
        bool operator==(const Reply&) const = default;
    };

    struct APIError {
        qint64 port = 0;
        QString description() const;
    };

    enum class Route { health, history, dictate, listen, transcribe, notFound };

    // 431, 413 or 400 when the bytes so far can never make a request we take.
    static std::optional<int> framing(const QByteArray& bytes);
    // The reply for a complete header block that is refused before its body
    // is read: a malformed request line, a repeated Host, a foreign Host or
    // Origin, a missing or wrong token, or the interface switched off (asked
    // only after the token passed). The token is asked for only when the
    // route needs one.
    static std::optional<Reply> screen(const Request& head, const std::function<QString()>& token,
                                       const std::function<bool()>& allowed);
    static Route route(const Request& request);
    // The token a request presents: a "Bearer " authorization, else X-API-Token.
    static std::optional<QString> presentedToken(const Request& request);
    // Constant-time comparison of digests; false when either side is missing or empty.
    static bool tokenMatches(const std::optional<QString>& presented, const QString& expected);
    static bool hostAllowed(const Request& request);
    static bool originAllowed(const Request& request);
    // The reply's bytes: status line without a reason phrase, JSON body.
    static QByteArray serialise(const Reply& reply);
    // The sentence onFailure gets when the listener cannot serve.
    static QString explain(const platform::TcpListener::Failure& failure, qint64 port);
    // The history as GET /history answers it.
    static Reply historyReply();
    // The same as serialise(historyReply()), made entry by entry from the
    // file: never the whole history in memory, only its answer.
    static QByteArray historyAnswer();
    static Reply listenReply(const std::variant<QString, ListenError>& result);

    // ---- The server ----------------------------------------------------------
    explicit LocalAPI(platform::Scheduler& scheduler = platform::Scheduler::shared());
    ~LocalAPI();
    LocalAPI(const LocalAPI&) = delete;
    LocalAPI& operator=(const LocalAPI&) = delete;

    std::function<Settings()> settings;
    // Toggles a single take: whether it records now, or why it could not start.
    std::function<std::variant<bool, QString>()> onDictate;
    std::function<void(std::function<void(const std::variant<QString, ListenError>&)>)> onListen;
    std::function<bool()> allowed;
    std::function<void(const QString&)> onFailure;
    // The command-line engine run for uploads (Transcriber::run unless a test sets one).
    AudioUpload::Transcribe transcribe;
    // Builds the GET /history reply (historyReply unless a test sets one).
    std::function<Reply()> history = historyReply;

    // Seconds a connection has from being accepted to send its header
    // block, and then the longest its body may pause: a large upload takes
    // as long as it needs while its bytes flow.
    double headerTimeout = 5;
    double idleTimeout = 60;
    // Connections still sending their header block, at most, and connections
    // open at all; beyond either, a slot is freed as FairShare says.
    int maxWaiting = 32;
    int maxConnections = 256;

    // Starts listening on the settings' port, replacing a running listener.
    // A port outside 1024-65535 gives an error and leaves it stopped; a port
    // that cannot be opened stops it and tells onFailure.
    std::optional<APIError> start();
    // Stops listening. Requests already taken in and not yet answered get
    // 503 with the reason; waits up to a moment for those replies to leave.
    void stop(const QString& reason = QStringLiteral("The local API was switched off."));
    bool isRunning() const { return running_.load(); }
    // The port being served (0 when stopped).
    qint64 port() const { return port_; }

private:
    class Server;

    platform::Scheduler& scheduler_;
    platform::QueuePtr work_;
    platform::QueuePtr replies_;
    std::shared_ptr<Server> server_;
    std::atomic<bool> running_ = false;
    qint64 port_ = 0;
};
