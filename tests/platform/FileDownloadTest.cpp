// Streaming a file download: resuming from kept bytes, a server that ignores
// the range, a range that does not fit, and a disk that is full.
#include "platform/FileDownload.h"

#include "support/RangeServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>

#include <sys/stat.h>

using Outcome = platform::FileDownloadResult::Outcome;

namespace {

// Runs one download to its end while the test's server answers.
platform::FileDownloadResult download(testing_support::RangeServer& server, const QString& path, const QString& file,
                                      qint64 offset, const QByteArray& validator = {},
                                      platform::FileDownloadLimits limits = {})
{
    std::mutex lock;
    std::optional<platform::FileDownloadResult> result;
    platform::FileDownloadHandlers handlers;
    handlers.finished = [&](const platform::FileDownloadResult& r) {
        std::lock_guard guard(lock);
        result = r;
    };
    auto transfer = platform::startFileDownload(QUrl(server.address() + path), file, offset, validator, handlers, limits);
    QDeadlineTimer deadline(30000);
    for (;;) {
        {
            std::lock_guard guard(lock);
            if (result || deadline.hasExpired())
                break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    transfer->cancel();
    std::lock_guard guard(lock);
    return result.value_or(platform::FileDownloadResult{});
}

} // namespace

TEST(FileDownload, ResumesFromKeptBytes)
{
    QTemporaryDir dir;
    testing_support::RangeServer server;
    const QByteArray body = QByteArray("0123456789").repeated(5000);
    server.files.insert("/f", body);
    const QString file = dir.filePath("part");

    // Kept bytes, plus some stray ones past the offset that must go.
    testing_support::writeFile(file, body.left(20000) + "garbage");
    auto result = download(server, "/f", file, 20000, server.etag);
    EXPECT_EQ(result.outcome, Outcome::complete);
    EXPECT_EQ(result.status, 206);
    EXPECT_EQ(result.received, body.size());
    EXPECT_EQ(result.validator, server.etag);
    EXPECT_EQ(testing_support::readFile(file), body);
    EXPECT_EQ(server.requests.last().headers.value("range"), "bytes=20000-");

    // The file changed on the server: If-Range no longer holds and the whole file comes.
    testing_support::writeFile(file, "stale bytes of an older file");
    result = download(server, "/f", file, 10, "\"v0\"");
    EXPECT_EQ(result.outcome, Outcome::complete);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(testing_support::readFile(file), body);

    // Fewer bytes kept than the offset claims: the download starts over.
    testing_support::writeFile(file, "short");
    result = download(server, "/f", file, 20000);
    EXPECT_EQ(result.outcome, Outcome::complete);
    EXPECT_FALSE(server.requests.last().headers.contains("range"));
    EXPECT_EQ(testing_support::readFile(file), body);
}

// The part is the user's alone, whether made now or kept from an earlier
// run that left it readable by all, and whatever the umask.
TEST(FileDownload, ThePartIsPrivate)
{
    QTemporaryDir dir;
    testing_support::RangeServer server;
    const QByteArray body = QByteArray("0123456789").repeated(5000);
    server.files.insert("/f", body);
    // The usual umask, which leaves new files readable by all.
    struct Umask {
        mode_t was = ::umask(022);
        ~Umask() { ::umask(was); }
    } usual;
    struct Case {
        const char* what;
        bool kept;
    } cases[] = {{"made now", false}, {"kept, readable by all", true}};
    for (const Case& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.what));
        qint64 offset = 0;
        if (c.kept) {
            testing_support::writeFile(file, body.left(20000));
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
            offset = 20000;
        }
        EXPECT_EQ(download(server, "/f", file, offset, server.etag).outcome, Outcome::complete) << c.what;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        EXPECT_EQ(testing_support::readFile(file), body) << c.what;
    }
}

TEST(FileDownload, ErrorsAreTold)
{
    QTemporaryDir dir;
    testing_support::RangeServer server;
    server.files.insert("/f", QByteArray(100000, 'x'));
    const QString file = dir.filePath("part");

    testing_support::writeFile(file, QByteArray(200000, 'x'));
    auto result = download(server, "/f", file, 200000); // past the end
    EXPECT_EQ(result.outcome, Outcome::httpError);
    EXPECT_EQ(result.status, 416);

    result = download(server, "/missing", file, 0);
    EXPECT_EQ(result.outcome, Outcome::httpError);
    EXPECT_EQ(result.status, 404);

    server.cutAt = 50000;
    result = download(server, "/f", file, 0);
    EXPECT_EQ(result.outcome, Outcome::cut);
    EXPECT_LE(result.received, 50000);
    EXPECT_EQ(QFileInfo(file).size(), result.received);

    result = download(server, "/f", "/dev/full", 0);
    EXPECT_EQ(result.outcome, Outcome::writeFailed);

    result = download(server, "/f", dir.filePath("no/such/folder/part"), 0);
    EXPECT_EQ(result.outcome, Outcome::writeFailed);
}

// A resumed part whose total is not given ("*") and whose length no file can
// have: refused at its headers, not added up past the range of the count.
TEST(FileDownload, ALengthNoFileCanHaveIsTheWrongSize)
{
    QTemporaryDir dir;
    testing_support::RangeServer server;
    server.files.insert("/f", QByteArray(100000, 'x'));
    server.unknownTotal = true;
    server.claimLength = std::numeric_limits<qint64>::max();
    const QString file = dir.filePath("part");
    testing_support::writeFile(file, QByteArray(40000, 'x'));
    const auto result = download(server, "/f", file, 40000, {}, {100000, 0});
    EXPECT_EQ(result.outcome, Outcome::wrongSize) << result.error.toStdString();
}
