// The local HTTP interface's server: one Server per start, owning its
// listener, so a replaced listener's callbacks can only reach the state of
// the server they were made for.
#include "session/LocalAPI.h"

#include "commands/History.h"
#include "foundation/Analytics.h"
#include "platform/Memory.h"
#include "session/FairShare.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <condition_variable>
#include <future>
#include <mutex>

#include <sys/stat.h>

namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

LocalAPI::Reply error(int status, const QString& text)
{
    return {status, QJsonObject{{QStringLiteral("error"), text}}};
}

// What a client whose request stopped arriving is told: how long nothing
// came, and how much had.
QString stalled(double seconds, qint64 arrived, qint64 declared)
{
    return QStringLiteral("Nothing more of the request arrived for %1 seconds, after %2 of its %3 bytes, so Pellix "
                          "stopped waiting for it. Check the connection and send it again.")
        .arg(qRound(seconds))
        .arg(arrived)
        .arg(declared);
}

// What a request that gave up its slot to another client's is told.
QString crowdedOut()
{
    return QStringLiteral("Too many requests from one program were open at once, so Pellix stopped this one to "
                          "serve others. Send it again once your other requests have finished.");
}

// How often deadlines are checked while connections are being read.
constexpr double kSweepSeconds = 0.5;
// How long stopping waits for the last replies to go out.
constexpr double kStopSeconds = 1.0;
// How long the history's bytes are kept for the next client.
constexpr double kForgetSeconds = 30.0;
// An attempt this new has had no time to send its request: the last of its
// client's to give way.
constexpr double kFreshSeconds = 1.0;

// What changes whenever the file may have: its identity, size and times.
QByteArray fileSignature(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':'
           + QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ':' + QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.'
           + QByteArray::number(qint64(st.st_ctim.tv_nsec));
}

} // namespace

class LocalAPI::Server : public std::enable_shared_from_this<Server> {
public:
    using Connection = platform::TcpListener::Connection;

    Server(platform::Scheduler& scheduler, platform::QueuePtr work, platform::QueuePtr replies)
        : scheduler_(scheduler), work_(std::move(work)), replies_(std::move(replies))
    {
    }

    ~Server()
    {
        stopping_->store(true);
        // Jobs posted to the listener's thread before it stops still run and
        // reach it through `listener`: it must point at the listener until
        // that one's destructor has stopped its thread (reset() would clear
        // it first).
        if (listener) {
            std::default_delete<platform::TcpListener>()(listener.get());
            (void)listener.release();
        }
        if (sweep_)
            sweep_->cancel();
    }

    // Runs the job on the main thread and waits for its answer (the
    // fallback when there is no job); nothing when the server stops first,
    // so a shutdown never waits on a main thread that is waiting for this one.
    template <typename T>
    std::optional<T> onMainWaiting(const std::function<T()>& job, T fallback)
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
        scheduler_.onMain([shared, job, stopping = stopping_] {
            // Stopped before its turn came: nobody waits for the answer, and
            // the owner the hook belongs to may be gone.
            if (stopping->load())
                return;
            T value = job();
            std::lock_guard guard(shared->lock);
            shared->value = std::move(value);
            shared->done.notify_all();
        });
        std::unique_lock guard(shared->lock);
        while (!shared->value) {
            if (stopping_->load())
                return std::nullopt;
            shared->done.wait_for(guard, std::chrono::milliseconds(50));
        }
        return shared->value;
    }

    // ---- Listener handlers (listener thread) -------------------------------

    bool accepted(Connection connection)
    {
        if (stopping_->load())
            return false;
        newcomer_.reset();
        // No client keeps the others out, however many connections it
        // opens: first among those still sending their header block, then
        // among all, the slots are shared fairly (FairShare).
        const auto sending = std::count_if(slots_.cbegin(), slots_.cend(),
                                           [](const Slot& slot) { return slot.stage == FairShare::Stage::header; });
        if (sending >= maxWaiting && !makeRoom(connection, true))
            return false;
        if (slots_.size() >= maxConnections && !makeRoom(connection, false))
            return false;
        const double now = scheduler_.uptime();
        slots_.insert(connection, Slot{newcomer_, FairShare::Stage::header, now});
        newcomer_.reset();
        Pending pending;
        pending.acceptedAt = pending.heardAt = now;
        pending_.insert(connection, std::move(pending));
        watchDeadlines();
        return true;
    }

    void received(Connection connection, const QByteArray& chunk)
    {
        auto it = pending_.find(connection);
        if (it == pending_.end())
            return;
        it->heardAt = scheduler_.uptime();
        if (it->head) {
            hold(connection, FairShare::Stage::body);
            take(connection, chunk);
            return;
        }
        it->buffer += chunk;
        if (const std::optional<int> status = framing(it->buffer)) {
            finish(connection, error(*status, *status == 413 ? QStringLiteral("too large") : QStringLiteral("bad request")));
            return;
        }
        std::optional<Request> head = Request::head(it->buffer);
        if (!head)
            return;
        const QByteArray rest = it->buffer.mid(*Request::bodyStart(it->buffer));
        it->buffer.clear();
        const auto token = [this] {
            return onMainWaiting<Settings>(settings, Settings::fallback()).value_or(Settings::fallback()).api.token;
        };
        const auto isAllowed = [this] { return onMainWaiting<bool>(allowed, false).value_or(false); };
        const std::optional<Reply> refusal = screen(*head, token, isAllowed);
        it = pending_.find(connection);
        if (it == pending_.end())
            return;
        // Stopped while its token was being checked: it is told why with
        // the others taken in, not that its token was wrong.
        if (stopping_->load()) {
            it->head = std::move(head);
            return;
        }
        if (refusal) {
            finish(connection, *refusal);
            return;
        }
        hold(connection, FairShare::Stage::body);
        // The health check is answered from its header block alone: without
        // a token nothing is ever read past it.
        it->bodyLeft = route(*head) == Route::health ? 0 : head->contentLength();
        if (route(*head) == Route::transcribe && it->bodyLeft > 0) {
            it->id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            it->staged = AudioUpload::Staged::create(QStringLiteral("api-") + it->id + QStringLiteral(".incoming"));
            if (!it->staged) {
                finish(connection, error(500, QStringLiteral("could not stage audio")));
                return;
            }
        }
        it->head = std::move(head);
        take(connection, rest);
    }

    void ended(Connection connection, bool broken)
    {
        // A client that finished sending a whole request still gets its reply.
        if (pending_.contains(connection))
            abandon(connection);
        if (broken)
            forget(connection);
    }

    void released(Connection connection)
    {
        pending_.remove(connection);
        forget(connection);
        slots_.remove(connection);
    }

    // ---- The replies' queue --------------------------------------------------------

    // The history reply. While the file stays the same, every client gets
    // the very same bytes: a crowd of clients that do not read their replies
    // holds one copy of a long history, not one each.
    QByteArray historyBytes()
    {
        if (!ownHistory)
            return serialise(history ? history() : historyReply());
        const QByteArray key = fileSignature(History::path());
        if (key.isEmpty() || key != historyKey_) {
            historyKey_.clear();
            historyBytes_.clear();
            historyBytes_ = historyAnswer();
            historyKey_ = key;
        }
        // The copy goes once no reply has needed it for a while.
        historyUsedAt_ = scheduler_.uptime();
        const std::weak_ptr<Server> weak = weak_from_this();
        if (forget_)
            forget_->cancel();
        forget_ = scheduler_.after(kForgetSeconds, [weak] {
            if (const auto server = weak.lock())
                server->replies_->async([weak] {
                    if (const auto later = weak.lock())
                        later->forgetHistory();
                });
        });
        return historyBytes_;
    }

    void forgetHistory()
    {
        if (scheduler_.uptime() - historyUsedAt_ < kForgetSeconds - 0.5)
            return;
        historyKey_.clear();
        historyBytes_.clear();
    }

    // ---- Any thread ------------------------------------------------------------

    // Answers a request whose reply was left for later, once.
    void answer(Connection connection, const Reply& reply) { answer(connection, serialise(reply)); }
    void answer(Connection connection, const QByteArray& bytes)
    {
        listener->post([this, connection, bytes] {
            if (inFlight_.remove(connection)) {
                uploads_.remove(connection);
                send(connection, bytes);
            }
        });
    }

    // Answers everything taken in with 503 and the reason, closes the rest,
    // and waits a moment for the replies to leave.
    void shutDown(const QString& reason)
    {
        stopping_->store(true);
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        const QByteArray bytes = serialise(error(503, reason));
        listener->post([this, bytes, done] {
            // Copies: a reply or close may release its connection at once.
            const QSet<Connection> inFlight = std::exchange(inFlight_, {});
            for (const Connection connection : inFlight)
                listener->reply(connection, bytes);
            const QHash<Connection, Pending> pending = std::exchange(pending_, {});
            for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
                if (it->head)
                    listener->reply(it.key(), bytes);
                else
                    listener->close(it.key());
            }
            for (const auto& dropped : std::as_const(uploads_))
                dropped->store(true);
            uploads_.clear();
            slots_.clear();
            done->set_value();
        });
        finished.wait_for(std::chrono::milliseconds(qint64(kStopSeconds * 1000)));
        listener->flush(kStopSeconds);
    }

    std::unique_ptr<platform::TcpListener> listener;
    std::function<Settings()> settings;
    std::function<std::variant<bool, QString>()> onDictate;
    std::function<void(std::function<void(const std::variant<QString, ListenError>&)>)> onListen;
    std::function<bool()> allowed;
    AudioUpload::Transcribe transcribe;
    std::function<Reply()> history;
    bool ownHistory = true;  // history is historyReply, so its bytes follow the file
    double headerTimeout = 5;
    double idleTimeout = 60;
    int maxWaiting = 32;
    int maxConnections = 256;

private:
    // A connection as it counts against the slots.
    struct Slot {
        std::optional<QString> client;  // once asked
        FairShare::Stage stage = FairShare::Stage::header;
        double since = 0;
    };

    struct Pending {
        double acceptedAt = 0;
        double heardAt = 0;                              // when its last bytes came
        QByteArray buffer;                               // the header block so far
        std::optional<Request> head;                     // once it passed the screen
        qint64 bodyLeft = 0;                             // body bytes still to come
        QString id;                                      // an upload's name
        std::shared_ptr<AudioUpload::Staged> staged;     // an upload, as it arrives
    };

    // The body as it arrives: an upload goes to its staging file, any other
    // body is not needed and goes nowhere. Bytes after it are ignored.
    void take(Connection connection, const QByteArray& bytes)
    {
        auto it = pending_.find(connection);
        const qint64 length = std::min<qint64>(bytes.size(), it->bodyLeft);
        if (it->staged && length > 0 && !it->staged->append(bytes.constData(), length)) {
            finish(connection, error(500, QStringLiteral("could not stage audio")));
            return;
        }
        it->bodyLeft -= length;
        if (it->bodyLeft > 0)
            return;
        Pending complete = pending_.take(connection);
        serve(connection, *complete.head, std::move(complete.staged), complete.id);
    }

    void finish(Connection connection, const Reply& reply)
    {
        pending_.remove(connection);
        send(connection, serialise(reply));
    }

    // Every reply leaves here: the connection's slot now holds only its answer.
    void send(Connection connection, const QByteArray& bytes)
    {
        hold(connection, FairShare::Stage::answer);
        listener->reply(connection, bytes);
    }

    // Closes a connection that never made a whole request; its staging file goes with it.
    void abandon(Connection connection)
    {
        pending_.remove(connection);
        listener->close(connection);
    }

    // A request taken in whose answer will not be sent: a transcription
    // still in line is skipped.
    void forget(Connection connection)
    {
        inFlight_.remove(connection);
        if (const auto dropped = uploads_.take(connection))
            dropped->store(true);
    }

    void hold(Connection connection, FairShare::Stage stage)
    {
        const auto it = slots_.find(connection);
        if (it == slots_.end())
            return;
        it->stage = stage;
        it->since = scheduler_.uptime();
    }

    // Who each of these connections is, as far as it can be told; the
    // newcomer is not in the slots yet, its answer is kept in newcomer_.
    // Each connection is asked about once: what is not found then stays
    // its own client, so a newcomer costs one look, not one for every
    // connection that could not be named.
    QHash<Connection, QString> clients(const QList<Connection>& connections, Connection newcomer)
    {
        QHash<Connection, QString> known;
        QList<Connection> ask;
        for (const Connection connection : connections) {
            const auto it = slots_.constFind(connection);
            if (it != slots_.cend() && it->client)
                known.insert(connection, *it->client);
            else if (connection == newcomer && newcomer_)
                known.insert(connection, *newcomer_);
            else
                ask << connection;
        }
        const QList<platform::Peer> peers = listener->peers(ask);
        for (qsizetype i = 0; i < ask.size(); ++i) {
            const QString client = peers[i].client();
            known.insert(ask[i], client);
            if (ask[i] == newcomer)
                newcomer_ = client;
            else
                slots_[ask[i]].client = client;
        }
        return known;
    }

    // Frees a slot for the newcomer, among those still sending their header
    // block or among all; false when the newcomer is the one turned away.
    bool makeRoom(Connection newcomer, bool headerOnly)
    {
        QList<Connection> pool;
        for (auto it = slots_.cbegin(); it != slots_.cend(); ++it)
            if (!headerOnly || it->stage == FairShare::Stage::header)
                pool << it.key();
        const QHash<Connection, QString> who = clients(pool + QList<Connection>{newcomer}, newcomer);
        QList<FairShare::Holder> holders;
        holders.reserve(pool.size());
        const double now = scheduler_.uptime();
        for (const Connection connection : std::as_const(pool)) {
            const Slot& slot = slots_[connection];
            const bool fresh = slot.stage == FairShare::Stage::header && now - slot.since < kFreshSeconds;
            holders << FairShare::Holder{connection, who.value(connection), slot.stage, slot.since, fresh};
        }
        const std::optional<quint64> victim = FairShare::giveWay(holders, who.value(newcomer));
        if (!victim)
            return false;
        evict(*victim);
        return true;
    }

    // Gives up a connection's slot for another client's: what never made a
    // whole request, or whose answer it does not take, is closed; a request
    // under way or waiting is told why it ends.
    void evict(Connection connection)
    {
        const Slot slot = slots_.take(connection);
        switch (slot.stage) {
        case FairShare::Stage::header:
            abandon(connection);
            return;
        case FairShare::Stage::answer:
            listener->close(connection);
            return;
        case FairShare::Stage::body:
        case FairShare::Stage::waiting:
            pending_.remove(connection);
            forget(connection);
            listener->reply(connection, serialise(error(429, crowdedOut())));
            return;
        }
    }

    // Deadlines are checked while there is anything being read.
    void watchDeadlines()
    {
        if (sweep_ && sweep_->active())
            return;
        const std::weak_ptr<Server> weak = weak_from_this();
        sweep_ = scheduler_.every(kSweepSeconds, [weak] {
            if (const auto server = weak.lock()) {
                Server* raw = server.get();
                server->listener->post([raw] { raw->sweep(); });
            }
        });
    }

    void sweep()
    {
        const double now = scheduler_.uptime();
        QList<Connection> late;
        QList<std::pair<Connection, QString>> stopped;
        for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
            // A body may take as long as it needs while its bytes keep
            // coming; only a pause as long as the bound ends it.
            if (!it->head && now - it->acceptedAt >= headerTimeout)
                late << it.key();
            else if (it->head && now - it->heardAt >= idleTimeout) {
                const qint64 declared = it->head->contentLength();
                stopped.append({it.key(), stalled(idleTimeout, declared - it->bodyLeft, declared)});
            }
        }
        for (const Connection connection : late)
            abandon(connection);
        // A request whose body stopped arriving is told why it ends: the
        // client learns what happened, not that the server went away.
        for (const auto& [connection, why] : stopped)
            finish(connection, error(408, why));
        if (pending_.isEmpty() && sweep_) {
            sweep_->cancel();
            sweep_.reset();
        }
    }

    void serve(Connection connection, const Request& request, std::shared_ptr<AudioUpload::Staged> staged,
               const QString& id)
    {
        const Route which = route(request);
        if (which != Route::health && which != Route::history && which != Route::notFound)
            Analytics::recordFeature(Analytics::Feature::apiCall);
        switch (which) {
        case Route::health:
            send(connection, serialise({200, QJsonObject{{QStringLiteral("ok"), true},
                                                         {QStringLiteral("app"), QStringLiteral("Pellix")}}}));
            return;
        case Route::history: {
            // A long history takes a while to read and encode; other
            // connections are not kept waiting meanwhile.
            inFlight_.insert(connection);
            hold(connection, FairShare::Stage::waiting);
            const std::weak_ptr<Server> weak = weak_from_this();
            replies_->async([weak, connection] {
                const auto server = weak.lock();
                if (!server)
                    return;
                const QByteArray bytes = server->historyBytes();
                server->answer(connection, bytes);
                // The whole history was in memory for the answer.
                platform::giveBackMemory();
            });
            return;
        }
        case Route::dictate: {
            const auto answer = onMainWaiting<std::variant<bool, QString>>(onDictate, false);
            if (!answer) {
                // Stopped first: nothing was toggled, and stopping tells it why.
                inFlight_.insert(connection);
                return;
            }
            if (const QString* refusal = std::get_if<QString>(&*answer))
                send(connection, serialise({503, QJsonObject{{QStringLiteral("error"), *refusal}}}));
            else
                send(connection, serialise({200, QJsonObject{{QStringLiteral("recording"), std::get<bool>(*answer)}}}));
            return;
        }
        case Route::listen:
            listen(connection);
            return;
        case Route::transcribe:
            upload(connection, std::move(staged), id);
            return;
        case Route::notFound:
            break;
        }
        send(connection, serialise(error(404, QStringLiteral("no such endpoint"))));
    }

    void listen(Connection connection)
    {
        inFlight_.insert(connection);
        hold(connection, FairShare::Stage::waiting);
        const std::weak_ptr<Server> weak = weak_from_this();
        auto hook = onListen;
        scheduler_.onMain([weak, hook, connection, stopping = stopping_] {
            // Stopped meanwhile: the request was answered then, and the
            // owner the hook belongs to may be gone.
            if (stopping->load())
                return;
            auto answer = [weak, connection](const std::variant<QString, ListenError>& result) {
                if (const auto server = weak.lock())
                    server->answer(connection, listenReply(result));
            };
            if (hook)
                hook(answer);
            else
                answer(ListenError::busy());
        });
    }

    void upload(Connection connection, std::shared_ptr<AudioUpload::Staged> staged, const QString& id)
    {
        if (!staged) {
            send(connection, serialise(error(400, QStringLiteral("empty body — send audio bytes"))));
            return;
        }
        inFlight_.insert(connection);
        hold(connection, FairShare::Stage::waiting);
        auto dropped = std::make_shared<std::atomic<bool>>(false);
        uploads_.insert(connection, dropped);
        const Settings current = onMainWaiting<Settings>(settings, Settings::fallback()).value_or(Settings::fallback());
        const std::weak_ptr<Server> weak = weak_from_this();
        const AudioUpload::Transcribe run = transcribe;
        work_->async([weak, connection, staged, id, current, run, dropped]() mutable {
            // Nobody waits for it any more: its staged bytes just go.
            if (weak.expired() || dropped->load())
                return;
            const AudioUpload::Outcome outcome =
                AudioUpload::transcribe(*staged, QStringLiteral("api-") + id + QStringLiteral(".wav"), current, run);
            // The upload's file goes before the answer: a caller that has it
            // finds nothing of its upload left.
            staged.reset();
            Reply reply{200, QJsonObject{{QStringLiteral("text"), outcome.text}}};
            switch (outcome.stage) {
            case AudioUpload::Outcome::Stage::done:
                break;
            case AudioUpload::Outcome::Stage::converting:
                reply = error(400, outcome.error);
                break;
            case AudioUpload::Outcome::Stage::noModel:
                reply = {503, QJsonObject{{QStringLiteral("error"), outcome.error}}};
                break;
            case AudioUpload::Outcome::Stage::staging:
            case AudioUpload::Outcome::Stage::transcribing:
                reply = error(500, outcome.error);
                break;
            }
            if (const auto server = weak.lock())
                server->answer(connection, reply);
        });
    }

    platform::Scheduler& scheduler_;
    platform::QueuePtr work_;
    platform::QueuePtr replies_;
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    platform::TimerPtr sweep_;                 // listener thread only
    QHash<Connection, Pending> pending_;       // listener thread only
    QHash<Connection, Slot> slots_;            // every connection that holds a slot
    std::optional<QString> newcomer_;          // the client of the connection being accepted, once asked
    QSet<Connection> inFlight_;                // taken in, their reply comes later
    QHash<Connection, std::shared_ptr<std::atomic<bool>>> uploads_;  // in line; set when nobody waits any more
    QByteArray historyKey_;                    // replies' queue only
    QByteArray historyBytes_;                  // replies' queue only
    double historyUsedAt_ = 0;                 // replies' queue only
    platform::TimerPtr forget_;                // replies' queue only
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
    if (!replies_)
        replies_ = scheduler_.makeQueue(QStringLiteral("pellix.api.replies"));

    auto server = std::make_shared<Server>(scheduler_, work_, replies_);
    server->settings = settings;
    server->onDictate = onDictate;
    server->onListen = onListen;
    server->allowed = allowed;
    server->transcribe = transcribe;
    server->history = history;
    const auto* builder = history.target<Reply (*)()>();
    server->ownHistory = builder && *builder == &LocalAPI::historyReply;
    server->headerTimeout = headerTimeout;
    server->idleTimeout = idleTimeout;
    server->maxWaiting = maxWaiting;
    server->maxConnections = maxConnections;
    server->listener = platform::TcpListener::make();
    Server* raw = server.get();
    platform::TcpListener::Handlers handlers;
    handlers.accepted = [raw](auto connection) { return raw->accepted(connection); };
    handlers.received = [raw](auto connection, const QByteArray& chunk) { raw->received(connection, chunk); };
    handlers.ended = [raw](auto connection, bool broken) { raw->ended(connection, broken); };
    handlers.released = [raw](auto connection) { raw->released(connection); };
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

void LocalAPI::stop(const QString& reason)
{
    running_ = false;
    port_ = 0;
    if (!server_)
        return;
    server_->shutDown(reason);
    server_.reset();
}
