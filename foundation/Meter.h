// Meter: the user's lifetime dictation figures (words, dictations, seconds
// of speech, words per month and per day) shown by the statistics, charts,
// badges and settings.
//
// The totals live in "meter.json" and in one secret-store item holding the
// very same bytes. The first load of a run reads the file and asks the
// store for its copy on a background queue; when the store answers, the two
// are merged (the larger of every figure), so losing either copy loses
// nothing, and every later change rewrites both. Until then the item is not
// written. One lock guards the cache, the file and the item over every
// read-change-write; readers do lock(), load(), unlock. Nothing waits on the
// secret store under that lock.
#pragma once

#include "platform/Files.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Meter {

struct Totals {
    qint64 words = 0;
    qint64 dictations = 0;
    double seconds = 0;
    QMap<QString, qint64> months; // "2026-03" -> words
    QDateTime since;              // distant future while nothing was counted
    QMap<QString, qint64> days;   // "2026-03-01" -> words

    static Totals empty();
    bool operator==(const Totals&) const = default;
};

// The first instant of the year 4001, UTC.
QDateTime distantFuture();

// The meter's one lock (not recursive).
std::mutex& lock();
// The current totals; the caller holds lock().
Totals load();

// Adds the words and seconds of one transcribed recording, then calls onCounted.
void record(qint64 words, double seconds);
// Counts one dictation.
void recordDictation();

struct HistoryEntry {
    QDateTime at;
    QString text;
};
// Raises the day buckets to what the history shows; never lowers one.
void backfillDays(const std::vector<HistoryEntry>& entries);

// Bucket keys of a date in the local time zone: "2026-03" and "2026-03-01".
QString monthKey(const QDateTime& date);
QString dayKey(const QDateTime& date);

Totals merged(const Totals& a, const Totals& b);
// Keeps the `keep` newest keys (keys sort in time order).
QMap<QString, qint64> prune(const QMap<QString, qint64>& buckets, int keep);

// The file's bytes: pretty-printed, sorted keys, ISO dates in UTC.
QByteArray encode(const Totals& totals);
// nullopt when a present key has the wrong type or the bytes are not an object.
std::optional<Totals> decode(const QByteArray& bytes);

// Count maps in the files of the meter and the usage counters: a JSON object
// of whole numbers, written exactly; any other value (a fraction, a number
// beyond 64 bits, another type) fails the reader's decode.
QJsonObject bucketsJson(const QMap<QString, qint64>& buckets);
std::optional<QMap<QString, qint64>> bucketsFrom(platform::files::JsonReader& reader, const QString& key);

// a + b and a - b held at the ends of the 64-bit range instead of
// overflowing: counts read from a file may sit at an edge already.
qint64 sum(qint64 a, qint64 b);
qint64 difference(qint64 a, qint64 b);

// Called with (words before, words after) after words were recorded, with no
// lock held. Set once at start-up.
extern std::function<void(qint64, qint64)> onCounted;

// The secret-store item that mirrors the file.
inline constexpr const char* kService = "com.dravel.pellix.meter";
inline constexpr const char* kAccount = "totals";

// Forgets the cached totals (tests).
void resetForTesting();

} // namespace Meter
