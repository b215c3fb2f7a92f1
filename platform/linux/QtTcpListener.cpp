// TcpListener over QTcpServer: the server, its sockets and their timers all
// live on one QThread running its own event loop.
#include "platform/TcpListener.h"

#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <mutex>
#include <utility>

namespace platform {

namespace {

class QtTcpListener final : public TcpListener {
public:
    ~QtTcpListener() override
    {
        if (!thread_.isRunning())
            return;
        QObject* context = nullptr;
        {
            std::lock_guard guard(contextLock_);
            context = std::exchange(context_, nullptr);
        }
        QMetaObject::invokeMethod(context, [this, context] {
            const auto sockets = sockets_.values();
            sockets_.clear();
            for (QTcpSocket* socket : sockets) {
                QObject::disconnect(socket, nullptr, nullptr, nullptr);
                socket->abort();
                delete socket;
            }
            qDeleteAll(timers_);
            timers_.clear();
            delete server_;
            server_ = nullptr;
            delete context;
            thread_.quit();
        }, Qt::QueuedConnection);
        thread_.wait();
    }

    std::optional<Failure> start(quint16 port, Handlers handlers, qint64 readLimit) override
    {
        handlers_ = std::move(handlers);
        readLimit_ = readLimit;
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
        QMetaObject::invokeMethod(context, [this, port, &bound] {
            server_ = new QTcpServer;
            if (!server_->listen(QHostAddress::LocalHost, port)) {
                Failure failure;
                failure.description = server_->errorString();
                if (server_->serverError() == QAbstractSocket::AddressInUseError)
                    failure.kind = Failure::Kind::addressInUse;
                else if (server_->serverError() == QAbstractSocket::SocketAccessError)
                    failure.kind = Failure::Kind::accessDenied;
                bound.set_value(failure);
                return;
            }
            port_ = server_->serverPort();
            QObject::connect(server_, &QTcpServer::newConnection, server_, [this] { acceptAll(); });
            bound.set_value(std::nullopt);
        });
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
            QTcpSocket* socket = sockets_.value(connection);
            if (!socket)
                return;
            answered_.insert(connection);
            stopTimer(connection);
            socket->write(bytes);
            socket->disconnectFromHost();
        });
    }

    void close(Connection connection) override
    {
        here([this, connection] {
            if (QTcpSocket* socket = sockets_.value(connection)) {
                answered_.insert(connection);
                socket->abort();
            }
        });
    }

    void deadline(Connection connection, std::optional<double> seconds) override
    {
        here([this, connection, seconds] {
            stopTimer(connection);
            if (!seconds || !sockets_.contains(connection))
                return;
            auto* timer = new QTimer;
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, timer, [this, connection] {
                stopTimer(connection);
                if (QTcpSocket* socket = sockets_.value(connection)) {
                    answered_.insert(connection);
                    socket->abort();
                }
            });
            timer->start(int(*seconds * 1000));
            timers_.insert(connection, timer);
        });
    }

    int open() const override { return open_.load(); }

private:
    // Runs the job at once on the listener's thread (a reply written while
    // the peer is closing its side still goes out), else queues it there.
    void here(std::function<void()> job)
    {
        if (QThread::currentThread() == &thread_)
            job();
        else
            post(std::move(job));
    }

    void stopTimer(Connection connection)
    {
        if (QTimer* timer = timers_.take(connection)) {
            timer->stop();
            timer->deleteLater();
        }
    }

    void acceptAll()
    {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            const Connection connection = ++next_;
            sockets_.insert(connection, socket);
            ++open_;
            // Qt stops reading from the system once this much waits unread.
            socket->setReadBufferSize(readLimit_);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { drain(connection); });
            QObject::connect(socket, &QTcpSocket::readChannelFinished, socket, [this, connection] {
                drain(connection);
                if (!answered_.contains(connection) && handlers_.ended)
                    handlers_.ended(connection);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, connection] { forget(connection); });
            QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this, connection](QAbstractSocket::SocketError) {
                if (!answered_.contains(connection) && handlers_.ended)
                    handlers_.ended(connection);
                forget(connection);
            });
            if (handlers_.accepted && !handlers_.accepted(connection)) {
                answered_.insert(connection);
                socket->abort();
                forget(connection);
                continue;
            }
            if (socket->bytesAvailable() > 0)
                drain(connection);
        }
    }

    void drain(Connection connection)
    {
        while (QTcpSocket* socket = sockets_.value(connection)) {
            if (answered_.contains(connection) || socket->bytesAvailable() <= 0)
                return;
            const QByteArray chunk = socket->read(readLimit_);
            if (chunk.isEmpty())
                return;
            if (handlers_.received)
                handlers_.received(connection, chunk);
        }
    }

    void forget(Connection connection)
    {
        stopTimer(connection);
        answered_.remove(connection);
        if (QTcpSocket* socket = sockets_.take(connection)) {
            --open_;
            socket->deleteLater();
        }
    }

    QThread thread_;
    std::mutex contextLock_;
    QObject* context_ = nullptr;
    QTcpServer* server_ = nullptr;
    Handlers handlers_;
    qint64 readLimit_ = 8 << 20;
    std::atomic<quint16> port_ = 0;
    std::atomic<int> open_ = 0;
    Connection next_ = 0;
    QHash<Connection, QTcpSocket*> sockets_;
    QHash<Connection, QTimer*> timers_;
    QSet<Connection> answered_;
};

} // namespace

std::unique_ptr<TcpListener> TcpListener::make()
{
    return std::make_unique<QtTcpListener>();
}

} // namespace platform
