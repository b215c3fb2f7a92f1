// The history file: whatever the reader accepts, an add keeps. The fuzzer's
// bytes are the file; adding one entry must leave every entry read before
// it, in order, behind the new one (a file the store rewrote must read back).
// Then a write that claims success but leaves only part of the file (the
// input's first byte says how much): the next add must read the file as it
// is, never splice onto what it meant to write.
#include "Fuzz.h"

#include "commands/History.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>

namespace {

QTemporaryDir* g_support = nullptr;

void writeFile(const QByteArray& bytes)
{
    QFile file(History::path());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_support = new QTemporaryDir;
    Paths::setSupportForTesting(g_support->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input starts from a folder holding only its own file.
    QDir(g_support->path()).removeRecursively();
    QDir().mkpath(g_support->path());
    writeFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    QList<History::Entry> before;
    {
        std::lock_guard<std::mutex> hold(History::lock());
        before = History::read();
    }
    if (before.isEmpty())
        return 0;

    History::Entry added;
    added.at = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    added.text = QStringLiteral("one more");
    History::add(added);

    QList<History::Entry> after;
    {
        std::lock_guard<std::mutex> hold(History::lock());
        after = History::read();
    }
    FUZZ_CHECK(after.size() == std::min<qsizetype>(before.size() + 1, History::cap));
    FUZZ_CHECK(after.first() == added);
    for (qsizetype i = 1; i < after.size(); ++i)
        FUZZ_CHECK(after[i] == before[i - 1]);

    const qsizetype kept = qsizetype(data[0]) * 8;
    History::setWriterForTesting([kept](const QString& file, const QByteArray& bytes) {
        writeFile(bytes.left(kept));
        return true;
    });
    History::Entry torn = added;
    torn.text = QStringLiteral("torn");
    History::add(torn);
    History::setWriterForTesting({});
    History::Entry last = added;
    last.text = QStringLiteral("after the torn write");
    FUZZ_CHECK(History::add(last));
    {
        std::lock_guard<std::mutex> hold(History::lock());
        after = History::read();
    }
    // Whatever part of the torn file was readable comes after the new entry.
    FUZZ_CHECK(!after.isEmpty() && after.first() == last);
    return 0;
}
