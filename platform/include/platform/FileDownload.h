// FileDownload: one HTTP GET streamed into a file, resumable with a Range
// request, for downloads far larger than memory (speech models).
//
// start() returns at once; the transfer runs on a network thread of its own
// (QNetworkAccessManager), writing each piece of the body to the file as it
// arrives. With an offset above 0 the file keeps its first offset bytes and
// the request asks for "bytes=<offset>-" (with If-Range when a validator from
// the earlier reply is known); a server that answers 200 instead of 206 sends
// the whole file, which then replaces the kept bytes. The file is the
// user's alone (0600), a part kept from an earlier run included.
//
// The handlers run on the network thread, never the main thread: progress as
// the body arrives (at most every 50 ms, and once at the end), then finished
// exactly once, unless cancel() came first. After cancel() returns the file is
// closed, holds every byte received and no handler runs any more.
//
// Redirects are followed (model hosts answer with their content network's
// address), the Range and If-Range of a resumed transfer going along, as long
// as redirectAllowed() says so: never from HTTPS down to HTTP, and HTTPS only
// once the next host is not this computer.
//
// The real one is startFileDownload(); tests run it against a server of their
// own on 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {

struct FileDownloadResult {
    enum class Outcome {
        complete,     // the body arrived whole (2xx)
        noConnection, // the host was not reachable, or the computer went offline
        cut,          // the transfer started but stopped (connection lost, time-out, TLS)
        httpError,    // the server answered with an error status
        writeFailed,  // the file could not be opened or written (disk full...)
        wrongSize,    // the server's file is not the size it must be
        lowSpace,     // the volume came down to the free space the transfer must leave
    };
    Outcome outcome = Outcome::cut;
    int status = 0;        // the HTTP status, 0 without a reply
    qint64 received = 0;   // bytes in the file now
    QByteArray validator;  // ETag or Last-Modified of the reply, for If-Range
    QString error;         // readable reason when not complete
};

struct FileDownloadHandlers {
    // The reply's headers arrived with a success status: its validator (ETag
    // or Last-Modified, empty without one), for resuming with If-Range.
    std::function<void(const QByteArray& validator)> responded;
    // received and total count from the start of the file; total <= 0 when
    // the server gave no length.
    std::function<void(qint64 received, qint64 total)> progress;
    std::function<void(const FileDownloadResult&)> finished;
};

// Bounds of one transfer. With an expected size, a reply whose length says
// otherwise is refused at its headers, a body that runs past it is cut
// there, and one that ends short of it is a cut transfer, never complete.
// With keepFree, the transfer stops once the file's volume has less free
// space than that.
struct FileDownloadLimits {
    qint64 expectedSize = 0;  // bytes; 0: not known
    qint64 keepFree = 0;      // bytes; 0: no test
};

class FileDownload {
public:
    virtual ~FileDownload() = default;
    // Stops the transfer; blocks until the network thread has let go of it.
    // Idempotent; never call it from a handler.
    virtual void cancel() = 0;
};

// Whether a transfer may follow a redirect from one address to another.
bool redirectAllowed(const QUrl& from, const QUrl& to);

std::shared_ptr<FileDownload> startFileDownload(const QUrl& url, const QString& file, qint64 offset,
                                                const QByteArray& validator, FileDownloadHandlers handlers,
                                                FileDownloadLimits limits = {});

} // namespace platform
