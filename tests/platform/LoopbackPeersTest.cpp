// The process at the other end of a loopback TCP connection.
#include "platform/LoopbackPeers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int dial(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 ? fd : -1;
}

} // namespace

// Another process's connection and this process's own are told apart by
// process; once the other process is gone, its end has none; a descriptor
// that is no connection gives nothing.
TEST(LoopbackPeers, NamesTheProcessAtTheOtherEnd)
{
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 port = ntohs(address.sin_port);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        // Only system calls here: the parent has threads.
        if (dial(port) < 0)
            ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    const bool connected = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    const int theirs = ::accept(listening, nullptr, nullptr);
    const int mine = dial(port);
    const int ours = ::accept(listening, nullptr, nullptr);
    const auto end = [&] {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    };
    if (!connected || theirs < 0 || mine < 0 || ours < 0)
        end();
    ASSERT_TRUE(connected && theirs >= 0 && mine >= 0 && ours >= 0);

    platform::LoopbackPeers peers;
    const QList<platform::Peer> found = peers.of({theirs, ours, listening});
    end();
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].pid, other);
    EXPECT_EQ(found[0].uid, qint64(::geteuid()));
    EXPECT_EQ(found[0].address, INADDR_LOOPBACK);
    EXPECT_EQ(found[0].client(), QStringLiteral("process %1").arg(other));
    EXPECT_EQ(found[1].pid, ::getpid());
    EXPECT_NE(found[0].client(), found[1].client());
    EXPECT_EQ(found[2].pid, 0);
    EXPECT_EQ(found[2].uid, -1);

    // The other process's end closed with it.
    EXPECT_EQ(peers.of({theirs}).value(0).pid, 0);
    for (const int fd : {theirs, mine, ours, listening})
        ::close(fd);
}
