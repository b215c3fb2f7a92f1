#include "platform/ReopenChannel.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray kReopen = QByteArrayLiteral("reopen\n");
constexpr int kCallerMs = 1000;

// The caller runs as this user (the socket's mode already says so; a
// socket handed over some other way is refused all the same).
bool sameUser(QLocalSocket* socket)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    const auto fd = int(socket->socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

class LocalReopenChannel final : public ReopenChannel {
public:
    explicit LocalReopenChannel(std::function<void()> onReopen) : onReopen_(std::move(onReopen))
    {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        server_.setMaxPendingConnections(8);
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { accept(); });
    }
    ~LocalReopenChannel() override
    {
        const QString path = server_.fullServerName();
        server_.close();
        QLocalServer::removeServer(path);
    }

    bool listen(const QString& path)
    {
        // Only the holder of the instance lock gets here: a socket still at
        // the path was left by a copy that is gone.
        QLocalServer::removeServer(path);
        return server_.listen(path);
    }

private:
    void accept()
    {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!sameUser(socket)) {
                socket->abort();
                continue;
            }
            QPointer<QLocalSocket> guard(socket);
            QTimer::singleShot(kCallerMs, socket, [guard] {
                if (guard)
                    guard->abort();
            });
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { read(socket); });
            read(socket);
        }
    }

    void read(QLocalSocket* socket)
    {
        // What the caller sent so far lives with its socket.
        QByteArray got = socket->property("got").toByteArray();
        if (got.size() >= kReopen.size())
            return; // answered already
        got += socket->read(kReopen.size() - got.size());
        socket->setProperty("got", got);
        if (got.size() < kReopen.size())
            return;
        const bool asked = got == kReopen;
        socket->disconnectFromServer();
        if (asked && onReopen_)
            onReopen_();
    }

    QLocalServer server_;
    std::function<void()> onReopen_;
};

} // namespace

std::unique_ptr<ReopenChannel> ReopenChannel::listen(const QString& path, std::function<void()> onReopen)
{
    auto channel = std::make_unique<LocalReopenChannel>(std::move(onReopen));
    if (!channel->listen(path))
        return nullptr;
    return channel;
}

bool ReopenChannel::askToReopen(const QString& path, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kReopen);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

} // namespace platform
