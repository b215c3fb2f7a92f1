#include "session/AudioUpload.h"

#include "audio/AudioConvert.h"
#include "audio/ModelDownloads.h"
#include "audio/ModelStore.h"
#include "commands/History.h"
#include "foundation/Paths.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace AudioUpload {

std::unique_ptr<Staged> Staged::create(const QString& name)
{
    QDir().mkpath(Paths::scratch());
    const QString path = QDir(Paths::scratch()).filePath(name);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<Staged>(new Staged(path, fd));
}

Staged::~Staged()
{
    if (fd_ >= 0)
        ::close(fd_);
    QFile::remove(path_);
}

bool Staged::append(const char* bytes, qint64 size)
{
    while (size > 0 && !failed_ && fd_ >= 0) {
        const ssize_t n = ::write(fd_, bytes, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        bytes += n;
        size -= n;
        size_ += n;
    }
    return !failed_ && fd_ >= 0;
}

bool Staged::finish()
{
    if (fd_ >= 0 && ::close(fd_) != 0)
        failed_ = true;
    fd_ = -1;
    return !failed_;
}

void sweepStaged()
{
    // The uploads as staged and as converted for the engine, by the local
    // interface ("api-<id>") and the automation (the id alone); this user's only.
    static const QRegularExpression staged(QStringLiteral(
        "^(api-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.(incoming|wav)|[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}(-in\\.[A-Za-z0-9]{1,16}|\\.wav))$"));
    QDir dir(Paths::scratch());
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (staged.match(entry.fileName()).hasMatch())
            platform::files::removeOwnFile(entry.absoluteFilePath());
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

Outcome transcribe(Staged& staged, const QString& converted, const Settings& settings, const Transcribe& run)
{
    if (!ModelStore::anyOnDisk(settings.voice.model))
        return {Outcome::Stage::noModel, {}, ModelDownloads::noModelText()};
    if (!staged.finish())
        return {Outcome::Stage::staging, {}, QStringLiteral("could not stage audio")};
    const QString output = QDir(Paths::scratch()).filePath(converted);
    struct RemoveOutput {
        QString path;
        ~RemoveOutput() { QFile::remove(path); }
    } removeOutput{output};

    const AudioConvert::Result wav = AudioConvert::toEngineWAV(staged.path(), output);
    if (wav.failure)
        return {Outcome::Stage::converting, {}, wav.failure->errorDescription()};
    QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const Transcriber::Result result =
        run(output, settings.vocabulary, ModelStore::resolved(settings.voice.model).url(), settings.spelling, false);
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
