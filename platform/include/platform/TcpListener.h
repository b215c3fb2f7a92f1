// TcpListener: a TCP listener on the loopback address 127.0.0.1 only, with a
// thread of its own. Connections are known by number; every handler runs on
// the listener's thread, one after another, so the owner's per-connection
// state needs no lock as long as it is touched only from the handlers and
// from jobs given to post().
//
// Bytes a client sends with its connection are read as it is accepted, so a
// request that arrives whole is in hand at once. A client that finishes
// sending (half-closes) can still read its reply. A reply is sent, then the
// connection is closed once the client has had a moment to read it.
//
// Destroying the listener stops its thread: no handler runs after the
// destructor returns, so a listener that was replaced can never call into
// its successor's state. The real one is plain sockets watched by Qt's
// socket notifiers on a QThread.
#pragma once

#include "platform/LoopbackPeers.h"

#include <QByteArray>
#include <QList>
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
        // The port is in use by a listener of another user's: whatever a
        // client sends there, a token included, reaches someone else.
        bool heldByOtherUser = false;
    };

    // Whether a listener of another user's holds this TCP port on any
    // address (read from /proc/net/tcp and tcp6).
    static bool heldByOtherUser(quint16 port);

    struct Handlers {
        // A new connection; false closes it at once.
        std::function<bool(Connection)> accepted;
        // Bytes received, at most the read limit at a time.
        std::function<void(Connection, const QByteArray&)> received;
        // No more bytes will come before it was answered: the client finished
        // sending (a reply still reaches it), or the connection broke (then it
        // is gone already and a reply is ignored).
        std::function<void(Connection, bool broken)> ended;
        // The connection holds nothing here any more: its reply is out, or
        // it was closed by either side. Once per connection, possibly from
        // inside a reply() or close() made on the listener's thread.
        std::function<void(Connection)> released;
    };

    virtual ~TcpListener() = default;

    // Listens on 127.0.0.1:port; waits until the address is bound or refused.
    virtual std::optional<Failure> start(quint16 port, Handlers handlers, qint64 readLimit) = 0;
    // The port actually bound (the one asked for).
    virtual quint16 port() const = 0;
    // Runs the job on the listener's thread (dropped once it stopped). Any thread.
    virtual void post(std::function<void()> job) = 0;
    // Sends the bytes, then closes the connection. Any thread; a closed
    // connection, or one answered already, ignores it.
    virtual void reply(Connection connection, const QByteArray& bytes) = 0;
    // Closes the connection without a reply. Any thread.
    virtual void close(Connection connection) = 0;
    // Open connections now: those still being read or sending their reply.
    // One whose reply is out is no longer counted while it waits a moment
    // for the client to close.
    virtual int open() const = 0;
    // Who is at the other end of each connection (LoopbackPeers), in
    // order; a closed connection gives an empty Peer. Costs a look into the
    // kernel's socket table each, and may walk processes' open files: asked
    // only when it matters. Listener thread only.
    virtual QList<Peer> peers(const QList<Connection>& connections) = 0;
    // Waits until every reply handed over so far has been sent, or the
    // seconds have passed; true when nothing is left to send. Never call it
    // from the listener's thread.
    virtual bool flush(double seconds) = 0;

    static std::unique_ptr<TcpListener> make();
};

} // namespace platform
