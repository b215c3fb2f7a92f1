#include "EngineFolder.h"

#include "audio/Engine.h"
#include "audio/Speed.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace audio_tests {

namespace {

const QString kStandIns = QStringLiteral(PELLIX_BUILD_DIR "/tests/engine");

void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

EngineFolder::EngineFolder(bool withLibrary, bool withTool)
{
    QDir root(dir_.path());
    root.mkpath(QStringLiteral("bin"));
    root.mkpath(QStringLiteral("lib/pellix/engine"));
    root.mkpath(QStringLiteral("share/pellix"));
    if (withTool)
        QFile::link(kStandIns + QStringLiteral("/whisper-cli"), engineDir() + QStringLiteral("/whisper-cli"));
    if (withLibrary)
        QFile::link(kStandIns + QStringLiteral("/libpellix-engine.so"),
                    engineDir() + QStringLiteral("/libpellix-engine.so"));
    Paths::setExecutableDirForTesting(root.filePath(QStringLiteral("bin")));
    QDir().mkpath(support_.path());

    Engine::resetForTesting();
    Speed::resetForTesting();
    Engine::log = [this](const QString& line) {
        std::lock_guard lock(lock_);
        log_ << line;
    };
    qputenv("PELLIX_ENGINE_CALLS", QFile::encodeName(file(QStringLiteral("calls.txt"))));
    qputenv("PELLIX_ENGINE_SCRIPT", QFile::encodeName(file(QStringLiteral("script.txt"))));
}

EngineFolder::~EngineFolder()
{
    Engine::resetForTesting();
    clock_.runPending();
    Speed::resetForTesting();
    Engine::log = [](const QString&) {};
    Paths::setExecutableDirForTesting({});
    qunsetenv("PELLIX_ENGINE_CALLS");
    qunsetenv("PELLIX_ENGINE_SCRIPT");
}

QString EngineFolder::engineDir() const { return dir_.path() + QStringLiteral("/lib/pellix/engine"); }

QStringList EngineFolder::log() const
{
    std::lock_guard lock(lock_);
    return log_;
}

QStringList EngineFolder::calls() const
{
    return QString::fromUtf8(testing_support::readFile(file(QStringLiteral("calls.txt"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void EngineFolder::script(const QByteArray& text) const { testing_support::writeFile(file(QStringLiteral("script.txt")), text); }

QString EngineFolder::model(const QString& name) const
{
    const QString path = file(name);
    testing_support::writeFile(path, QByteArrayLiteral("SCRIPTED model"));
    return path;
}

QByteArray chunk(const char* id, const QByteArray& body, bool pad)
{
    QByteArray b(id, 4);
    put32(b, static_cast<quint32>(body.size()));
    b += body;
    if (pad && body.size() % 2)
        b.append('\0');
    return b;
}

QByteArray fmtBody(int format, int channels, int rate, int bits)
{
    QByteArray b;
    put16(b, format);
    put16(b, channels);
    put32(b, static_cast<quint32>(rate));
    put32(b, static_cast<quint32>(rate * channels * bits / 8));
    put16(b, channels * bits / 8);
    put16(b, bits);
    return b;
}

QByteArray riff(const QByteArray& chunks)
{
    QByteArray b("RIFF");
    put32(b, static_cast<quint32>(4 + chunks.size()));
    return b + "WAVE" + chunks;
}

QByteArray engineWav(const QList<qint16>& samples)
{
    QByteArray data;
    for (qint16 s : samples)
        put16(data, s);
    return riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", data));
}

} // namespace audio_tests
