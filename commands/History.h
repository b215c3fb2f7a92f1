// History: every transcription the program produces, kept in "history.json"
// in the support folder: a JSON array, newest first, at most 100000 entries,
// dates as ISO 8601 UTC text without fractions (years 1 to 9999; a date
// beyond them is held at the edge), written whole, atomically and readable
// only by the user.
//
// One lock guards the file. add() and clear() take it themselves; a caller
// that reads holds it around read(). The lock is not recursive.
//
// While keepEntries(true) holds (a window showing the history), the entries
// last read are kept in memory while the file stays as they were read: an add or a clear of this program updates them, and a file changed
// from outside (another inode, size, modification or change time) is read
// again. A file read within a moment of its last change is also checked
// against a hash of its bytes until its times are old enough to tell.
//
// A history that cannot be read or decoded is kept aside (copied beside
// itself as "history.json.unreadable-<minutes>", or a numbered name when
// another file took that one) before an add replaces it; when it cannot be
// kept aside, the add writes nothing.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace History {

// Which way the text came in.
enum class Source { take, session, listen, file };
QString rawValue(Source s);
std::optional<Source> sourceFromRaw(const QString& raw);

struct Entry {
    QDateTime at;                    // when the text arrived
    QString text;                    // as the transcriber gave it
    std::optional<QString> session;  // the hands-free session's identifier
    std::optional<QString> app;      // the app the words were meant for
    std::optional<double> seconds;   // length of the speech
    std::optional<Source> source;

    bool operator==(const Entry&) const = default;
};

// Consecutive dictations that belong together, oldest first.
struct Group {
    QList<Entry> entries;

    QStringList apps() const;  // present app names, first appearance first
    double seconds() const;    // missing lengths count 0
    // Texts trimmed and joined by a space, or a line break after a pause of
    // more than 30 seconds; empty texts left out.
    QString text() const;

    bool operator==(const Group&) const = default;
};

constexpr int cap = 100000;

std::mutex& lock();

// The file's entries, newest first; empty when missing, unreadable or
// undecodable (an undecodable file is kept aside). The caller holds lock().
QList<Entry> read();

// read() with a number that changes whenever the entries may have: views
// that work from the entries keep that work while it stays the same. The
// caller holds lock().
struct Snapshot {
    QList<Entry> entries;
    quint64 generation = 0;
};
Snapshot snapshot();

// The entries of read() one after another, newest first, without holding
// them all: `count` gets their number first, then `each` every entry.
// Takes lock() itself, only while it reads the file.
void visit(const std::function<void(qsizetype)>& count, const std::function<void(const Entry&)>& each);

// The snapshot generation as last seen, without the lock: an add or clear
// of this program moves it at once, a change from outside at the next
// snapshot. Any thread.
quint64 generation();

// Called (on the thread of the change, without the lock) after each add
// that was saved and each clear; empty removes it.
void setChangeListener(std::function<void()> listener);

// Keeps the entries read in memory from now on, or drops them (the default:
// a full history is tens of MB). Takes the lock.
void keepEntries(bool on);

// Adds the entry at the front, drops the oldest beyond the cap and saves.
// Takes the lock. False when the entry could not be kept (a full disk, a
// history that could not be set aside first); the file is then as it was.
// Words said when clears() was clearsWhenSaid are not kept once a clear
// came since: false, with *cleared true.
bool add(const Entry& entry, std::optional<quint64> clearsWhenSaid = std::nullopt, bool* cleared = nullptr);

// How many clears this program made. Any thread.
quint64 clears();

// Deletes the file, the copies kept aside beside it and the temporaries of
// writes cut short of either (also in the shape earlier versions gave them,
// "history.json.XXXXXX"); one that cannot be deleted is emptied. False when
// something readable is left. Takes the lock.
bool clear();

// Entries (newest first, as read) in groups, newest group first.
QList<Group> groups(const QList<Entry>& entries);

// "history.json" in the support folder.
QString path();

// Tests: writes the file through this instead (a writer that claims more
// than it wrote, as a careless one on a full disk does); empty restores the
// real one. Takes the lock.
void setWriterForTesting(std::function<bool(const QString&, const QByteArray&)> writer);

} // namespace History
