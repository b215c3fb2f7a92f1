// The process at the other end of a loopback TCP connection.
#include "platform/LoopbackPeers.h"
#include "support/PausedChild.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

    testing_support::PausedChild other([port] { return dial(port) >= 0; });
    ASSERT_TRUE(other.ready());
    const int theirs = ::accept(listening, nullptr, nullptr);
    const int mine = dial(port);
    const int ours = ::accept(listening, nullptr, nullptr);
    ASSERT_TRUE(theirs >= 0 && mine >= 0 && ours >= 0);

    platform::LoopbackPeers peers;
    const QList<platform::Peer> found = peers.of({theirs, ours, listening});
    const pid_t them = other.pid();
    other.end();
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].pid, them);
    EXPECT_EQ(found[0].uid, qint64(::geteuid()));
    EXPECT_EQ(found[0].address, INADDR_LOOPBACK);
    EXPECT_EQ(found[0].client(), QStringLiteral("process %1").arg(them));
    EXPECT_EQ(found[1].pid, ::getpid());
    EXPECT_NE(found[0].client(), found[1].client());
    EXPECT_EQ(found[2].pid, 0);
    EXPECT_EQ(found[2].uid, -1);

    // The other process's end closed with it.
    EXPECT_EQ(peers.of({theirs}).value(0).pid, 0);
    for (const int fd : {theirs, mine, ours, listening})
        ::close(fd);
}
