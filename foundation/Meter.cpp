#include "foundation/Meter.h"

#include "foundation/Paths.h"
#include "platform/Files.h"
#include "platform/Scheduler.h"
#include "platform/SecretStore.h"
#include "platform/SystemLog.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>
#include <optional>

namespace Meter {

std::function<void(qint64, qint64)> onCounted;

namespace {

constexpr int kMonthsKept = 1200;
constexpr int kDaysKept = 400;

std::optional<Totals> g_cached;
// Whether the secret-store copy has been merged into the cache. Until it has
// (the store was locked, absent or slow at the first load), saving must not
// overwrite it: it may hold totals the file lost.
bool g_mirrorMerged = false;
// A read of that copy is on its way, on a queue of its own: a secret service
// may take seconds to answer, and neither the caller (the main thread) nor
// the meter's lock waits for it.
bool g_mirrorAsked = false;
// When the store was last asked for that copy; a store that does not answer
// is asked again at most once a minute, not on every change.
double g_lastMirrorTry = -1e9;
constexpr double kMirrorRetryEvery = 60;
// A new run (tests) ignores answers to an earlier one.
quint64 g_run = 0;

QString meterFile()
{
    return Paths::support() + QStringLiteral("/meter.json");
}

QDateTime now()
{
    return platform::Scheduler::shared().now();
}

// The file's totals; a file that is there but cannot be read or decoded is
// kept beside itself (the next save replaces it) and logged.
std::optional<Totals> fromFile()
{
    const QString file = meterFile();
    if (!QFileInfo::exists(file))
        return std::nullopt;
    const auto bytes = platform::files::readAll(file);
    std::optional<Totals> totals = bytes ? decode(*bytes) : std::nullopt;
    if (!totals) {
        QString made;
        platform::files::keptAside(file, now(), true, &made);
        platform::systemLog(QStringLiteral("Pellix: meter.json unreadable, counting on from the keychain copy")
                            + (made.isEmpty() ? QString() : QStringLiteral("; it is kept beside it as ")
                                                                + QFileInfo(made).fileName()));
    }
    return totals;
}

// The secret-store copy: nullopt when the store could not be asked.
std::optional<Totals> fromKeychain()
{
    const auto read = platform::SecretStore::shared().read(QString::fromLatin1(kService), QString::fromLatin1(kAccount));
    switch (read.result) {
    case platform::SecretStore::Result::unavailable:
        return std::nullopt;
    case platform::SecretStore::Result::notFound:
        return Totals::empty();
    case platform::SecretStore::Result::found:
        break;
    }
    return decode(read.data).value_or(Totals::empty());
}

qint64 countWords(const QString& text)
{
    qint64 words = 0;
    bool inWord = false;
    for (QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

void save(const Totals& totals);

// Asks the store for its copy, off the lock; the answer is merged into the
// cache under the lock. The lock is held.
void askMirror()
{
    const double uptime = platform::Scheduler::shared().uptime();
    if (g_mirrorMerged || g_mirrorAsked || uptime - g_lastMirrorTry < kMirrorRetryEvery)
        return;
    g_lastMirrorTry = uptime;
    g_mirrorAsked = true;
    const quint64 run = g_run;
    platform::QueuePtr queue = platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.meter.mirror"));
    queue->async([queue, run] {
        const std::optional<Totals> mirror = fromKeychain();
        std::lock_guard guard(lock());
        if (run != g_run)
            return;
        g_mirrorAsked = false;
        if (!mirror || !g_cached)
            return;
        g_mirrorMerged = true;
        g_cached = merged(*g_cached, *mirror);
        if (!(*g_cached == Totals::empty()))
            save(*g_cached);
    });
}

// Writes the file, and the store's copy once it has been merged. The lock is held.
void save(const Totals& totals)
{
    askMirror();
    const QByteArray bytes = encode(totals);
    platform::files::writeAtomically(meterFile(), bytes);
    if (g_mirrorMerged)
        platform::SecretStore::shared().write(QString::fromLatin1(kService), QString::fromLatin1(kAccount), bytes);
}

// The file keeps whole seconds; so does the start, or a reload would move it.
void startIfFresh(Totals& totals)
{
    if (totals.since >= distantFuture())
        totals.since = QDateTime::fromSecsSinceEpoch(now().toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

qint64 sum(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

qint64 difference(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

QJsonObject bucketsJson(const QMap<QString, qint64>& buckets)
{
    QJsonObject o;
    for (auto it = buckets.begin(); it != buckets.end(); ++it)
        o.insert(it.key(), QJsonValue(it.value()));
    return o;
}

std::optional<QMap<QString, qint64>> bucketsFrom(platform::files::JsonReader& reader, const QString& key)
{
    QMap<QString, qint64> out;
    const QJsonObject o = reader.object(key);
    if (!reader.ok())
        return std::nullopt;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto n = platform::files::wholeNumber(it.value());
        if (!n)
            return std::nullopt;
        out.insert(it.key(), *n);
    }
    return out;
}

QDateTime distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

Totals Totals::empty()
{
    Totals t;
    t.since = distantFuture();
    return t;
}

std::mutex& lock()
{
    static std::mutex mutex;
    return mutex;
}

QString monthKey(const QDateTime& date)
{
    const QDate d = date.toLocalTime().date();
    return QString::asprintf("%04d-%02d", d.isValid() ? d.year() : 0, d.isValid() ? d.month() : 0);
}

QString dayKey(const QDateTime& date)
{
    const QDate d = date.toLocalTime().date();
    return QString::asprintf("%04d-%02d-%02d", d.isValid() ? d.year() : 0, d.isValid() ? d.month() : 0,
                             d.isValid() ? d.day() : 0);
}

Totals merged(const Totals& a, const Totals& b)
{
    Totals out = a;
    out.words = std::max(a.words, b.words);
    out.dictations = std::max(a.dictations, b.dictations);
    out.seconds = std::max(a.seconds, b.seconds);
    for (auto it = b.months.begin(); it != b.months.end(); ++it)
        out.months[it.key()] = std::max(a.months.value(it.key(), 0), it.value());
    for (auto it = b.days.begin(); it != b.days.end(); ++it)
        out.days[it.key()] = std::max(a.days.value(it.key(), 0), it.value());
    out.since = b.since < a.since ? b.since : a.since;
    return out;
}

QMap<QString, qint64> prune(const QMap<QString, qint64>& buckets, int keep)
{
    if (buckets.size() <= keep)
        return buckets;
    QMap<QString, qint64> out; // QMap iterates in ascending key order
    auto it = buckets.end();
    for (int i = 0; i < keep; ++i) {
        --it;
        out.insert(it.key(), it.value());
    }
    return out;
}

QByteArray encode(const Totals& totals)
{
    QJsonObject o;
    o.insert(QStringLiteral("words"), QJsonValue(totals.words));
    o.insert(QStringLiteral("dictations"), QJsonValue(totals.dictations));
    o.insert(QStringLiteral("seconds"), totals.seconds);
    o.insert(QStringLiteral("months"), bucketsJson(totals.months));
    o.insert(QStringLiteral("since"), platform::files::isoSeconds(totals.since));
    o.insert(QStringLiteral("days"), bucketsJson(totals.days));
    return platform::files::prettyJson(o);
}

std::optional<Totals> decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    platform::files::JsonReader reader(doc.object());
    Totals t = Totals::empty();
    t.words = reader.integer(QStringLiteral("words"), 0);
    t.dictations = reader.integer(QStringLiteral("dictations"), 0);
    t.seconds = reader.number(QStringLiteral("seconds"), 0);
    const auto months = bucketsFrom(reader, QStringLiteral("months"));
    const auto days = bucketsFrom(reader, QStringLiteral("days"));
    const auto since = reader.optionalString(QStringLiteral("since"));
    if (!reader.ok() || !months || !days)
        return std::nullopt;
    t.months = *months;
    t.days = *days;
    if (since) {
        const auto date = platform::files::parseIsoSeconds(*since);
        if (!date)
            return std::nullopt;
        t.since = *date;
    }
    return t;
}

Totals load()
{
    if (g_cached)
        return *g_cached;
    // The store's copy joins in when it answers; until then the file serves.
    const Totals file = fromFile().value_or(Totals::empty());
    g_cached = file;
    askMirror();
    if (!(file == Totals::empty()))
        save(file);
    return *g_cached;
}

void record(qint64 words, double seconds)
{
    if (words <= 0 && !(seconds > 0))
        return;
    const QDateTime at = now();
    const QString month = monthKey(at);
    const QString day = dayKey(at);
    qint64 before = 0;
    {
        std::lock_guard guard(lock());
        before = load().words;
    }
    {
        std::lock_guard guard(lock());
        Totals t = load();
        startIfFresh(t);
        const qint64 w = std::max<qint64>(words, 0);
        t.words = sum(t.words, w);
        t.seconds += seconds > 0 ? seconds : 0;
        t.months[month] = sum(t.months.value(month), w);
        t.days[day] = sum(t.days.value(day), w);
        t.months = prune(t.months, kMonthsKept);
        t.days = prune(t.days, kDaysKept);
        g_cached = t;
        save(t);
    }
    if (onCounted) {
        qint64 after = 0;
        {
            std::lock_guard guard(lock());
            after = load().words;
        }
        onCounted(before, after);
    }
}

void recordDictation()
{
    std::lock_guard guard(lock());
    Totals t = load();
    startIfFresh(t);
    t.dictations = sum(t.dictations, 1);
    t.months = prune(t.months, kMonthsKept);
    t.days = prune(t.days, kDaysKept);
    g_cached = t;
    save(t);
}

void backfillDays(const std::vector<HistoryEntry>& entries)
{
    if (entries.empty())
        return;
    QMap<QString, qint64> counts;
    for (const HistoryEntry& entry : entries)
        counts[dayKey(entry.at)] += countWords(entry.text);

    std::lock_guard guard(lock());
    Totals t = load();
    QMap<QString, qint64> days = t.days;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        days[it.key()] = std::max(days.value(it.key(), 0), it.value());
    days = prune(days, kDaysKept);
    if (days == t.days)
        return;
    t.days = days;
    g_cached = t;
    save(t);
}

void resetForTesting()
{
    std::lock_guard guard(lock());
    g_cached.reset();
    g_mirrorMerged = false;
    g_mirrorAsked = false;
    g_lastMirrorTry = -1e9;
    ++g_run;
}

} // namespace Meter
