// TcpListener over plain non-blocking sockets, watched by QSocketNotifiers on
// one QThread running its own event loop. Plain sockets rather than
// QTcpSocket: Qt closes a socket whose peer half-closed, so the reply to a
// client that shut down its sending side would be lost.
#include "platform/TcpListener.h"

#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Connections taken from the backlog per wake-up: reads of those already
// accepted are not held up behind a flood of new ones.
constexpr int kAcceptsPerWake = 16;
// One read() at a time; a connection gets at most the read limit per wake-up.
constexpr qint64 kReadPiece = 256 * 1024;
// After a reply has gone out, a client has this long to close its side
// before the connection is dropped; reading until then keeps unread request
// bytes from turning the close into a reset that could cost it the reply.
constexpr int kLingerMs = 2000;
// A reply the client does not read within this time is given up.
constexpr int kSendMs = 30000;
// Connections lingering after their reply, at most; beyond that the oldest
// goes, so a client that never closes cannot pile them up.
constexpr int kMaxLingering = 64;

class SocketTcpListener final : public TcpListener {
public:
    ~SocketTcpListener() override
    {
        if (!thread_.isRunning())
            return;
        QObject* context = nullptr;
        {
            std::lock_guard guard(contextLock_);
            context = std::exchange(context_, nullptr);
        }
        QMetaObject::invokeMethod(context, [this, context] {
            // The owner is going away: it hears of nothing more.
            handlers_ = {};
            for (const Connection connection : peers_.keys())
                drop(connection);
            if (acceptor_) {
                acceptor_->setEnabled(false);
                delete acceptor_;
            }
            if (listenFd_ >= 0)
                ::close(listenFd_);
            delete context;
            thread_.quit();
        }, Qt::QueuedConnection);
        thread_.wait();
    }

    std::optional<Failure> start(quint16 port, Handlers handlers, qint64 readLimit) override
    {
        handlers_ = std::move(handlers);
        readLimit_ = std::max<qint64>(readLimit, 1);
        thread_.setObjectName(QStringLiteral("pellix.api"));
        thread_.start();
        auto* context = new QObject;
        context->moveToThread(&thread_);
        {
            std::lock_guard guard(contextLock_);
            context_ = context;
        }
        std::promise<std::optional<Failure>> bound;
        auto result = bound.get_future();
        QMetaObject::invokeMethod(context, [this, port, &bound, context] { bound.set_value(listen(port, context)); });
        return result.get();
    }

    quint16 port() const override { return port_; }

    void post(std::function<void()> job) override
    {
        std::lock_guard guard(contextLock_);
        if (QObject* context = context_)
            QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
    }

    void reply(Connection connection, const QByteArray& bytes) override
    {
        here([this, connection, bytes] {
            Link* peer = peers_.value(connection);
            if (!peer || peer->answered)
                return;
            peer->answered = true;
            peer->out = bytes;
            peer->sent = 0;
            ++writing_;
            peer->timer->start(kSendMs);
            send(connection);
        });
    }

    void close(Connection connection) override
    {
        here([this, connection] { drop(connection); });
    }

    int open() const override { return open_.load(); }

    QList<Peer> peers(const QList<Connection>& connections) override
    {
        QList<int> sockets;
        sockets.reserve(connections.size());
        for (const Connection connection : connections) {
            const auto* peer = peers_.value(connection);
            sockets << (peer ? peer->fd : -1);
        }
        return loopbackPeers_.of(sockets);
    }

    bool flush(double seconds) override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
        // Replies handed over from other threads are still queued: wait for
        // the listener's thread to reach this point first.
        auto reached = std::make_shared<std::promise<void>>();
        auto marker = reached->get_future();
        post([reached] { reached->set_value(); });
        if (marker.wait_until(until) != std::future_status::ready)
            return writing_.load() == 0;
        while (writing_.load() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return writing_.load() == 0;
    }

private:
    struct Link {
        int fd = -1;
        QSocketNotifier* reader = nullptr;
        QSocketNotifier* writer = nullptr;
        QTimer* timer = nullptr;  // sending, then lingering
        QByteArray out;
        qsizetype sent = 0;
        bool answered = false;  // a reply was handed over
        bool finished = false;  // the client sent everything it will send
        bool lingering = false; // the reply is out; waiting for the client to close
    };

    // Called on the listener's thread.
    std::optional<Failure> listen(quint16 port, QObject* context)
    {
        const auto failure = [port](int error) {
            Failure f;
            f.description = QString::fromLocal8Bit(std::strerror(error));
            if (error == EADDRINUSE) {
                f.kind = Failure::Kind::addressInUse;
                f.heldByOtherUser = TcpListener::heldByOtherUser(port);
            }
            else if (error == EACCES || error == EPERM)
                f.kind = Failure::Kind::accessDenied;
            return f;
        };
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0)
            return failure(errno);
        const int on = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listenFd_, SOMAXCONN) != 0) {
            const int error = errno;
            ::close(listenFd_);
            listenFd_ = -1;
            return failure(error);
        }
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, context);
        QObject::connect(acceptor_, &QSocketNotifier::activated, context, [this] { acceptSome(); });
        return std::nullopt;
    }

    // Runs the job at once on the listener's thread, else queues it there.
    void here(std::function<void()> job)
    {
        if (QThread::currentThread() == &thread_)
            job();
        else
            post(std::move(job));
    }

    void acceptSome()
    {
        for (int i = 0; i < kAcceptsPerWake; ++i) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
                // Out of descriptors: the backlog waits a moment instead of
                // waking this thread over and over.
                acceptor_->setEnabled(false);
                QTimer::singleShot(100, acceptor_, [this] { acceptor_->setEnabled(true); });
                return;
            }
            if (fd < 0)
                return;
            const Connection connection = ++next_;
            auto* peer = new Link;
            peer->fd = fd;
            peer->reader = new QSocketNotifier(fd, QSocketNotifier::Read);
            peer->writer = new QSocketNotifier(fd, QSocketNotifier::Write);
            peer->writer->setEnabled(false);
            peer->timer = new QTimer;
            peer->timer->setSingleShot(true);
            QObject::connect(peer->reader, &QSocketNotifier::activated, peer->reader, [this, connection] { receive(connection); });
            QObject::connect(peer->writer, &QSocketNotifier::activated, peer->writer, [this, connection] { send(connection); });
            QObject::connect(peer->timer, &QTimer::timeout, peer->timer, [this, connection] { drop(connection); });
            peers_.insert(connection, peer);
            ++open_;
            if (handlers_.accepted && !handlers_.accepted(connection)) {
                drop(connection);
                continue;
            }
            // What came with the connection is read now.
            receive(connection);
        }
    }

    void receive(Connection connection)
    {
        qint64 taken = 0;
        while (taken < readLimit_) {
            Link* peer = peers_.value(connection);
            if (!peer)
                return;
            const ssize_t n = ::read(peer->fd, buffer_.data(), size_t(std::min<qint64>(kReadPiece, readLimit_ - taken)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n < 0) {
                const bool answered = peer->answered;
                drop(connection);
                if (!answered && handlers_.ended)
                    handlers_.ended(connection, true);
                return;
            }
            if (n == 0) {
                peer->finished = true;
                peer->reader->setEnabled(false);
                if (peer->answered) {
                    // Our side is done too once the reply is out.
                    if (peer->out.isEmpty())
                        drop(connection);
                } else if (handlers_.ended) {
                    handlers_.ended(connection, false);
                }
                return;
            }
            taken += n;
            // Bytes after a reply are read only to be dropped.
            if (!peer->answered && handlers_.received)
                handlers_.received(connection, QByteArray(buffer_.data(), qsizetype(n)));
        }
    }

    void send(Connection connection)
    {
        Link* peer = peers_.value(connection);
        if (!peer || peer->out.isEmpty())
            return;
        while (peer->sent < peer->out.size()) {
            const ssize_t n = ::send(peer->fd, peer->out.constData() + peer->sent, size_t(peer->out.size() - peer->sent),
                                     MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                peer->writer->setEnabled(true);
                return;
            }
            if (n < 0) {
                drop(connection);
                return;
            }
            peer->sent += n;
        }
        peer->out.clear();
        --writing_;
        peer->writer->setEnabled(false);
        ::shutdown(peer->fd, SHUT_WR);
        if (peer->finished) {
            drop(connection);
            return;
        }
        // Its reply is out: the connection no longer counts as open.
        peer->lingering = true;
        --open_;
        lingering_.append(connection);
        while (lingering_.size() > kMaxLingering)
            drop(lingering_.first());
        peer->timer->start(kLingerMs);
        if (handlers_.released)
            handlers_.released(connection);
    }

    void drop(Connection connection)
    {
        Link* peer = peers_.take(connection);
        if (!peer)
            return;
        if (!peer->out.isEmpty())
            --writing_;
        const bool held = !peer->lingering;
        if (peer->lingering)
            lingering_.removeOne(connection);
        else
            --open_;
        // Possibly inside one of their own signals: disabled now, deleted later.
        for (QSocketNotifier* notifier : {peer->reader, peer->writer}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        peer->timer->stop();
        peer->timer->deleteLater();
        ::close(peer->fd);
        delete peer;
        if (held && handlers_.released)
            handlers_.released(connection);
    }

    QThread thread_;
    std::mutex contextLock_;
    QObject* context_ = nullptr;
    int listenFd_ = -1;
    QSocketNotifier* acceptor_ = nullptr;
    Handlers handlers_;
    qint64 readLimit_ = 8 << 20;
    std::atomic<quint16> port_ = 0;
    std::atomic<int> open_ = 0;
    std::atomic<int> writing_ = 0;
    Connection next_ = 0;
    QHash<Connection, Link*> peers_;
    QList<Connection> lingering_;  // oldest first
    LoopbackPeers loopbackPeers_;
    std::vector<char> buffer_ = std::vector<char>(kReadPiece);
};

} // namespace

bool TcpListener::heldByOtherUser(quint16 port)
{
    // Lines: "sl local_address rem_address st ... uid timeout inode", the
    // address as hex "ADDR:PORT", state 0A being a listener.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 8 || fields[3] != "0A")
                continue;
            const QByteArray local = fields[1];
            bool ok = false;
            const uint theirPort = local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16);
            const uint uid = fields[7].toUInt();
            if (ok && theirPort == port && uid != ::getuid())
                return true;
        }
    }
    return false;
}

std::unique_ptr<TcpListener> TcpListener::make()
{
    return std::make_unique<SocketTcpListener>();
}

} // namespace platform
