#include "platform/Files.h"

#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return ref;
}

} // namespace

bool makePrivateDir(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !QFileInfo(parent).isDir() && !makePrivateDir(parent))
        return false;
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return QFileInfo(path).isDir();
    return true;
}

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Every byte of data to fd, or false with errno set. A short write is
// followed up; one that makes no progress is a failure (a full disk answers
// ENOSPC on the next call).
bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qsizetype>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The folder's entry for a renamed file is only durable once the folder
// itself is synced.
bool syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

// ".<file>.pellix-tmp-": no person or other program names a file so. A
// file name too long for the marker is shortened, whole characters only,
// so the folder lists the temporary under a name that can be removed.
const QString kMarker = QStringLiteral(".pellix-tmp-");
constexpr int kRandomLetters = 6;

QString temporaryStem(QString file)
{
    const auto bytes = [](const QString& name) {
        return QFile::encodeName(QLatin1Char('.') + name + kMarker).size() + kRandomLetters;
    };
    while (!file.isEmpty() && bytes(file) > NAME_MAX)
        file.chop(file.size() >= 2 && file.back().isLowSurrogate() ? 2 : 1);
    return QLatin1Char('.') + file + kMarker;
}

// Writes bytes to a new temporary file beside path, synced to the disk;
// its name, or empty with *why set.
QByteArray writeTemporary(const QByteArray& target, const QByteArray& bytes, mode_t mode, QString* why)
{
    const QFileInfo info(QFile::decodeName(target));
    QByteArray name = QFile::encodeName(info.absolutePath() + QLatin1Char('/') + temporaryStem(info.fileName()))
                      + QByteArray(kRandomLetters, 'X');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *why = systemError(errno);
        return {};
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(name.constData());
        *why = systemError(code);
        return {};
    }
    return name;
}

// Read, not set and put back: another thread may make a file meanwhile.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
    return 022;
}

void logFailure(const QString& path, const QString& why)
{
    systemLog(QStringLiteral("Pellix: %1 could not be saved (%2); the file on disk is left as it was")
                  .arg(QFileInfo(path).fileName(), why));
}

} // namespace

bool writeAtomically(const QString& path, const QByteArray& bytes, bool privateFile, QString* error)
{
    // A caller that takes the reason reports it itself.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        else
            logFailure(path, why);
        return false;
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePrivateDir(folder))
        return fail(QStringLiteral("The folder of %1 could not be made.").arg(path));
    const QByteArray target = QFile::encodeName(path);
    // A shared file keeps the mode it has; a new one gets the usual one.
    mode_t mode = 0600;
    if (!privateFile) {
        struct stat st {};
        mode = ::stat(target.constData(), &st) == 0 ? st.st_mode & 07777 : 0666 & ~currentUmask();
    }
    QString why;
    const QByteArray temporary = writeTemporary(target, bytes, mode, &why);
    if (temporary.isEmpty())
        return fail(why);
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(systemError(code));
    }
    // The new file is in place; a folder that cannot be synced only makes
    // the rename less durable across a power cut.
    syncFolder(QFile::encodeName(folder));
    return true;
}

namespace {

// mkostemp's six letters and digits after the marker.
const QRegularExpression& temporaryName()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\.(.+)\.pellix-tmp-[A-Za-z0-9]{6}$)"));
    return pattern;
}

// Files the sweep may remove: this user's plain ones.
bool removable(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

qint64 changedAt(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// A network volume's clock may run a little ahead of ours.
constexpr qint64 kFutureSlackMs = 60 * 1000;

QStringList sweep(const QString& folder, const std::function<bool(const struct stat&)>& leftBehind)
{
    QStringList removed;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!temporaryName().match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        struct stat st {};
        if (removable(path, st) && leftBehind(st) && ::unlink(QFile::encodeName(path).constData()) == 0)
            removed << path;
    }
    return removed;
}

} // namespace

bool removeOwnFile(const QString& path)
{
    struct stat st {};
    return removable(path, st) && ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool isTemporaryOf(const QString& name, const QString& file)
{
    const QString stem = temporaryStem(file);
    if (name.size() != stem.size() + kRandomLetters || !name.startsWith(stem))
        return false;
    return std::all_of(name.cbegin() + stem.size(), name.cend(), [](QChar c) {
        return c.unicode() < 128 && std::isalnum(int(c.unicode()));
    });
}

std::optional<QString> temporaryOf(const QString& name)
{
    const QRegularExpressionMatch match = temporaryName().match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool wasTemporaryOf(const QString& name, const QString& file)
{
    static const QRegularExpression earlier(QStringLiteral(R"(^(.+)\.[A-Za-z0-9]{6}$)"));
    const QRegularExpressionMatch match = earlier.match(name);
    return match.hasMatch() && match.captured(1) == file;
}

QStringList sweepTemporaries(const QString& folder, const QDateTime& before)
{
    // Only what no writer of this run (or of a copy started since) can still
    // be writing: changed before the start, or dated ahead of the clock (the
    // clock was set back since).
    const qint64 cutoff = before.toMSecsSinceEpoch();
    const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + kFutureSlackMs;
    return sweep(folder, [&](const struct stat& st) {
        const qint64 at = changedAt(st);
        return at < cutoff || at > ahead;
    });
}

QStringList removeTemporaries(const QString& folder)
{
    return sweep(folder, [](const struct stat&) { return true; });
}

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

namespace {

// Copies kept within one minute: the first takes the plain name, a file
// with other bytes in the same minute the next numbered one.
constexpr int kAsideNames = 100;

QString asidePath(const QString& path, const QDateTime& now, int n)
{
    const QString name = path + QStringLiteral(".unreadable-") + QString::number(minutesSince1970(now));
    return n == 1 ? name : name + QLatin1Char('-') + QString::number(n);
}

bool sameBytes(const QString& a, const QString& b)
{
    const QFileInfo ia(a), ib(b);
    if (!ia.isFile() || !ib.isFile() || ia.size() != ib.size())
        return false;
    const auto ba = readAll(a);
    return ba && ba == readAll(b);
}

// A private copy of path at copy, written whole or not at all, and never
// over a file that is there.
bool copyAside(const QString& path, const QString& copy)
{
    const auto bytes = readAll(path);
    if (!bytes)
        return false;
    const QByteArray target = QFile::encodeName(copy);
    QString why;
    const QByteArray temporary = writeTemporary(target, *bytes, 0600, &why);
    if (temporary.isEmpty())
        return false;
    const bool linked = ::link(temporary.constData(), target.constData()) == 0;
    ::unlink(temporary.constData());
    if (!linked)
        return false;
    syncFolder(QFile::encodeName(QFileInfo(copy).absolutePath()));
    return true;
}

// The copy of this minute that holds the file's bytes, made now when there
// is none (made tells which); empty when it cannot be made.
QString asideCopy(const QString& path, const QDateTime& now, bool& made)
{
    made = false;
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString copy = asidePath(path, now, n);
        if (QFileInfo::exists(copy)) {
            if (sameBytes(path, copy))
                return copy;
            continue;
        }
        if (!copyAside(path, copy))
            return {};
        made = true;
        return copy;
    }
    return {};
}

// An empty file: there is nothing to keep, and an empty copy would only
// stand for a loss.
bool holdsNothing(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() == 0;
}

} // namespace

QString keepAside(const QString& path, const QDateTime& now)
{
    if (holdsNothing(path))
        return {};
    bool made = false;
    const QString copy = asideCopy(path, now, made);
    return made ? copy : QString();
}

bool keptAside(const QString& path, const QDateTime& now, bool mayMove, QString* made)
{
    if (made)
        made->clear();
    if (holdsNothing(path))
        return true;
    bool copied = false;
    const QString copy = asideCopy(path, now, copied);
    if (!copy.isEmpty()) {
        if (made && copied)
            *made = copy;
        return true;
    }
    if (!mayMove)
        return false;
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString aside = asidePath(path, now, n);
        if (QFileInfo::exists(aside))
            continue;
        if (!QFile::rename(path, aside))
            return false;
        if (made)
            *made = aside;
        return true;
    }
    return false;
}

QByteArray prettyJson(const QJsonValue& value)
{
    // QJsonObject keeps its keys sorted, so both forms come out sorted.
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
}

QByteArray compactJson(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

double toReferenceSeconds(const QDateTime& t)
{
    return referenceDate().msecsTo(t) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QString isoSeconds(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

std::optional<QDateTime> parseIso(const QString& text)
{
    // Date and time joined by "T" and a zone are required.
    static const QRegularExpression shape(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toUTC();
}

QDateTime representable(const QDateTime& t)
{
    static const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    const QDateTime utc = t.toUTC();
    return utc < first ? first : last < utc ? last : utc;
}

std::optional<QDateTime> parseIsoSeconds(const QString& text)
{
    const auto t = parseIso(text);
    if (!t)
        return std::nullopt;
    // Down to the second, as the written form shows it (before 1970 too).
    const qint64 ms = t->toMSecsSinceEpoch();
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return representable(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

qint64 minutesSince1970(const QDateTime& t)
{
    const qint64 secs = t.toSecsSinceEpoch();
    return secs >= 0 ? secs / 60 : -((-secs + 59) / 60);
}

std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    // toInteger keeps whole numbers beyond 2^53 exact and refuses fractions
    // and numbers out of range by giving back its fallback: a value that
    // answers two different fallbacks alike is the number itself.
    if (!value.isDouble())
        return std::nullopt;
    const qint64 n = value.toInteger(0);
    if (n != value.toInteger(1))
        return std::nullopt;
    return n;
}

// JsonReader

QJsonValue JsonReader::value(const QString& key, bool& present)
{
    auto it = object_.constFind(key);
    present = it != object_.constEnd() && !it->isNull() && !it->isUndefined();
    return present ? *it : QJsonValue();
}

void JsonReader::fail(const QString& why)
{
    if (error_.isEmpty())
        error_ = why;
}

bool JsonReader::require(const QString& key)
{
    const auto it = object_.constFind(key);
    if (it == object_.constEnd() || it->isNull() || it->isUndefined()) {
        fail(QStringLiteral("missing key \"%1\"").arg(key));
        return false;
    }
    return true;
}

bool JsonReader::boolean(const QString& key, bool fallback)
{
    bool present;
    QJsonValue v = value(key, present);
    if (!present)
        return fallback;
    if (!v.isBool()) {
        fail(QStringLiteral("\"%1\" is not a boolean").arg(key));
        return fallback;
    }
    return v.toBool();
}

double JsonReader::number(const QString& key, double fallback)
{
    bool present;
    QJsonValue v = value(key, present);
    if (!present)
        return fallback;
    if (!v.isDouble()) {
        fail(QStringLiteral("\"%1\" is not a number").arg(key));
        return fallback;
    }
    return v.toDouble();
}

qint64 JsonReader::integer(const QString& key, qint64 fallback)
{
    bool present;
    QJsonValue v = value(key, present);
    if (!present)
        return fallback;
    const auto n = wholeNumber(v);
    if (!n) {
        fail(QStringLiteral("\"%1\" is not a whole number").arg(key));
        return fallback;
    }
    return *n;
}

QString JsonReader::string(const QString& key, const QString& fallback)
{
    bool present;
    QJsonValue v = value(key, present);
    if (!present)
        return fallback;
    if (!v.isString()) {
        fail(QStringLiteral("\"%1\" is not a string").arg(key));
        return fallback;
    }
    return v.toString();
}

QStringList JsonReader::strings(const QString& key)
{
    QStringList out;
    for (const QJsonValue& v : array(key)) {
        if (!v.isString()) {
            fail(QStringLiteral("\"%1\" holds a value that is not a string").arg(key));
            return {};
        }
        out << v.toString();
    }
    return out;
}

QJsonObject JsonReader::object(const QString& key)
{
    bool present;
    QJsonValue v = value(key, present);
    if (!present)
        return {};
    if (!v.isObject()) {
        fail(QStringLiteral("\"%1\" is not an object").arg(key));
        return {};
    }
    return v.toObject();
}

QJsonArray JsonReader::array(const QString& key)
{
    bool present;
    QJsonValue v = value(key, present);
    if (!present)
        return {};
    if (!v.isArray()) {
        fail(QStringLiteral("\"%1\" is not a list").arg(key));
        return {};
    }
    return v.toArray();
}

std::optional<double> JsonReader::optionalNumber(const QString& key)
{
    bool present;
    QJsonValue v = value(key, present);
    if (!present)
        return std::nullopt;
    if (!v.isDouble()) {
        fail(QStringLiteral("\"%1\" is not a number").arg(key));
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<QString> JsonReader::optionalString(const QString& key)
{
    bool present;
    QJsonValue v = value(key, present);
    if (!present)
        return std::nullopt;
    if (!v.isString()) {
        fail(QStringLiteral("\"%1\" is not a string").arg(key));
        return std::nullopt;
    }
    return v.toString();
}

std::optional<QDateTime> JsonReader::optionalReferenceDate(const QString& key)
{
    auto n = optionalNumber(key);
    if (!n)
        return std::nullopt;
    return fromReferenceSeconds(*n);
}

} // namespace platform::files
