#include "TestSupport.h"

#include "foundation/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testing_support {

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
