#include "audio/SessionLog.h"

#include "foundation/Paths.h"
#include "platform/Files.h"

#include <QDir>

#include <charconv>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString SessionLog::path()
{
    return Paths::support() + QStringLiteral("/session.log");
}

void SessionLog::open()
{
    std::lock_guard lock(mutex_);
    file_.close();
    platform::files::makePrivateDir(Paths::support());
    file_.setFileName(path());
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file_.setFileName(QString());
}

void SessionLog::close()
{
    std::lock_guard lock(mutex_);
    file_.close();
}

bool SessionLog::isOpen() const
{
    std::lock_guard lock(mutex_);
    return file_.isOpen();
}

void SessionLog::line(const QString& text)
{
    std::lock_guard lock(mutex_);
    if (!file_.isOpen())
        return;
    file_.write((text + QLatin1Char('\n')).toUtf8());
    file_.flush();
}

QString SessionLog::shortestDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

void SessionLog::started(bool continuous, double pause)
{
    line(QStringLiteral("start continuous=%1 pause=%2").arg(yesNo(continuous), shortestDecimal(pause)));
}

void SessionLog::engineFailed(const QString& description)
{
    line(QStringLiteral("engine failed to start: ") + description);
}

void SessionLog::level(const SegmentCutter::LevelLine& l)
{
    line(QString::asprintf("rms=%.5f floor=%.5f pause=%.5f voice=%.5f speech=%.2fs silence=%.2fs", double(l.rms),
                           double(l.floor), double(l.pauseThreshold), double(l.voiceThreshold), l.speechSeconds,
                           l.silenceBefore));
}

void SessionLog::cut(double silence)
{
    line(QString::asprintf(">>> CUT after %.2fs of silence", silence));
}

void SessionLog::rotated(double speechSeconds, bool keep)
{
    line(QString::asprintf("rotate speechSeconds=%.2f keep=", speechSeconds) + yesNo(keep));
}

void SessionLog::segmentDiscarded()
{
    line(QStringLiteral("segment discarded: nothing above the noise floor"));
}

void SessionLog::interrupted(double speechSeconds, bool keep)
{
    line(QString::asprintf("interrupted speechSeconds=%.2f keep=", speechSeconds) + yesNo(keep));
}

void SessionLog::keptInMemory(const QString& why)
{
    line(QStringLiteral("kept in memory: ") + why);
}

void SessionLog::memoryFull(double heldSeconds)
{
    line(QString::asprintf("memory full: %.2fs held, nothing more is kept", heldSeconds));
}

void SessionLog::stopped(double speechSeconds)
{
    line(QString::asprintf("stop speechSeconds=%.2f", speechSeconds));
}

void SessionLog::takeDiscarded()
{
    line(QStringLiteral("discarded: nothing above the noise floor"));
}
