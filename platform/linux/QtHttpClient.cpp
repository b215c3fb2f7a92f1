#include "platform/Http.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

std::atomic<HttpClient*> g_installed{nullptr};

// One thread with its own event loop owns the network manager, so replies are
// handled off the main thread and callers on any thread can start requests.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient()
    {
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("pellix.http"));
        context_ = new QObject;
        context_->moveToThread(thread_);
        thread_->start();
    }

    void send(HttpRequest request, std::function<void(HttpResponse)> done) override
    {
        QMetaObject::invokeMethod(
            context_, [this, request = std::move(request), done = std::move(done)]() mutable {
                start(std::move(request), std::move(done));
            },
            Qt::QueuedConnection);
    }

private:
    void start(HttpRequest request, std::function<void(HttpResponse)> done)
    {
        const QString scheme = request.url.scheme();
        if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            HttpResponse response;
            response.error = QStringLiteral("not an http address");
            done(response);
            return;
        }
        if (!manager_) {
            manager_ = new QNetworkAccessManager(context_);
            manager_->setCookieJar(nullptr);
        }
        QNetworkRequest req(request.url);
        req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        for (const auto& [name, value] : request.headers)
            req.setRawHeader(name, value);
        QNetworkReply* reply = request.body.isEmpty() && request.method == "GET"
                                   ? manager_->get(req)
                                   : manager_->sendCustomRequest(req, request.method, request.body);
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply] { reply->abort(); });
        const double ms = request.timeoutSeconds * 1000.0;
        timer->start(ms <= 0 ? 0 : ms > 2e9 ? 2000000000 : static_cast<int>(ms));
        QObject::connect(reply, &QNetworkReply::finished, context_, [reply, done = std::move(done)] {
            HttpResponse response;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            response.body = reply->readAll();
            // An aborted reply (our time-out) is a failure even when a status arrived.
            const bool cut = reply->error() == QNetworkReply::OperationCanceledError
                             || reply->error() == QNetworkReply::TimeoutError
                             || reply->error() == QNetworkReply::RemoteHostClosedError;
            if (status.isValid() && !cut) {
                response.completed = true;
                response.status = status.toInt();
            } else {
                response.error = reply->errorString();
            }
            reply->deleteLater();
            done(response);
        });
    }

    QThread* thread_ = nullptr;
    QObject* context_ = nullptr;
    QNetworkAccessManager* manager_ = nullptr;
};

} // namespace

HttpClient& HttpClient::shared()
{
    if (HttpClient* installed = g_installed.load())
        return *installed;
    // Kept for the life of the process: the network thread may still be
    // finishing a request when static destructors run.
    static QtHttpClient* real = new QtHttpClient;
    return *real;
}

HttpClient* HttpClient::install(HttpClient* client)
{
    return g_installed.exchange(client);
}

} // namespace platform
