// LocalAPI: the local HTTP interface. Other programs on this computer ask
// whether Pellix is alive, read the history, start or stop a single take,
// listen once and get the words, or upload audio to transcribe, over
// HTTP/1.1 on 127.0.0.1 (never any other address). One request per
// connection, one JSON reply, then the connection closes. Every request but
// GET /health carries the user's token ("Authorization: Bearer <token>" or
// "X-API-Token: <token>").
//
// The request's Host must name this computer (127.0.0.1, localhost, [::1]),
// a browser's Origin too, and the token is checked as soon as the header
// block is complete, before any body is read; a web page can therefore
// neither reach the interface through a rebound name nor make it buffer an
// upload.
//
// Threads: the listener, framing, routing and replies run on the listener's
// own thread ("pellix.api"); uploads are transcribed one at a time on
// "pellix.api.files". The hooks `settings`, `allowed` and `onDictate` run on
// the main thread while the listener's thread waits; `onListen` runs on the
// main thread without waiting, and its completion may come on any thread.
// `onFailure` runs on the main thread.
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

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class LocalAPI {
public:
    // ---- The wire (pure) ----------------------------------------------------
    static constexpr qint64 maxHeader = 16384;
    static constexpr qint64 maxBody = 314572800;
    static constexpr qint64 readLimit = 8388608;

    struct Request {
        QString method;                  // upper-cased
        QString path;                    // as sent, query included
        QMap<QString, QString> headers;  // names lower-cased, values trimmed; the last of a name wins
        QByteArray body;                 // exactly Content-Length bytes

        // The request line and headers, once the header block is complete
        // (the body is left empty); nullopt while incomplete.
        static std::optional<Request> head(const QByteArray& bytes);
        // The whole request, once its declared body has arrived.
        static std::optional<Request> parse(const QByteArray& bytes);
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
    // is read: a malformed request line, a foreign Host or Origin, a missing
    // or wrong token, or the interface switched off (asked only after the token passed).
    static std::optional<Reply> screen(const Request& head, const QString& token,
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

    // How long a connection may take to deliver its request, and how many may be open.
    double requestTimeout = 60;
    int maxConnections = 32;

    // Starts listening on the settings' port, replacing a running listener.
    // A port outside 1024-65535 gives an error and leaves it stopped; a port
    // that cannot be opened stops it and tells onFailure.
    std::optional<APIError> start();
    void stop();
    bool isRunning() const { return running_.load(); }
    // The port being served (0 when stopped).
    qint64 port() const { return port_; }

private:
    class Server;

    platform::Scheduler& scheduler_;
    platform::QueuePtr work_;
    std::shared_ptr<Server> server_;
    std::atomic<bool> running_ = false;
    qint64 port_ = 0;
};
