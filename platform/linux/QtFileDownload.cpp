#include "platform/FileDownload.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <limits>

#include <mutex>

#include <sys/stat.h>

namespace platform {

namespace {

using Outcome = FileDownloadResult::Outcome;

constexpr qint64 kProgressEveryMs = 50;
// How often the free space is looked at while the body is written.
constexpr qint64 kSpaceCheckEvery = 1024 * 1024;

// One thread with its own event loop runs every file download, so bodies are
// written to disk off the main thread.
class DownloadThread {
public:
    static DownloadThread& shared()
    {
        // Kept for the life of the process, like the HTTP client's thread.
        static DownloadThread* thread = new DownloadThread;
        return *thread;
    }

    QObject* context() const { return context_; }

private:
    DownloadThread()
    {
        // The desktop's word on reachability (NetworkManager), when it has one.
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("pellix.download"));
        context_ = new QObject;
        context_->moveToThread(thread_);
        thread_->start();
    }

    QThread* thread_ = nullptr;
    QObject* context_ = nullptr;
};

// The computer has no network at all now, as far as the desktop knows.
bool offline()
{
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return false;
    const auto reachability = info->reachability();
    return reachability == QNetworkInformation::Reachability::Disconnected
           || reachability == QNetworkInformation::Reachability::Local;
}

bool unreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// The first byte of a "Content-Range: bytes <first>-<last>/<total>" answer,
// and its total (-1 when "*").
bool parseContentRange(const QByteArray& header, qint64& first, qint64& total)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"));
    const auto match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return false;
    first = match.captured(1).toLongLong();
    total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
    return true;
}

bool onThisComputer(const QUrl& url)
{
    return url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
}

// A part kept from an earlier run may have been made readable by all.
void keepPrivate(QFile& file)
{
    struct stat st {};
    if (::fstat(file.handle(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::fchmod(file.handle(), st.st_mode & 0700);
}

} // namespace

bool redirectAllowed(const QUrl& from, const QUrl& to)
{
    if (!to.isValid() || to.isRelative())
        return false;
    const bool secure = to.scheme() == QLatin1String("https");
    if (from.scheme() == QLatin1String("https") && !secure)
        return false;
    return secure || (to.scheme() == QLatin1String("http") && onThisComputer(to));
}

namespace {

class QtFileDownload final : public FileDownload, public std::enable_shared_from_this<QtFileDownload> {
public:
    QtFileDownload(QString file, qint64 offset, FileDownloadHandlers handlers, FileDownloadLimits limits)
        : file_(std::move(file)), offset_(offset), handlers_(std::move(handlers)), limits_(limits)
    {
    }

    ~QtFileDownload() override = default;

    // Runs on the network thread.
    void begin(const QUrl& url, const QByteArray& validator)
    {
        if (cancelled_)
            return;
        // Kept alive by its own transfer until it finished or was cancelled.
        self_ = shared_from_this();
        const QString scheme = url.scheme();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            finish(Outcome::noConnection, 0, QStringLiteral("not an http address"));
            return;
        }
        current_ = url;
        loopback_ = onThisComputer(url);
        out_.setFileName(file_);
        bool opened = false;
        if (limits_.expectedSize > 0 && offset_ > limits_.expectedSize)
            offset_ = 0;
        if (offset_ > 0 && out_.open(QIODevice::ReadWrite)) {
            opened = out_.size() >= offset_ && out_.resize(offset_) && out_.seek(offset_);
            if (!opened)
                out_.close();
        }
        if (!opened) {
            offset_ = 0;
            opened = out_.open(QIODevice::WriteOnly | QIODevice::Truncate,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        if (!opened) {
            finish(Outcome::writeFailed, 0, out_.errorString());
            return;
        }
        keepPrivate(out_);
        received_ = offset_;
        if (spaceLow()) {
            finish(Outcome::lowSpace, 0, QStringLiteral("too little free space left"));
            return;
        }

        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Bytes must reach the file exactly as served.
        request.setRawHeader("Accept-Encoding", "identity");
        if (offset_ > 0) {
            request.setRawHeader("Range", "bytes=" + QByteArray::number(offset_) + "-");
            if (!validator.isEmpty())
                request.setRawHeader("If-Range", validator);
        }
        request.setTransferTimeout(60000);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(10);
        // A manager of its own per transfer: no connection outlives the
        // transfer, so a resumed one never starts on a connection the server
        // or a pause has already dropped.
        manager_ = new QNetworkAccessManager(DownloadThread::shared().context());
        manager_->setCookieJar(nullptr);
        reply_ = manager_->get(request);
        QObject::connect(reply_, &QNetworkReply::redirected, reply_, [this](const QUrl& next) {
            if (redirectAllowed(current_, next)) {
                current_ = next;
                loopback_ = onThisComputer(next);
                emit reply_->redirectAllowed();
                return;
            }
            fail(Outcome::cut, QStringLiteral("refused a redirect to %1").arg(next.toString(QUrl::RemoveQuery)));
        });
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [this] { headers(); });
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { write(); });
        QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { done(); });
    }

    void cancel() override
    {
        if (QThread::currentThread() == DownloadThread::shared().context()->thread()) {
            stop();
            return;
        }
        auto self = shared_from_this();
        QMetaObject::invokeMethod(DownloadThread::shared().context(), [self] { self->stop(); },
                                  Qt::BlockingQueuedConnection);
    }

private:
    void stop()
    {
        if (cancelled_)
            return;
        cancelled_ = true;
        drop();
        release();
    }

    // Lets go of the reply and closes the file with every byte written so far.
    void drop()
    {
        if (reply_) {
            reply_->disconnect();
            reply_->abort();
            reply_->deleteLater();
            reply_ = nullptr;
        }
        if (out_.isOpen()) {
            out_.flush();
            out_.close();
        }
    }

    // Lets go of the transfer's own reference once the event loop is done with it.
    void release()
    {
        if (manager_) {
            manager_->deleteLater();
            manager_ = nullptr;
        }
        if (auto self = std::move(self_))
            QMetaObject::invokeMethod(DownloadThread::shared().context(), [self] {}, Qt::QueuedConnection);
    }

    void headers()
    {
        if (!reply_ || headersSeen_)
            return;
        const QVariant statusAttribute = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttribute.isValid())
            return;
        const int status = statusAttribute.toInt();
        if (status >= 300 && status < 400)
            return; // a redirect the manager follows
        headersSeen_ = true;
        status_ = status;
        if (status < 200 || status >= 300) {
            fail(Outcome::httpError, QStringLiteral("HTTP %1").arg(status));
            return;
        }
        validator_ = reply_->rawHeader("ETag");
        if (validator_.isEmpty())
            validator_ = reply_->rawHeader("Last-Modified");
        if (handlers_.responded)
            handlers_.responded(validator_);
        const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).isValid()
                                  ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                  : -1;
        if (status == 206) {
            qint64 first = -1;
            if (!parseContentRange(reply_->rawHeader("Content-Range"), first, total_) || first != offset_) {
                fail(Outcome::cut, QStringLiteral("the server sent another part of the file"));
                return;
            }
            if (total_ <= 0 && length >= 0) {
                // A length no file can have is not added up past the range of the count.
                if (length > std::numeric_limits<qint64>::max() - offset_) {
                    fail(Outcome::wrongSize, QStringLiteral("the server announced %1 more bytes").arg(length));
                    return;
                }
                total_ = offset_ + length;
            }
        } else {
            // The whole file: whatever was kept is replaced.
            if (offset_ > 0) {
                if (!out_.resize(0) || !out_.seek(0)) {
                    fail(Outcome::writeFailed, out_.errorString());
                    return;
                }
                offset_ = 0;
                received_ = 0;
            }
            total_ = length;
        }
        if (limits_.expectedSize > 0 && total_ > 0 && total_ != limits_.expectedSize) {
            fail(Outcome::wrongSize,
                 QStringLiteral("the server's file is %1 bytes, not %2").arg(total_).arg(limits_.expectedSize));
            return;
        }
    }

    void write()
    {
        if (!reply_)
            return;
        headers();
        if (!reply_ || !headersSeen_)
            return;
        while (reply_->bytesAvailable() > 0) {
            const QByteArray piece = reply_->read(1 << 20);
            if (piece.isEmpty())
                break;
            if (limits_.expectedSize > 0 && received_ + piece.size() > limits_.expectedSize) {
                fail(Outcome::wrongSize, QStringLiteral("the server sent more than %1 bytes").arg(limits_.expectedSize));
                return;
            }
            if (out_.write(piece) != piece.size()) {
                fail(Outcome::writeFailed, out_.errorString());
                return;
            }
            received_ += piece.size();
            if (received_ - spaceCheckedAt_ >= kSpaceCheckEvery && spaceLow()) {
                fail(Outcome::lowSpace, QStringLiteral("too little free space left"));
                return;
            }
        }
        report();
    }

    // Progress at most every 50 ms; what arrives in between is told when the
    // interval is over, so the last bytes before a stall are never left out.
    void report()
    {
        if (!clock_.isValid() || clock_.elapsed() >= kProgressEveryMs) {
            clock_.start();
            reported_ = received_;
            if (handlers_.progress)
                handlers_.progress(received_, total_);
            return;
        }
        if (timerPending_)
            return;
        timerPending_ = true;
        std::weak_ptr<QtFileDownload> weak = weak_from_this();
        QTimer::singleShot(kProgressEveryMs - clock_.elapsed(), DownloadThread::shared().context(), [weak] {
            const auto self = weak.lock();
            if (!self)
                return;
            self->timerPending_ = false;
            if (self->reply_ && self->received_ != self->reported_)
                self->report();
        });
    }

    void done()
    {
        if (!reply_)
            return;
        write();
        if (!reply_)
            return;
        const QNetworkReply::NetworkError error = reply_->error();
        const QString reason = reply_->errorString();
        headers();
        if (!reply_)
            return;
        reply_->deleteLater();
        reply_ = nullptr;
        if (!out_.flush()) {
            finish(Outcome::writeFailed, status_, out_.errorString());
            return;
        }
        out_.close();
        if (error != QNetworkReply::NoError) {
            if (status_ >= 400)
                finish(Outcome::httpError, status_, reason);
            else
                // A transfer cut because the network went away is a lost connection too.
                finish((status_ == 0 && unreachable(error)) || (!loopback_ && offline()) ? Outcome::noConnection
                                                                                        : Outcome::cut,
                       status_, reason);
            return;
        }
        if (!headersSeen_) {
            finish(Outcome::cut, status_, QStringLiteral("no reply"));
            return;
        }
        if ((total_ > 0 && received_ != total_) || (limits_.expectedSize > 0 && received_ != limits_.expectedSize)) {
            finish(Outcome::cut, status_, QStringLiteral("the body ended early"));
            return;
        }
        if (handlers_.progress)
            handlers_.progress(received_, total_);
        finish(Outcome::complete, status_, {});
    }

    // The file's volume has less free space than the transfer must leave.
    bool spaceLow()
    {
        spaceCheckedAt_ = received_;
        if (limits_.keepFree <= 0)
            return false;
        out_.flush();
        const QStorageInfo volume(file_);
        return volume.isValid() && volume.isReady() && volume.bytesAvailable() < limits_.keepFree;
    }

    void fail(Outcome outcome, const QString& reason)
    {
        drop();
        finish(outcome, status_, reason);
    }

    void finish(Outcome outcome, int status, const QString& reason)
    {
        if (cancelled_ || finished_)
            return;
        finished_ = true;
        auto self = self_;
        release();
        FileDownloadResult result;
        result.outcome = outcome;
        result.status = status;
        result.received = received_;
        result.validator = validator_;
        result.error = reason;
        if (handlers_.finished)
            handlers_.finished(result);
    }

    // Everything below is touched on the network thread only.
    QString file_;
    qint64 offset_ = 0;
    FileDownloadHandlers handlers_;
    FileDownloadLimits limits_;
    qint64 spaceCheckedAt_ = 0;
    QFile out_;
    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QUrl current_;          // where the request stands after the redirects so far
    bool loopback_ = false; // no network needed to reach the host
    bool headersSeen_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
    int status_ = 0;
    qint64 received_ = 0;
    qint64 total_ = -1;
    QByteArray validator_;
    QElapsedTimer clock_;
    qint64 reported_ = -1;
    bool timerPending_ = false;
    std::shared_ptr<QtFileDownload> self_;
};

} // namespace

std::shared_ptr<FileDownload> startFileDownload(const QUrl& url, const QString& file, qint64 offset,
                                                const QByteArray& validator, FileDownloadHandlers handlers,
                                                FileDownloadLimits limits)
{
    auto download = std::make_shared<QtFileDownload>(file, offset, std::move(handlers), limits);
    QMetaObject::invokeMethod(DownloadThread::shared().context(), [download, url, validator] {
        download->begin(url, validator);
    }, Qt::QueuedConnection);
    return download;
}

} // namespace platform
