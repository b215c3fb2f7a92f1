#include "session/ShortcutBridge.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ShortcutBridge {

QString Failure::errorDescription() const
{
    switch (kind) {
    case Kind::engine:
    case Kind::noModel:
        return message;
    case Kind::notRunning:
        return QStringLiteral("Pellix is not running. Open it and try again.");
    case Kind::noAudio:
        return QStringLiteral("No audio was passed in.");
    case Kind::unavailable:
        break;
    }
    return QStringLiteral("Pellix’s automation actions are switched off right now.");
}

QString Failure::name() const
{
    switch (kind) {
    case Kind::engine:
        return QStringLiteral("Engine");
    case Kind::noModel:
        return QStringLiteral("NoModel");
    case Kind::notRunning:
        return QStringLiteral("NotRunning");
    case Kind::noAudio:
        return QStringLiteral("NoAudio");
    case Kind::unavailable:
        break;
    }
    return QStringLiteral("Unavailable");
}

Failure Failure::ofListen(const ListenError& error)
{
    if (error.kind == ListenError::Kind::noModel)
        return noModel(error.message);
    return engine(listenMessage(error));
}

QString listenMessage(const ListenError& error)
{
    switch (error.kind) {
    case ListenError::Kind::busy:
        return QStringLiteral("Pellix is already listening");
    case ListenError::Kind::timedOut:
        return QStringLiteral("Stopped after two minutes");
    case ListenError::Kind::nothingHeard:
        return QStringLiteral("Didn’t catch that");
    case ListenError::Kind::noModel:
    case ListenError::Kind::failed:
        break;
    }
    return error.message;
}

namespace {

// Opens a regular file for reading without waiting on anything: stat()
// first, so no device or pipe is ever opened, then a non-blocking open and
// fstat(), so a path swapped for a pipe in between cannot make it wait.
std::variant<int, Failure> openRegular(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const auto notRegular = [] {
        return Failure::engine(QStringLiteral("Only an audio file can be transcribed, not a pipe, device or socket."));
    };
    const auto unreadable = [](int error) {
        return Failure::engine(QStringLiteral("That file could not be read. ")
                               + QString::fromLocal8Bit(std::strerror(error)));
    };
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return unreadable(errno);
    if (!S_ISREG(info.st_mode))
        return notRegular();
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return unreadable(errno);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular();
    }
    return fd;
}

} // namespace

std::variant<QString, Failure> transcribe(const QString& path, const Settings& settings,
                                          const AudioUpload::Transcribe& run)
{
    if (QFileInfo(path).isRelative())
        return Failure::engine(QStringLiteral("Pass the audio file’s full path."));
    const std::variant<int, Failure> opened = openRegular(path);
    if (const Failure* failure = std::get_if<Failure>(&opened))
        return *failure;
    const int fd = std::get<int>(opened);
    const auto closeSource = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size == 0)
        return Failure::of(Failure::Kind::noAudio);
    if (info.st_size > AudioUpload::largest)
        return Failure::engine(QStringLiteral("That file is larger than 300 MB."));

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const std::unique_ptr<AudioUpload::Staged> staged =
        AudioUpload::Staged::create(id + QStringLiteral("-in.") + AudioUpload::extension(QFileInfo(path).fileName()));
    if (!staged)
        return Failure::engine(QStringLiteral("could not stage audio"));
    // Copied a piece at a time: a long recording never sits in memory whole.
    std::vector<char> piece(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure::engine(QStringLiteral("That file could not be read. ")
                                   + QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        if (staged->size() + n > AudioUpload::largest)
            return Failure::engine(QStringLiteral("That file is larger than 300 MB."));
        if (!staged->append(piece.data(), n))
            return Failure::engine(QStringLiteral("could not stage audio"));
    }
    if (staged->size() == 0)
        return Failure::of(Failure::Kind::noAudio);

    const AudioUpload::Outcome outcome = AudioUpload::transcribe(*staged, id + QStringLiteral(".wav"), settings, run);
    if (outcome.stage == AudioUpload::Outcome::Stage::noModel)
        return Failure::noModel(outcome.error);
    if (outcome.stage != AudioUpload::Outcome::Stage::done)
        return Failure::engine(outcome.error);
    return outcome.text;
}

} // namespace ShortcutBridge
