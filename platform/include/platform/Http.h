// Http: the HTTP client of the program (the maker's service, downloads, posts).
//
// send() starts one request and returns at once; the completion runs exactly
// once, on the client's own network thread (never the main thread), with the
// status and body of the reply or with completed == false when no HTTP reply
// arrived (no connection, time-out, TLS failure, an address that is not http
// or https). Requests keep no cookies or credentials between calls and never
// read or fill a disk cache.
//
// HttpClient::shared() is the real client on QNetworkAccessManager; tests use
// it against a server of their own on 127.0.0.1, or install() another client.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

namespace platform {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Whole-request limit, from sending to the last byte of the reply.
    double timeoutSeconds = 60;
};

struct HttpResponse {
    bool completed = false; // an HTTP reply arrived
    int status = 0;         // its status code
    QByteArray body;
    QString error; // readable reason when not completed
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void send(HttpRequest request, std::function<void(HttpResponse)> done) = 0;

    // The process-wide client; the real one unless another was installed.
    static HttpClient& shared();
    // Installs a client for the process (tests); nullptr restores the real one.
    // Returns the one it replaces, for the caller to put back.
    static HttpClient* install(HttpClient* client);
};

} // namespace platform
