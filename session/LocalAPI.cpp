// The local HTTP interface's server: one Server per start, owning its
// listener, so a replaced listener's callbacks can only reach the state of
// the server they were made for.
#include "session/LocalAPI.h"

#include "foundation/Analytics.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QUuid>

#include <condition_variable>
#include <mutex>

namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

class LocalAPI::Server : public std::enable_shared_from_this<Server> {
public:
    Server(platform::Scheduler& scheduler, platform::QueuePtr work) : scheduler_(scheduler), work_(std::move(work)) {}

    ~Server()
    {
        stopping_->store(true);
        listener.reset();
    }

    // Runs the job on the main thread and waits for its answer; gives the
    // fallback when the server stops meanwhile, so a shutdown never waits on
    // a main thread that is waiting for this one.
    template <typename T>
    T onMainWaiting(const std::function<T()>& job, T fallback)
    {
        if (!job)
            return fallback;
        if (onMainThread())
            return job();
        struct Shared {
            std::mutex lock;
            std::condition_variable done;
            std::optional<T> value;
        };
        auto shared = std::make_shared<Shared>();
        scheduler_.onMain([shared, job] {
            T value = job();
            std::lock_guard guard(shared->lock);
            shared->value = std::move(value);
            shared->done.notify_all();
        });
        std::unique_lock guard(shared->lock);
        while (!shared->value) {
            if (stopping_->load())
                return fallback;
            shared->done.wait_for(guard, std::chrono::milliseconds(50));
        }
        return *shared->value;
    }

    bool accepted(platform::TcpListener::Connection connection)
    {
        if (listener->open() > maxConnections)
            return false;
        pending_.insert(connection, {});
        listener->deadline(connection, requestTimeout);
        return true;
    }

    void received(platform::TcpListener::Connection connection, const QByteArray& chunk)
    {
        auto it = pending_.find(connection);
        if (it == pending_.end())
            return;
        it->buffer += chunk;
        if (const std::optional<int> status = framing(it->buffer)) {
            finish(connection, {*status, QJsonObject{{QStringLiteral("error"), *status == 413
                                                                                   ? QStringLiteral("too large")
                                                                                   : QStringLiteral("bad request")}}});
            return;
        }
        if (!it->screened) {
            const std::optional<Request> head = Request::head(it->buffer);
            if (!head)
                return;
            it->screened = true;
            const QString token = onMainWaiting<Settings>(settings, Settings::fallback()).api.token;
            const std::function<bool()> isAllowed = [this] { return onMainWaiting<bool>(allowed, false); };
            if (const std::optional<Reply> refusal = screen(*head, token, isAllowed)) {
                finish(connection, *refusal);
                return;
            }
            it = pending_.find(connection);
        }
        if (std::optional<Request> request = Request::parse(it->buffer)) {
            listener->deadline(connection, std::nullopt);
            pending_.remove(connection);
            serve(connection, *request);
        }
    }

    void ended(platform::TcpListener::Connection connection)
    {
        if (pending_.remove(connection))
            listener->close(connection);
    }

    std::unique_ptr<platform::TcpListener> listener;
    std::function<Settings()> settings;
    std::function<std::variant<bool, QString>()> onDictate;
    std::function<void(std::function<void(const std::variant<QString, ListenError>&)>)> onListen;
    std::function<bool()> allowed;
    AudioUpload::Transcribe transcribe;
    double requestTimeout = 60;
    int maxConnections = 32;

private:
    struct Pending {
        QByteArray buffer;
        bool screened = false;
    };

    void finish(platform::TcpListener::Connection connection, const Reply& reply)
    {
        pending_.remove(connection);
        listener->deadline(connection, std::nullopt);
        listener->reply(connection, serialise(reply));
    }

    void serve(platform::TcpListener::Connection connection, const Request& request)
    {
        const Route which = route(request);
        if (which != Route::health && which != Route::history && which != Route::notFound)
            Analytics::recordFeature(Analytics::Feature::apiCall);
        switch (which) {
        case Route::health:
            listener->reply(connection, serialise({200, QJsonObject{{QStringLiteral("ok"), true},
                                                                    {QStringLiteral("app"), QStringLiteral("Pellix")}}}));
            return;
        case Route::history:
            listener->reply(connection, serialise(historyReply()));
            return;
        case Route::dictate: {
            const auto answer = onMainWaiting<std::variant<bool, QString>>(onDictate, false);
            if (const QString* refusal = std::get_if<QString>(&answer))
                listener->reply(connection, serialise({503, QJsonObject{{QStringLiteral("error"), *refusal}}}));
            else
                listener->reply(connection,
                                serialise({200, QJsonObject{{QStringLiteral("recording"), std::get<bool>(answer)}}}));
            return;
        }
        case Route::listen:
            listen(connection);
            return;
        case Route::transcribe:
            upload(connection, request.body);
            return;
        case Route::notFound:
            break;
        }
        listener->reply(connection,
                        serialise({404, QJsonObject{{QStringLiteral("error"), QStringLiteral("no such endpoint")}}}));
    }

    void listen(platform::TcpListener::Connection connection)
    {
        const std::weak_ptr<Server> weak = weak_from_this();
        auto hook = onListen;
        scheduler_.onMain([weak, hook, connection] {
            auto answer = [weak, connection](const std::variant<QString, ListenError>& result) {
                if (const auto server = weak.lock())
                    server->listener->reply(connection, serialise(listenReply(result)));
            };
            if (hook)
                hook(answer);
            else
                answer(ListenError::busy());
        });
    }

    void upload(platform::TcpListener::Connection connection, const QByteArray& body)
    {
        if (body.isEmpty()) {
            listener->reply(connection, serialise({400, QJsonObject{{QStringLiteral("error"),
                                                                     QStringLiteral("empty body — send audio bytes")}}}));
            return;
        }
        const Settings current = onMainWaiting<Settings>(settings, Settings::fallback());
        const std::weak_ptr<Server> weak = weak_from_this();
        const AudioUpload::Transcribe run = transcribe;
        work_->async([weak, connection, body, current, run] {
            if (weak.expired())
                return;
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            const AudioUpload::Outcome outcome = AudioUpload::transcribe(
                body, QStringLiteral("api-") + id + QStringLiteral(".incoming"),
                QStringLiteral("api-") + id + QStringLiteral(".wav"), current, run);
            Reply reply{200, QJsonObject{{QStringLiteral("text"), outcome.text}}};
            switch (outcome.stage) {
            case AudioUpload::Outcome::Stage::done:
                break;
            case AudioUpload::Outcome::Stage::converting:
                reply = {400, QJsonObject{{QStringLiteral("error"), outcome.error}}};
                break;
            case AudioUpload::Outcome::Stage::noModel:
                reply = {503, QJsonObject{{QStringLiteral("error"), outcome.error}}};
                break;
            case AudioUpload::Outcome::Stage::staging:
            case AudioUpload::Outcome::Stage::transcribing:
                reply = {500, QJsonObject{{QStringLiteral("error"), outcome.error}}};
                break;
            }
            if (const auto server = weak.lock())
                server->listener->reply(connection, serialise(reply));
        });
    }

    platform::Scheduler& scheduler_;
    platform::QueuePtr work_;
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    QHash<platform::TcpListener::Connection, Pending> pending_;  // listener thread only
};

LocalAPI::LocalAPI(platform::Scheduler& scheduler) : transcribe(Transcriber::run), scheduler_(scheduler) {}

LocalAPI::~LocalAPI()
{
    stop();
}

std::optional<LocalAPI::APIError> LocalAPI::start()
{
    stop();
    const Settings current = settings ? settings() : Settings::fallback();
    const qint64 wanted = current.api.port;
    if (wanted < 1024 || wanted > 65535)
        return APIError{wanted};
    if (!work_)
        work_ = scheduler_.makeQueue(QStringLiteral("pellix.api.files"));

    auto server = std::make_shared<Server>(scheduler_, work_);
    server->settings = settings;
    server->onDictate = onDictate;
    server->onListen = onListen;
    server->allowed = allowed;
    server->transcribe = transcribe;
    server->requestTimeout = requestTimeout;
    server->maxConnections = maxConnections;
    server->listener = platform::TcpListener::make();
    Server* raw = server.get();
    platform::TcpListener::Handlers handlers;
    handlers.accepted = [raw](auto connection) { return raw->accepted(connection); };
    handlers.received = [raw](auto connection, const QByteArray& chunk) { raw->received(connection, chunk); };
    handlers.ended = [raw](auto connection) { raw->ended(connection); };
    if (const auto failure = server->listener->start(quint16(wanted), handlers, readLimit)) {
        const QString sentence = explain(*failure, wanted);
        if (onFailure) {
            auto tell = onFailure;
            scheduler_.onMain([tell, sentence] { tell(sentence); });
        }
        return std::nullopt;
    }
    server_ = std::move(server);
    port_ = wanted;
    running_ = true;
    return std::nullopt;
}

void LocalAPI::stop()
{
    running_ = false;
    port_ = 0;
    server_.reset();
}
