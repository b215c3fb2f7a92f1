#include "platform/LoopbackPeers.h"

#include <QHash>
#include <QSet>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Entries of one process's open files read per walk, and of all processes:
// a process that keeps thousands of descriptors open costs a bounded look,
// not a long one each time.
constexpr int kEntriesPerProcess = 4096;
constexpr int kEntriesPerWalk = 65536;
// Walks of every process, at most one per this long; in between, sockets
// not held by a process already known stay without one.
constexpr auto kWalkInterval = std::chrono::milliseconds(250);
std::atomic<bool> g_refused{false};
std::atomic<std::chrono::steady_clock::duration::rep> g_walkInterval{
    std::chrono::duration_cast<std::chrono::steady_clock::duration>(kWalkInterval).count()};
// Processes found holding connections, looked at first next time.
constexpr int kKnownProcesses = 8;
// Sockets remembered from those looks, at most; then they are looked at afresh.
constexpr int kSeenSockets = 65536;

struct SocketEntry {
    qint64 uid = -1;
    quint64 inode = 0;
};

} // namespace

QString Peer::client() const
{
    if (pid > 0)
        return QStringLiteral("process %1").arg(pid);
    in_addr raw{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &raw, text, sizeof text);
    return QStringLiteral("connection %1:%2").arg(QString::fromLatin1(text)).arg(port);
}

struct LoopbackPeers::State {
    int netlink = -1;
    bool netlinkTried = false;
    quint32 sequence = 0;
    QList<qint64> known;  // most recently found first
    // Known processes whose look ran out of budget: looked at again only
    // by the next walk, not on every call.
    QSet<qint64> crowded;
    // Every socket seen in a process's open files, by inode: one look at a
    // program opening connection after connection names those still on
    // their way here too.
    QHash<quint64, qint64> seen;
    std::optional<std::chrono::steady_clock::time_point> lastWalk;

    ~State()
    {
        if (netlink >= 0)
            ::close(netlink);
    }

    bool openNetlink()
    {
        if (netlinkTried)
            return netlink >= 0;
        netlinkTried = true;
        if (g_refused)
            return false;
        netlink = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (netlink < 0)
            return false;
        // The kernel answers at once; this only keeps a broken answer from
        // stopping the caller's thread.
        timeval patience{1, 0};
        ::setsockopt(netlink, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        return true;
    }

    // The socket table's entry of the client's end: the socket whose own
    // address is the client's and whose far end is ours.
    std::optional<SocketEntry> clientSocket(const sockaddr_in& client, const sockaddr_in& server)
    {
        if (!openNetlink())
            return std::nullopt;
        struct {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } message{};
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = NLM_F_REQUEST;
        message.header.nlmsg_seq = ++sequence;
        message.request.sdiag_family = AF_INET;
        message.request.sdiag_protocol = IPPROTO_TCP;
        message.request.idiag_states = ~0u;
        message.request.id.idiag_sport = client.sin_port;
        message.request.id.idiag_dport = server.sin_port;
        message.request.id.idiag_src[0] = client.sin_addr.s_addr;
        message.request.id.idiag_dst[0] = server.sin_addr.s_addr;
        message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(netlink, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
            != ssize_t(sizeof message))
            return std::nullopt;
        alignas(nlmsghdr) char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(netlink, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            int left = int(n);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
                 header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_seq != sequence)
                    continue; // the answer to an earlier question that gave up
                if (header->nlmsg_type == NLMSG_ERROR)
                    return std::nullopt;
                if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY
                    && header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
                    return SocketEntry{qint64(entry->idiag_uid), entry->idiag_inode};
                }
            }
        }
    }

    // Reads up to `budget` entries of the process's open files, noting each
    // socket there in `seen`; the entries read, or -1 when the process is
    // gone or not ours to look at.
    int lookIn(qint64 pid, int budget)
    {
        char path[48];
        std::snprintf(path, sizeof path, "/proc/%lld/fd", static_cast<long long>(pid));
        DIR* folder = ::opendir(path);
        if (!folder)
            return -1;
        const int folderFd = ::dirfd(folder);
        int read = 0;
        char target[64];
        while (read < budget) {
            const dirent* entry = ::readdir(folder);
            if (!entry)
                break;
            if (entry->d_name[0] == '.')
                continue;
            ++read;
            const ssize_t n = ::readlinkat(folderFd, entry->d_name, target, sizeof target - 1);
            if (n < 9 || std::memcmp(target, "socket:[", 8) != 0)
                continue;
            target[n] = '\0';
            seen.insert(std::strtoull(target + 8, nullptr, 10), pid);
        }
        ::closedir(folder);
        return read;
    }

    // Fills in what was seen; how many are still without a process.
    int fill(QHash<quint64, qint64>& wanted) const
    {
        int unfound = 0;
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            if (*it == 0)
                *it = seen.value(it.key());
            unfound += *it == 0;
        }
        return unfound;
    }

    void remember(qint64 pid)
    {
        known.removeAll(pid);
        known.prepend(pid);
        while (known.size() > kKnownProcesses)
            known.removeLast();
    }

    // Fills in the process holding each wanted socket inode, where found.
    void findHolders(QHash<quint64, qint64>& wanted, const QSet<qint64>& owners)
    {
        if (seen.size() > kSeenSockets)
            seen.clear();
        int unfound = fill(wanted);
        QSet<qint64> looked;
        for (const qint64 pid : QList<qint64>(known)) {
            if (unfound == 0)
                break;
            if (crowded.contains(pid))
                continue;
            looked.insert(pid);
            const int read = lookIn(pid, kEntriesPerProcess);
            if (read < 0)
                known.removeAll(pid);
            else if (read >= kEntriesPerProcess)
                crowded.insert(pid);
            unfound = fill(wanted);
        }
        const auto now = std::chrono::steady_clock::now();
        if (unfound > 0 && (!lastWalk || now - *lastWalk >= std::chrono::steady_clock::duration(g_walkInterval.load()))) {
            lastWalk = now;
            crowded.clear();
            if (DIR* proc = ::opendir("/proc")) {
                int total = 0;
                while (unfound > 0 && total < kEntriesPerWalk) {
                    const dirent* entry = ::readdir(proc);
                    if (!entry)
                        break;
                    char* end = nullptr;
                    const qint64 pid = std::strtoll(entry->d_name, &end, 10);
                    if (pid <= 0 || *end != '\0' || looked.contains(pid))
                        continue;
                    struct stat info {};
                    if (::fstatat(::dirfd(proc), entry->d_name, &info, 0) != 0 || !owners.contains(qint64(info.st_uid)))
                        continue;
                    const int read = lookIn(pid, std::min(kEntriesPerProcess, kEntriesPerWalk - total));
                    total += std::max(0, read);
                    if (read >= kEntriesPerProcess && known.contains(pid))
                        crowded.insert(pid);
                    unfound = fill(wanted);
                }
                ::closedir(proc);
            }
        }
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            if (it.value() > 0 && known.value(0) != it.value())
                remember(it.value());
    }
};

LoopbackPeers::LoopbackPeers() : state_(std::make_unique<State>()) {}

void LoopbackPeers::refuseForTesting(bool refused)
{
    g_refused = refused;
}

void LoopbackPeers::setWalkIntervalForTesting(std::optional<std::chrono::milliseconds> interval)
{
    g_walkInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval.value_or(kWalkInterval)).count();
}

LoopbackPeers::~LoopbackPeers() = default;

QList<Peer> LoopbackPeers::of(const QList<int>& sockets)
{
    QList<Peer> peers(sockets.size());
    QList<quint64> inodes(sockets.size(), 0);
    QHash<quint64, qint64> wanted;
    QSet<qint64> owners;
    for (qsizetype i = 0; i < sockets.size(); ++i) {
        sockaddr_in client{}, server{};
        socklen_t clientLength = sizeof client, serverLength = sizeof server;
        if (::getpeername(sockets[i], reinterpret_cast<sockaddr*>(&client), &clientLength) != 0
            || ::getsockname(sockets[i], reinterpret_cast<sockaddr*>(&server), &serverLength) != 0
            || client.sin_family != AF_INET)
            continue;
        peers[i].address = ntohl(client.sin_addr.s_addr);
        peers[i].port = ntohs(client.sin_port);
        const std::optional<SocketEntry> entry = state_->clientSocket(client, server);
        if (!entry)
            continue;
        peers[i].uid = entry->uid;
        // A client that closed its end already has no inode, nor a process.
        if (entry->inode == 0)
            continue;
        inodes[i] = entry->inode;
        wanted.insert(entry->inode, 0);
        owners.insert(entry->uid);
    }
    if (!wanted.isEmpty())
        state_->findHolders(wanted, owners);
    for (qsizetype i = 0; i < sockets.size(); ++i)
        if (inodes[i] != 0)
            peers[i].pid = wanted.value(inodes[i]);
    return peers;
}

} // namespace platform
