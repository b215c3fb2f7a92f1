// The local HTTP interface under clients that hold connections: 40 that
// connect and send nothing, and 200 that send their header a byte every
// 100 ms, each connecting again as soon as it is closed. Meanwhile valid
// requests (GET /health, and GET /history with the token) are sent one after
// another. Target: every valid request answered, each within one second.
//
// Then one upload of 300 MB (zeros: not audio, so it is refused with 400
// once it is all in), with the process's resident memory sampled until the
// reply. Target: resident memory grows by far less than the upload (it goes
// to the staging file, not to memory).
//
// Last, GET /health while a history of 100,000 entries is being read and
// sent. Target: the health check is not held up (under 100 ms).
//
//   build/bench/api_load [valid requests, default 200]
#include "commands/History.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "session/LocalAPI.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdle = 40;
constexpr int kSlow = 200;
const QByteArray kToken = "bench-token";

int connectTo(quint16 port, bool blocking)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return fd;
}

// The clients that hold connections, on one thread.
class Crowd {
public:
    explicit Crowd(quint16 port) : port_(port)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Crowd()
    {
        stop_ = true;
        thread_.join();
    }
    int reconnects() const { return reconnects_.load(); }
    int open() const { return open_.load(); }

private:
    struct Held {
        int fd = -1;
        bool slow = false;
        int sent = 0;
        Clock::time_point next;
    };

    void run()
    {
        static const QByteArray header = "GET /history HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Token: " + kToken + "\r\n\r\n";
        std::vector<Held> held(kIdle + kSlow);
        for (std::size_t i = 0; i < held.size(); ++i) {
            held[i].slow = i >= std::size_t(kIdle);
            held[i].fd = connectTo(port_, false);
            held[i].next = Clock::now();
        }
        char sink[4096];
        while (!stop_) {
            std::vector<pollfd> fds;
            for (const Held& h : held)
                fds.push_back({h.fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 20);
            int open = 0;
            for (std::size_t i = 0; i < held.size(); ++i) {
                Held& h = held[i];
                bool closed = false;
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(h.fd, sink, sizeof sink, MSG_DONTWAIT);
                    closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                }
                if (!closed && h.slow && Clock::now() >= h.next) {
                    // A byte at a time, never the end of the header block.
                    const char byte = header.at(h.sent % (header.size() - 4));
                    closed = ::send(h.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN;
                    ++h.sent;
                    h.next = Clock::now() + std::chrono::milliseconds(100);
                }
                if (closed) {
                    ::close(h.fd);
                    h.fd = connectTo(port_, false);
                    h.sent = 0;
                    ++reconnects_;
                }
                ++open;
            }
            open_ = open;
        }
        for (const Held& h : held)
            ::close(h.fd);
    }

    quint16 port_;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> reconnects_ = 0;
    std::atomic<int> open_ = 0;
};

// One request on a connection of its own; the status, or 0 when no reply came within 5 s.
int ask(quint16 port, const QByteArray& request)
{
    const int fd = connectTo(port, true);
    timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray reply;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, n);
    }
    ::close(fd);
    return reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0;
}

template <typename T>
T whileServing(std::function<T()> job)
{
    auto done = std::async(std::launch::async, std::move(job));
    while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done.get();
}

long residentKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int valid = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QTemporaryDir dir;
    Paths::setSupportForTesting(dir.path() + QStringLiteral("/Pellix"));
    for (int i = 0; i < 100; ++i)
        History::add({QDateTime::currentDateTimeUtc(), QStringLiteral("Line %1 of the history.").arg(i), {}, {}, {},
                      History::Source::take});

    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    Settings settings = Settings::fallback();
    settings.api.port = port;
    settings.api.token = QString::fromLatin1(kToken);
    LocalAPI api;
    api.settings = [&] { return settings; };
    api.allowed = [] { return true; };
    api.transcribe = [](auto&&...) { return Transcriber::Result{QStringLiteral("bench"), {}}; };
    if (api.start() || !api.isRunning()) {
        std::fprintf(stderr, "api_load: the interface did not start\n");
        return 2;
    }

    // ---- Valid requests while connections are held ---------------------------
    std::vector<double> took;
    int answered = 0;
    int crowdOpen = 0;
    int reconnects = 0;
    {
        Crowd crowd(port);
        whileServing<int>([] {
            std::this_thread::sleep_for(std::chrono::seconds(2));  // let the crowd settle in
            return 0;
        });
        for (int i = 0; i < valid; ++i) {
            const QByteArray request = i % 2 ? "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                             : "GET /history HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Token: " + kToken + "\r\n\r\n";
            const auto start = Clock::now();
            const int status = whileServing<int>([port, request] { return ask(port, request); });
            took.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (status == 200)
                ++answered;
        }
        crowdOpen = crowd.open();
        reconnects = crowd.reconnects();
    }
    const long over = std::count_if(took.begin(), took.end(), [](double s) { return s > 1.0; });
    std::printf("held: %d idle + %d slow clients (%d connections at the end, %d reconnects after being closed)\n",
                kIdle, kSlow, crowdOpen, reconnects);
    std::printf("valid requests answered: %d of %d; over 1 s: %ld\n", answered, valid, over);
    std::printf("latency: median %.1f ms, 95th %.1f ms, slowest %.1f ms\n", percentile(took, 0.5) * 1000,
                percentile(took, 0.95) * 1000, percentile(took, 1.0) * 1000);

    // ---- One 300 MB upload ----------------------------------------------------------
    const qint64 size = LocalAPI::maxBody;
    const long before = residentKb("VmRSS:");
    std::atomic<bool> uploading = true;
    std::atomic<long> peak = before;
    std::thread sampler([&] {
        while (uploading) {
            peak = std::max(peak.load(), residentKb("VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = Clock::now();
    const int status = whileServing<int>([port, size] {
        const int fd = connectTo(port, true);
        const QByteArray head = "POST /transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Token: " + kToken
                                + "\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n";
        ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray piece(1 << 20, '\0');
        for (qint64 sent = 0; sent < size;) {
            const ssize_t n = ::send(fd, piece.constData(), size_t(std::min<qint64>(piece.size(), size - sent)), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        char buffer[4096];
        QByteArray reply;
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, n);
        ::close(fd);
        return reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0;
    });
    uploading = false;
    sampler.join();
    std::printf("300 MB upload: answered %d after %.1f s; resident memory %ld MB before, %ld MB at most during it\n",
                status, std::chrono::duration<double>(Clock::now() - start).count(), before / 1024, peak.load() / 1024);
    // ---- Health while a long history is sent ----------------------------------------
    {
        QJsonArray entries;
        const QDateTime first(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < History::cap; ++i)
            entries.append(QJsonObject{{"at", platform::files::isoSeconds(first.addSecs(History::cap - i))},
                                       {"text", QStringLiteral("Earlier dictation number %1, of a typical length.").arg(i)},
                                       {"source", "session"}});
        platform::files::writeAtomically(History::path(), QJsonDocument(entries).toJson(QJsonDocument::Indented));
    }
    const auto historyStart = Clock::now();
    auto history = std::async(std::launch::async, [port] {
        return ask(port, "GET /history HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Token: " + kToken + "\r\n\r\n");
    });
    whileServing<int>([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    });
    const auto healthStart = Clock::now();
    const int health = whileServing<int>([port] { return ask(port, "GET /health HTTP/1.1\r\n\r\n"); });
    const double healthTook = std::chrono::duration<double>(Clock::now() - healthStart).count();
    while (history.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    const int historyStatus = history.get();
    std::printf("GET /history of %d entries: %d after %.0f ms; GET /health meanwhile: %d after %.1f ms\n", History::cap,
                historyStatus, std::chrono::duration<double>(Clock::now() - historyStart).count() * 1000, health,
                healthTook * 1000);

    api.stop();
    Paths::setSupportForTesting({});
    return answered == valid && over == 0 && health == 200 && healthTook < 0.1 ? 0 : 1;
}
