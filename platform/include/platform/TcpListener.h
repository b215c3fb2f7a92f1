// TcpListener: a TCP listener on the loopback address 127.0.0.1 only, with a
// thread of its own. Connections are known by number; every handler runs on
// the listener's thread, one after another, so the owner's per-connection
// state needs no lock as long as it is touched only from the handlers and
// from jobs given to post().
//
// Destroying the listener stops its thread: no handler runs after the
// destructor returns, so a listener that was replaced can never call into
// its successor's state. The real one is QTcpServer on a QThread.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class TcpListener {
public:
    using Connection = quint64;

    struct Failure {
        enum class Kind { addressInUse, accessDenied, other };
        Kind kind = Kind::other;
        QString description;  // the system's words
    };

    struct Handlers {
        // A new connection; false closes it at once.
        std::function<bool(Connection)> accepted;
        // Bytes received, at most the read limit at a time.
        std::function<void(Connection, const QByteArray&)> received;
        // The peer finished sending (or the connection broke) before it was answered.
        std::function<void(Connection)> ended;
    };

    virtual ~TcpListener() = default;

    // Listens on 127.0.0.1:port; waits until the address is bound or refused.
    virtual std::optional<Failure> start(quint16 port, Handlers handlers, qint64 readLimit) = 0;
    // The port actually bound (the one asked for).
    virtual quint16 port() const = 0;
    // Runs the job on the listener's thread (dropped once it stopped). Any thread.
    virtual void post(std::function<void()> job) = 0;
    // Sends the bytes, then closes the connection. Any thread; a closed connection ignores it.
    virtual void reply(Connection connection, const QByteArray& bytes) = 0;
    // Closes the connection without a reply. Any thread.
    virtual void close(Connection connection) = 0;
    // Closes the connection without a reply unless it is answered within the
    // seconds; nullopt disarms. Any thread.
    virtual void deadline(Connection connection, std::optional<double> seconds) = 0;
    // Open connections now.
    virtual int open() const = 0;

    static std::unique_ptr<TcpListener> make();
};

} // namespace platform
