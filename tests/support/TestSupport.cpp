#include "TestSupport.h"

#include "foundation/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace testing_support {

namespace {

// The time this thread has waited on a run queue, in milliseconds; 0 where
// the kernel does not tell.
qint64 queuedMs()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
    return fields.size() >= 2 ? qint64(fields[1].toULongLong() / 1000000) : 0;
}

} // namespace

void OwnClock::start()
{
    wall_.start();
    queued_ = queuedMs();
}

qint64 OwnClock::elapsed() const
{
    return std::max<qint64>(wall_.elapsed() - (queuedMs() - queued_), 0);
}

TempSupport::TempSupport()
{
    Paths::setSupportForTesting(path());
}

TempSupport::~TempSupport()
{
    Paths::setSupportForTesting({});
}

QString fixture(const QString& name)
{
    return QStringLiteral(PELLIX_FIXTURES) + QLatin1Char('/') + name;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void placeModelFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, bytes);
    QStringList pairs = qEnvironmentVariable("PELLIX_TEST_MODEL_SHA256").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString name = QFileInfo(path).fileName();
    pairs.removeIf([&](const QString& pair) { return pair.startsWith(name + QLatin1Char('=')); });
    pairs << name + QLatin1Char('=')
                 + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    qputenv("PELLIX_TEST_MODEL_SHA256", pairs.join(QLatin1Char(',')).toUtf8());
}

} // namespace testing_support
