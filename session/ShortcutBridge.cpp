#include "session/ShortcutBridge.h"

#include <QUuid>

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

std::variant<QString, Failure> transcribe(const QByteArray& bytes, const QString& name, const Settings& settings,
                                          const AudioUpload::Transcribe& run)
{
    if (bytes.isEmpty())
        return Failure::of(Failure::Kind::noAudio);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const AudioUpload::Outcome outcome =
        AudioUpload::transcribe(bytes, id + QStringLiteral("-in.") + AudioUpload::extension(name),
                                id + QStringLiteral(".wav"), settings, run);
    if (outcome.stage == AudioUpload::Outcome::Stage::noModel)
        return Failure::noModel(outcome.error);
    if (outcome.stage != AudioUpload::Outcome::Stage::done)
        return Failure::engine(outcome.error);
    return outcome.text;
}

} // namespace ShortcutBridge
