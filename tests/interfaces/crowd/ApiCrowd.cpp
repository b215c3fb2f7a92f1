// pellix-api-crowd PORT COUNT MODE [TOKEN [PROCESSES [DESCRIPTORS]]]: a
// hostile local program against the local HTTP interface. It keeps COUNT
// connections to 127.0.0.1:PORT open at all times: one the server closes or
// answers is let go and another opened in its place at once. MODE says what
// each connection sends:
//   idle    nothing at all;
//   health  a health check declaring a large body, then one body byte per
//           connection every second;
//   upload  an upload with TOKEN declaring a large body, trickled the same way.
// PROCESSES of them do so side by side (one by default), each with its own
// COUNT connections, and each first opens DESCRIPTORS files, so that its
// sockets sit past them in its table of open files.
// After each round each prints "opened=N turned=M" (connections made so
// far, and those the server closed or answered) when either changed, so a
// test waits for the crowd to be at its fill rather than for time to pass.
// They end with their parent.
//
// pellix-api-crowd PORT 1 script: the user's script instead. It connects,
// sends a health check 50 ms later, prints the status line of the answer
// and exits 0 when it was 200.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

int dial(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        sent += size_t(n);
    }
    return true;
}

// The user's script: connects, thinks for 50 ms, asks whether Pellix is alive.
int script(unsigned short port)
{
    const int fd = dial(port);
    if (fd < 0) {
        std::printf("no connection\n");
        return 1;
    }
    // A server that never answers is a failure too, not a hang.
    timeval patience{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::usleep(50000);
    const std::string ask = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, size_t(n));
    }
    ::close(fd);
    const std::string status = reply.substr(0, reply.find("\r\n"));
    std::printf("%s\n", status.empty() ? "closed without a word" : status.c_str());
    return status.rfind("HTTP/1.1 200 ", 0) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT COUNT idle|health|upload [TOKEN]\n", argv[0]);
        return 2;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    const int count = std::atoi(argv[2]);
    const std::string mode = argv[3];
    const std::string token = argc > 4 ? argv[4] : "";
    const int processes = argc > 5 ? std::atoi(argv[5]) : 1;
    const int descriptors = argc > 6 ? std::atoi(argv[6]) : 0;
    if (mode == "script")
        return script(port);
    if (descriptors > 0) {
        rlimit most{};
        ::getrlimit(RLIMIT_NOFILE, &most);
        most.rlim_cur = most.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &most);
        for (int i = 0; i < descriptors; ++i)
            if (::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0)
                return 3;
    }
    for (int i = 1; i < processes; ++i) {
        const pid_t child = ::fork();
        if (child < 0)
            return 3;
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            break;
        }
    }
    std::string opening;
    if (mode == "health")
        opening = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000000\r\n\r\n";
    else if (mode == "upload")
        opening = "POST /transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Token: " + token
                  + "\r\nContent-Length: 100000000\r\n\r\n";
    else if (mode != "idle") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }

    std::vector<int> fds(size_t(count), -1);
    long opened = 0, turned = 0, shownOpened = -1, shownTurned = -1;
    auto lastTrickle = std::chrono::steady_clock::now();
    for (;;) {
        for (int& fd : fds) {
            if (fd >= 0)
                continue;
            fd = dial(port);
            if (fd < 0)
                continue;
            ++opened;
            if (!opening.empty() && !sendAll(fd, opening)) {
                ::close(fd);
                fd = -1;
                ++turned;
            }
        }
        if (opened != shownOpened || turned != shownTurned) {
            std::printf("opened=%ld turned=%ld\n", opened, turned);
            std::fflush(stdout);
            shownOpened = opened;
            shownTurned = turned;
        }
        std::vector<pollfd> watched;
        for (const int fd : fds)
            if (fd >= 0)
                watched.push_back(pollfd{fd, POLLIN, 0});
        ::poll(watched.data(), watched.size(), 200);
        for (const pollfd& entry : watched) {
            if (!(entry.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // Closed or answered: either way this one is done.
            for (int& fd : fds)
                if (fd == entry.fd) {
                    ::close(fd);
                    fd = -1;
                    ++turned;
                }
        }
        const auto now = std::chrono::steady_clock::now();
        if (!opening.empty() && now - lastTrickle >= std::chrono::seconds(1)) {
            lastTrickle = now;
            for (int& fd : fds)
                if (fd >= 0 && !sendAll(fd, "x")) {
                    ::close(fd);
                    fd = -1;
                    ++turned;
                }
        }
    }
}
