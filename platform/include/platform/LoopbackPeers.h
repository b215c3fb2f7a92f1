// LoopbackPeers: who is at the other end of a TCP connection that came in on
// this computer's loopback address: the user owning the client's socket and,
// where this user may look, the process holding it.
//
// TCP carries no credentials (SO_PEERCRED is for local sockets), but on
// loopback the client's socket lives in this very kernel. Its entry in the
// socket table, asked for by the connection's four addresses over netlink
// (sock_diag, one round trip), names the socket's owner and its inode. Which
// process holds that inode only its table of open files tells
// (/proc/PID/fd), so that walk is kept cheap: the processes already found
// holding connections are looked at first; a walk of all processes happens
// at most a few times a second, covers only processes of the sockets'
// owners, and reads a bounded number of entries per process and in all. A
// socket not found within that stays without a process (pid 0).
//
// Not thread-safe: one owner, one thread.
#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {

struct Peer {
    qint64 uid = -1;     // owner of the client's socket; -1 when the kernel would not say
    qint64 pid = 0;      // the process holding it; 0 when not found
    quint32 address = 0; // the client's IPv4 address, host order
    quint16 port = 0;    // and port

    // What tells clients apart: the process; a connection whose process was
    // not found is a client of its own (lumped with others of its user or
    // address, it would lose its share to any crowd that cannot be named).
    QString client() const;
};

class LoopbackPeers {
public:
    LoopbackPeers();
    ~LoopbackPeers();
    LoopbackPeers(const LoopbackPeers&) = delete;
    LoopbackPeers& operator=(const LoopbackPeers&) = delete;

    // The peers of these connected TCP sockets (this side's descriptors), in order.
    QList<Peer> of(const QList<int>& sockets);

    // For tests: the kernel refuses the socket table (as in a container or
    // under a seccomp filter) to every instance that has not asked it yet,
    // and walks of every process come at most this often (nothing: the usual).
    static void refuseForTesting(bool refused);
    static void setWalkIntervalForTesting(std::optional<std::chrono::milliseconds> interval);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
