// Files: what every store with a file needs.
//
// - writeAtomically: the new content replaces the old file in one step (a
//   temporary file in the same folder renamed over it), created 0600 since
//   our files hold dictated text, tokens and counts.
// - keepAside: a file that could not be read is copied beside itself as
//   "<name>.unreadable-<minutes since 1970>" before its reader falls back.
// - JSON: pretty-printed output with sorted keys, and a tolerant typed reader
//   (JsonReader) where a missing key gives its default and a value of the
//   wrong type fails the whole decode.
// - Dates in the three encodings the files use: seconds since 2001-01-01 as
//   a number, ISO-8601 UTC with whole seconds, and whole minutes since 1970.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::files {

// Creates the parent folders (0700 for new ones) and replaces the file whole:
// every byte written and synced to the disk before the rename, the folder
// synced after it. Returns false on any failure (a full disk included; its
// reason in *error when given, else a system-log line); the old file is
// then untouched.
bool writeAtomically(const QString& path, const QByteArray& bytes, bool privateFile = true,
                     QString* error = nullptr);

// The temporaries of writeAtomically are named ".<file>.pellix-tmp-XXXXXX"
// (six letters or digits; a very long file name is shortened to fit), a
// name nothing but this program makes, so a sweep can never take a file of
// the user's.
//
// Whether a file named `name` is a temporary of writeAtomically for the file
// named `file` in the same folder.
bool isTemporaryOf(const QString& name, const QString& file);
// The file a temporary named `name` was written for (perhaps shortened), or
// nothing when it is not one.
std::optional<QString> temporaryOf(const QString& name);
// Whether `name` has the shape the temporaries of earlier versions had,
// "<file>.XXXXXX". A user's own "<file>.backup" has it too: only ever for a
// file whose every copy is being deleted anyway.
bool wasTemporaryOf(const QString& name, const QString& file);
// Removes what writers killed mid-write left in folder: this user's plain
// temporaries last changed before `before` (a write still going on, in this
// run or another copy's, is newer) or dated more than a minute ahead of the
// clock (it was set back since). Returns the paths removed.
QStringList sweepTemporaries(const QString& folder, const QDateTime& before);
// Removes every temporary in folder, whatever its age: for a folder no write
// of this process is under way in. Returns the paths removed.
QStringList removeTemporaries(const QString& folder);
// Removes path only when it is a plain file of this user: never a link, a
// folder, a pipe or another user's file. True when it was removed.
bool removeOwnFile(const QString& path);

// Reads a whole file; nullopt when it is missing or cannot be read.
std::optional<QByteArray> readAll(const QString& path);

// Creates a folder and its parents, 0700 for the ones it makes. True when it exists afterwards.
bool makePrivateDir(const QString& path);

// Copies path to "<path>.unreadable-<minutes>" unless a copy of this minute
// holds its bytes already; a file with other bytes in the same minute goes
// to "<path>.unreadable-<minutes>-2", "-3"... so no copy is ever replaced.
// Returns the new copy's path (empty when nothing was copied). Never throws.
// An empty file is never copied: there is nothing to keep, and keptAside
// answers true for it.
QString keepAside(const QString& path, const QDateTime& now);
// True when a copy of this minute holding path's bytes stands beside it
// afterwards. With mayMove, a file that cannot even be copied (no read
// permission) is moved to a free such name instead, so a later write cannot
// replace the only copy. *made gets the path of a copy made by this call
// (empty when one was there already or none could be made).
bool keptAside(const QString& path, const QDateTime& now, bool mayMove, QString* made = nullptr);

// Pretty-printed JSON (one member per line) with the keys of every object sorted.
QByteArray prettyJson(const QJsonValue& value);
// Compact JSON with sorted keys.
QByteArray compactJson(const QJsonValue& value);

// Seconds since 2001-01-01T00:00:00Z, fractional.
double toReferenceSeconds(const QDateTime& t);
QDateTime fromReferenceSeconds(double seconds);
// "2026-03-01T09:15:02Z": UTC, whole seconds.
QString isoSeconds(const QDateTime& t);
// Reads ISO-8601 with a zone ("Z" or an offset), with or without fractional
// seconds; nullopt otherwise.
std::optional<QDateTime> parseIso(const QString& text);
// The dates the files can hold: four-digit years, in UTC. A date beyond them
// (an offset can carry year 1 or 9999 over the edge) is held at the edge,
// so that what is read can be written and read back.
QDateTime representable(const QDateTime& t);
// parseIso for a date written by isoSeconds: the fraction is dropped, as the
// writer drops it, and the date is held within what isoSeconds can write,
// so what is read is written back the same.
std::optional<QDateTime> parseIsoSeconds(const QString& text);
// Whole minutes since 1970-01-01T00:00:00Z.
qint64 minutesSince1970(const QDateTime& t);

// A JSON number that is a whole signed 64-bit integer, exactly; nullopt for
// anything else (fractions, numbers out of range, other types). Counts are
// written as JSON integers (QJsonValue(qint64)), so every value reads back
// unchanged, the edges included.
std::optional<qint64> wholeNumber(const QJsonValue& value);

// Tolerant typed reading of one JSON object. A missing key (or null, for the
// optional readers) gives the default; a value of the wrong type marks the
// reader failed, and the caller throws the whole decode away.
class JsonReader {
public:
    explicit JsonReader(QJsonObject object) : object_(std::move(object)) {}

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    bool has(const QString& key) const { return object_.contains(key); }
    const QJsonObject& object() const { return object_; }

    bool boolean(const QString& key, bool fallback);
    double number(const QString& key, double fallback);
    qint64 integer(const QString& key, qint64 fallback);
    QString string(const QString& key, const QString& fallback = {});
    QStringList strings(const QString& key);
    QJsonObject object(const QString& key);
    QJsonArray array(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    std::optional<QString> optionalString(const QString& key);
    // Seconds-since-2001 date, absent or null gives nullopt.
    std::optional<QDateTime> optionalReferenceDate(const QString& key);

    // The key must be present and not null (a record whose keys are all required).
    bool require(const QString& key);
    void fail(const QString& why);

private:
    QJsonValue value(const QString& key, bool& present);
    QJsonObject object_;
    QString error_;
};

} // namespace platform::files
