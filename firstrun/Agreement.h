// Agreement: the terms of use and privacy policy, and the user's agreement.
//
// The two documents ship as "legal/terms.json" and "legal/privacy.json" in
// the resources (share/pellix). Each is loaded once per process with the
// SHA-256 of its exact bytes. Whether the user must agree is decided by the
// terms' "version" against the version stored in the settings; every
// agreement is added to "agreement.json" in the support folder, the previous
// one moving to the end of its history.
//
// Main thread only: the cache carries no lock.
#pragma once

#include "foundation/Settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QTextDocument;
class QObject;

namespace Agreement {

enum class Kind { terms, privacy };
// "terms" or "privacy": the file name without ".json" and the word of the log line.
QString rawName(Kind kind);

struct Run {
    QString s;
    bool b = false;
    bool i = false;
    std::optional<QString> a;
};

struct Block {
    QString t;
    std::optional<QList<Run>> runs;
    std::optional<QList<QList<Run>>> cells;
    std::optional<int> level;
};

struct Doc {
    QString kind;
    QString title;
    QString version;
    QString updated;
    QList<Block> blocks;
};

struct Loaded {
    Doc doc;
    QString sha256;  // 64 lower-case hex digits of the file's bytes
};

struct Acceptance {
    QString termsVersion;
    QString termsSha256;
    QDateTime acceptedAt;
    bool ageConfirmed = true;
    QString appVersion;
    QString appBuild;
    QString method;  // "setup" or "re-ask"
    bool operator==(const Acceptance&) const = default;
};

struct Record {
    Acceptance current;
    QList<Acceptance> history;  // oldest first
};

// What recording gave: the acceptance, and whether "agreement.json" now holds it.
struct Recorded {
    Acceptance acceptance;
    bool saved = false;
    QString error;  // why it was not saved, for people
};

// The "legal" folder of the resources; nullopt when the resources folder is missing.
std::optional<QString> folder();

// A document of the given kind, read once and then kept for the process;
// nullopt (and a line in the system log, on every failed call) when it is
// missing, undecodable, or has an empty version or no blocks.
std::optional<Loaded> load(Kind kind);

// Whether the user must agree to the current terms before dictating. Terms
// that cannot be loaded never ask.
bool needsAsking(const Settings& settings);

// Adds an agreement made now by method to "agreement.json". A record that
// exists but cannot be read is kept aside first; when it cannot be kept
// aside, or the new record cannot be written, nothing is replaced and
// `saved` is false.
Recorded record(const QString& method, const QDateTime& now);

// The styled text of a document (headings, lists, table rows, links).
QTextDocument* rendered(const Doc& doc, QObject* parent = nullptr);

// File formats, for the record's own tests and tools.
std::optional<Doc> decodeDoc(const QByteArray& bytes);
std::optional<Record> decodeRecord(const QByteArray& bytes);
QByteArray encodeRecord(const Record& record);
QString recordPath();

// Tests: points the documents elsewhere (empty restores the resources'
// folder) and empties the cache.
void setFolderForTesting(const QString& folder);
void clearCacheForTesting();

} // namespace Agreement
