#include "TestSupport.h"

#include "engine/ModelCheck.h"
#include "foundation/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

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

QString wholeTestModel()
{
    static std::once_flag once;
    static QTemporaryDir* folder = nullptr;
    static QString made;
    std::call_once(once, [] {
        folder = new QTemporaryDir;  // kept for the whole process
        const QByteArray head = readFile(fixture(QStringLiteral("for-tests-ggml-tiny.en.bin")));
        pellix_engine::MemorySource source(reinterpret_cast<const unsigned char*>(head.constData()),
                                           std::size_t(head.size()));
        const std::vector<pellix_engine::TensorRecord> tensors = pellix_engine::modelTensors(source);
        const QString path = folder->filePath(QStringLiteral("whole-ggml-tiny.en.bin"));
        QFile file(path);
        if (tensors.empty() || !file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
            return;
        const auto le32 = [](qint64 value) {
            QByteArray out(4, '\0');
            for (int i = 0; i < 4; ++i)
                out[i] = char((quint32(value) >> (8 * i)) & 0xff);
            return out;
        };
        qint64 end = head.size();
        for (const pellix_engine::TensorRecord& t : tensors) {
            int dims = 1;
            for (int d = 1; d < 4; ++d)
                if (t.ne[std::size_t(d)] != 1)
                    dims = d + 1;
            QByteArray record = le32(dims) + le32(qint64(t.name.size())) + le32(t.type);
            for (int d = 0; d < dims; ++d)
                record += le32(t.ne[std::size_t(d)]);
            record += QByteArray::fromStdString(t.name);
            const qint64 data = t.ne[0] * t.ne[1] * t.ne[2] * t.ne[3] * (t.type == 0 ? 4 : 2);
            if (!file.seek(end) || file.write(record) != record.size())
                return;
            end += record.size() + data;
        }
        if (!file.resize(end))
            return;
        made = path;
    });
    return made;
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
