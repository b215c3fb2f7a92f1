#include "session/AudioUpload.h"

#include "audio/AudioConvert.h"
#include "audio/ModelStore.h"
#include "commands/History.h"
#include "foundation/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace AudioUpload {

namespace {

// Removes the files it names when it goes out of scope; errors are ignored.
struct Cleanup {
    QStringList paths;
    ~Cleanup()
    {
        for (const QString& path : paths)
            QFile::remove(path);
    }
};

} // namespace

bool writePrivately(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const bool whole = file.write(bytes) == bytes.size();
    file.close();
    if (!whole || file.error() != QFileDevice::NoError) {
        file.remove();
        return false;
    }
    return true;
}

void sweepStaged()
{
    static const QRegularExpression staged(QStringLiteral(
        "^(api-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.incoming|[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}-in\\.[A-Za-z0-9]{1,16})$"));
    QDir dir(Paths::scratch());
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (staged.match(entry.fileName()).hasMatch())
            QFile::remove(entry.absoluteFilePath());
}

QString extension(const QString& name)
{
    const QString last = name.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    QString kept;
    if (dot >= 0)
        for (QChar c : last.mid(dot + 1))
            if ((c.isLetterOrNumber() && c.unicode() < 128) && kept.size() < 16)
                kept.append(c);
    return kept.isEmpty() ? QStringLiteral("audio") : kept;
}

Outcome transcribe(const QByteArray& bytes, const QString& staged, const QString& converted,
                   const Settings& settings, const Transcribe& run)
{
    QDir().mkpath(Paths::scratch());
    const QString input = QDir(Paths::scratch()).filePath(staged);
    const QString output = QDir(Paths::scratch()).filePath(converted);
    Cleanup cleanup{{input, output}};

    if (!writePrivately(input, bytes))
        return {Outcome::Stage::staging, {}, QStringLiteral("could not stage audio")};

    const AudioConvert::Result wav = AudioConvert::toEngineWAV(input, output);
    if (wav.failure)
        return {Outcome::Stage::converting, {}, wav.failure->errorDescription()};
    QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const Transcriber::Result result = run(output, settings.vocabulary, ModelStore::resolved(settings.voice.model).url(), settings.spelling, false);
    if (result.failure)
        return {Outcome::Stage::transcribing, {}, result.failure->message};

    if (!result.text.isEmpty()) {
        History::Entry entry;
        entry.at = QDateTime::currentDateTimeUtc();
        entry.text = result.text;
        entry.source = History::Source::file;
        History::add(entry);
    }
    return {Outcome::Stage::done, result.text, {}};
}

} // namespace AudioUpload
