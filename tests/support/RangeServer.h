// A file server on 127.0.0.1 for download tests: serves files by path with
// HTTP Range support, and can misbehave on purpose (stall, drop the
// connection, ignore the range, omit the length, answer an error status). A
// path may instead be redirected elsewhere, as model hosts send clients on to
// their content network.
// It runs on the test's main thread: spin the event loop (waitUntil in
// LocalHttpServer.h, or QCoreApplication::processEvents) while a client works.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace testing_support {

class RangeServer {
public:
    struct Request {
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // lower-case names
    };

    QMap<QByteArray, QByteArray> files;     // path -> body
    QMap<QByteArray, QByteArray> redirects; // path -> the address answered with 302
    int status = 0;         // answer this status (with an empty body) instead of the file
    qint64 stallAt = -1;    // next reply: stop sending after this many bytes of the file
    qint64 cutAt = -1;      // next reply: drop the connection after this many bytes of the file
    bool ignoreRange = false;
    bool omitLength = false;
    qint64 claimLength = -1; // send this Content-Length whatever the body is
    bool unknownTotal = false; // a range's total as "*"
    qint64 extraBytes = 0;   // keep sending this many bytes past the file's end

    QByteArray etag = "\"v1\"";
    QList<Request> requests;

    RangeServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (buffer->contains("\r\n\r\n") && !socket->property("answered").toBool()) {
                        socket->setProperty("answered", true);
                        answer(socket, *buffer);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Closes every connection that is still open (a stalled one).
    void closeAll()
    {
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>())
            socket->abort();
    }

private:
    void answer(QTcpSocket* socket, const QByteArray& data)
    {
        Request request;
        const QList<QByteArray> lines = data.left(data.indexOf("\r\n\r\n")).split('\n');
        request.path = lines.value(0).trimmed().split(' ').value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        requests << request;

        if (redirects.contains(request.path)) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirects[request.path]
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (status != 0 || !files.contains(request.path)) {
            const int code = status != 0 ? status : 404;
            socket->write("HTTP/1.1 " + QByteArray::number(code) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const QByteArray& body = files[request.path];
        qint64 first = 0;
        const QByteArray range = request.headers.value("range");
        const QByteArray ifRange = request.headers.value("if-range");
        const bool rangeHolds = ifRange.isEmpty() || ifRange == etag;
        if (!ignoreRange && range.startsWith("bytes=") && range.endsWith("-") && rangeHolds)
            first = range.mid(6, range.size() - 7).toLongLong();
        if (first > body.size()) {
            socket->write("HTTP/1.1 416 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        QByteArray head = first > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        head += "Connection: close\r\nETag: " + etag + "\r\n";
        if (first > 0)
            head += "Content-Range: bytes " + QByteArray::number(first) + "-" + QByteArray::number(body.size() - 1)
                    + "/" + (unknownTotal ? QByteArray("*") : QByteArray::number(body.size())) + "\r\n";
        if (claimLength >= 0)
            head += "Content-Length: " + QByteArray::number(claimLength) + "\r\n";
        else if (!omitLength)
            head += "Content-Length: " + QByteArray::number(body.size() - first) + "\r\n";
        socket->write(head + "\r\n");

        qint64 end = body.size();
        bool stall = false, cut = false;
        if (stallAt >= 0 && stallAt > first) {
            end = stallAt;
            stall = true;
            stallAt = -1;
        } else if (cutAt >= 0 && cutAt > first) {
            end = cutAt;
            cut = true;
            cutAt = -1;
        }
        QByteArray rest = body.mid(first, end - first);
        if (!stall && !cut && extraBytes > 0)
            rest += QByteArray(extraBytes, 'x');
        send(socket, rest, [socket, stall, cut] {
            if (cut) {
                socket->flush();
                socket->abort();
            }
            else if (!stall)
                socket->disconnectFromHost();
        });
    }

    // Writes in pieces from the event loop, so the client sees progress;
    // the body is shared, never copied per piece (an endless body is 40 MB).
    static void send(QTcpSocket* socket, QByteArray rest, std::function<void()> then)
    {
        sendFrom(socket, std::make_shared<const QByteArray>(std::move(rest)), 0, std::move(then));
    }
    static void sendFrom(QTcpSocket* socket, std::shared_ptr<const QByteArray> body, qint64 at, std::function<void()> then)
    {
        if (at >= body->size()) {
            then();
            return;
        }
        QPointer<QTcpSocket> guard(socket);
        const qint64 piece = std::min<qint64>(64 * 1024, body->size() - at);
        socket->write(body->constData() + at, piece);
        QTimer::singleShot(1, socket, [guard, body, at, piece, then] {
            if (guard)
                sendFrom(guard, body, at + piece, then);
        });
    }

    QTcpServer server_;
};

} // namespace testing_support
