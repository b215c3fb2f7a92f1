#include "commands/History.h"

#include "foundation/Paths.h"
#include "platform/Files.h"
#include "platform/Scheduler.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <time.h>

namespace History {

namespace files = platform::files;

QString rawValue(Source s)
{
    switch (s) {
    case Source::take: return QStringLiteral("take");
    case Source::session: return QStringLiteral("session");
    case Source::listen: return QStringLiteral("listen");
    case Source::file: return QStringLiteral("file");
    }
    return {};
}

std::optional<Source> sourceFromRaw(const QString& raw)
{
    for (Source s : {Source::take, Source::session, Source::listen, Source::file})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

QString path()
{
    return Paths::support() + QStringLiteral("/history.json");
}

namespace {

using files::representable;

// ---- Decoding ----

// "2026-12-13T22:51:31Z", the form this program writes, read without the
// general parser (a full history holds 100000 of them).
std::optional<QDateTime> parseWritten(const QString& s)
{
    if (s.size() != 20 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':'
        || s[19] != u'Z')
        return std::nullopt;
    const auto number = [&](int from, int length, int& out) {
        out = 0;
        for (int i = from; i < from + length; ++i) {
            if (s[i] < u'0' || s[i] > u'9')
                return false;
            out = out * 10 + (s[i].unicode() - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, se;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi)
        || !number(17, 2, se))
        return std::nullopt;
    const QDate date(y, mo, d);
    const QTime time(h, mi, se);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<Entry> decodeEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue at = o.value(QLatin1String("at"));
    const QJsonValue text = o.value(QLatin1String("text"));
    if (!at.isString() || !text.isString())
        return std::nullopt;
    Entry e;
    const QString atText = at.toString();
    auto when = parseWritten(atText);
    if (!when)
        when = files::parseIso(atText);
    if (!when)
        return std::nullopt;
    e.at = representable(*when);
    e.text = text.toString();
    const auto optionalString = [&](const char* key, std::optional<QString>& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return false;
        out = v.toString();
        return true;
    };
    if (!optionalString("session", e.session) || !optionalString("app", e.app))
        return std::nullopt;
    const QJsonValue seconds = o.value(QLatin1String("seconds"));
    if (!seconds.isUndefined() && !seconds.isNull()) {
        if (!seconds.isDouble())
            return std::nullopt;
        e.seconds = seconds.toDouble();
    }
    std::optional<QString> source;
    if (!optionalString("source", source))
        return std::nullopt;
    if (source) {
        e.source = sourceFromRaw(*source);
        if (!e.source)
            return std::nullopt;
    }
    return e;
}

std::optional<QList<Entry>> decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    QList<Entry> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        auto e = decodeEntry(v);
        if (!e)
            return std::nullopt;
        out.append(std::move(*e));
    }
    return out;
}

// ---- Encoding ----
// Each entry is written the same way every time, so the file can be built
// by splicing a new entry in front of the bytes of the ones already written.

void appendString(QByteArray& out, const QString& s)
{
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out.append(buf);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

std::optional<QByteArray> encodeEntry(const Entry& e)
{
    if (!e.at.isValid() || (e.seconds && !std::isfinite(*e.seconds)))
        return std::nullopt;
    QByteArray out;
    out.reserve(64 + e.text.size() * 2);
    const auto member = [&](const char* key, bool first) {
        out.append(first ? "  {\n    \"" : ",\n    \"");
        out.append(key);
        out.append("\" : ");
    };
    member("at", true);
    const QDateTime utc = representable(e.at);
    const QDate d = utc.date();
    const QTime t = utc.time();
    char when[32];
    std::snprintf(when, sizeof when, "\"%04d-%02d-%02dT%02d:%02d:%02dZ\"", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    out.append(when);
    member("text", false);
    appendString(out, e.text);
    if (e.session) {
        member("session", false);
        appendString(out, *e.session);
    }
    if (e.app) {
        member("app", false);
        appendString(out, *e.app);
    }
    if (e.seconds) {
        member("seconds", false);
        out.append(QByteArray::number(*e.seconds, 'g', QLocale::FloatingPointShortest));
    }
    if (e.source) {
        member("source", false);
        appendString(out, rawValue(*e.source));
    }
    out.append("\n  }");
    return out;
}

// The bytes of a file as this program writes it, with where each entry lies.
struct Written {
    QByteArray bytes;
    QList<std::pair<qsizetype, qsizetype>> entries;  // (start, length) in bytes
};

const QByteArray kOpen = "[\n";
const QByteArray kBetween = ",\n";
const QByteArray kClose = "\n]\n";

// ---- What the last add wrote ----
// Kept only while the file on disk is the one it wrote; any other change
// to the file sends the next add through a full read.

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampOf(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

struct Layout {
    QString file;
    Stamp stamp;
    QList<std::pair<qsizetype, qsizetype>> entries;
};
std::optional<Layout> g_layout;  // guarded by lock()

// Where the entries lie in a file laid out as this program writes it;
// nullopt for any other layout (the file is then written afresh).
std::optional<QList<std::pair<qsizetype, qsizetype>>> layoutOf(const QByteArray& bytes, qsizetype count)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    if (count == 0)
        return bytes == "[]" || bytes == "[\n\n]\n" ? std::optional(out) : std::nullopt;
    if (!bytes.startsWith(kOpen) || !bytes.endsWith(kClose))
        return std::nullopt;
    out.reserve(count);
    static const QByteArray entryOpen = "  {\n";
    static const QByteArray entryClose = "\n  }";
    qsizetype pos = kOpen.size();
    for (;;) {
        // Strings hold no raw line breaks, so "\n  }" only ever closes an entry.
        if (QByteArrayView(bytes).sliced(pos, std::min(entryOpen.size(), bytes.size() - pos)) != entryOpen)
            return std::nullopt;
        const qsizetype close = bytes.indexOf(entryClose, pos);
        if (close < 0)
            return std::nullopt;
        const qsizetype end = close + entryClose.size();
        out.append({pos, end - pos});
        if (out.size() > count)
            return std::nullopt;
        if (end == bytes.size() - kClose.size())
            break;
        if (QByteArrayView(bytes).sliced(end, std::min(kBetween.size(), bytes.size() - end)) != kBetween)
            return std::nullopt;
        pos = end + kBetween.size();
    }
    if (out.size() != count)
        return std::nullopt;
    return out;
}

enum class State { missing, ok, empty, undecodable, unreadable };

struct Loaded {
    State state = State::missing;
    QList<Entry> entries;
    QByteArray bytes;
    std::optional<Stamp> stamp;  // of the bytes read, when the file held still
    qint64 stampedAt = 0;        // wall clock just before the stamp was taken
};

qint64 wallNs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

Loaded load(const QString& file)
{
    if (!QFileInfo::exists(file))
        return {State::missing, {}, {}, {}, 0};
    const qint64 at = wallNs();
    const auto before = stampOf(file);
    auto bytes = files::readAll(file);
    if (!bytes)
        return {State::unreadable, {}, {}, {}, 0};
    const auto after = stampOf(file);
    const auto stamp = before && after && *before == *after && after->size == bytes->size() ? after : std::nullopt;
    if (auto entries = decode(*bytes))
        return {State::ok, std::move(*entries), std::move(*bytes), stamp, at};
    if (bytes->isEmpty())
        return {State::empty, {}, {}, {}, 0};
    return {State::undecodable, {}, {}, {}, 0};
}

// ---- The entries last read ----
// Kept while the file is the one they were read from (or that an add wrote
// with them). File times have a coarse grain: a file whose times lie within
// this much of the moment it was stamped could change again without changing
// them, so its stamp is only trusted together with the hash of its bytes.
constexpr qint64 kGrainNs = 2000000000;

struct Cache {
    QString file;
    Stamp stamp;
    QList<Entry> entries;
    std::optional<quint64> hash;  // of the bytes, while the stamp is too fresh to tell
};
std::optional<Cache> g_cache;  // guarded by lock()
std::atomic<quint64> g_generation{1};  // written under lock(), read anywhere
std::atomic<quint64> g_clears{0};      // likewise
bool g_keeping = false;        // guarded by lock(); a full history is tens of MB

// A quick digest of the whole file: four multiply-xor lanes over 8-byte words,
// enough to tell a rewrite from the bytes kept (no adversary here).
quint64 hashOf(const QByteArray& bytes)
{
    constexpr quint64 prime = 0x100000001b3ULL;
    quint64 lanes[4] = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL, 0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL};
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            quint64 word;
            std::memcpy(&word, p + i + 8 * k, 8);
            lanes[k] = (lanes[k] ^ word) * prime;
        }
    quint64 h = lanes[0] ^ std::rotl(lanes[1], 17) ^ std::rotl(lanes[2], 31) ^ std::rotl(lanes[3], 47);
    for (; i < n; ++i)
        h = (h ^ quint64(static_cast<unsigned char>(p[i]))) * prime;
    return (h ^ quint64(n)) * prime;
}

bool tooFresh(const Stamp& stamp, qint64 stampedAt)
{
    return stampedAt - std::max(stamp.mtimeNs, stamp.ctimeNs) < kGrainNs;
}

// `bytes` are those read; none for a file this program just wrote, whose
// stamp is its own (a change by someone else in the same instant, to the same
// size, would go unseen: hashing every add's file costs more than it buys).
void keep(const QString& file, const Stamp& stamp, qint64 stampedAt, QList<Entry> entries, const QByteArray* bytes)
{
    if (!g_keeping)
        return;
    g_cache = Cache{file, stamp, std::move(entries), {}};
    if (bytes && tooFresh(stamp, stampedAt))
        g_cache->hash = hashOf(*bytes);
}

void forget()
{
    g_cache.reset();
    ++g_generation;
}

// The kept entries when they are still the file's.
std::optional<QList<Entry>> kept(const QString& file)
{
    if (!g_cache || g_cache->file != file)
        return std::nullopt;
    const qint64 at = wallNs();
    const auto stamp = stampOf(file);
    if (!stamp || *stamp != g_cache->stamp)
        return std::nullopt;
    if (!g_cache->hash)
        return g_cache->entries;
    const auto bytes = files::readAll(file);
    if (!bytes || stampOf(file) != stamp || hashOf(*bytes) != *g_cache->hash)
        return std::nullopt;
    if (!tooFresh(*stamp, at))
        g_cache->hash.reset();
    return g_cache->entries;
}

// The entries after an add that wrote `first` in front of `old`.
std::optional<QList<Entry>> withNew(const QByteArray& first, const QList<Entry>& old)
{
    const QJsonDocument doc = QJsonDocument::fromJson(first);
    auto e = doc.isObject() ? decodeEntry(doc.object()) : std::nullopt;
    if (!e)
        return std::nullopt;
    QList<Entry> out;
    out.reserve(std::min<qsizetype>(old.size() + 1, cap));
    out.append(std::move(*e));
    out.append(old.mid(0, cap - 1));
    return out;
}

// Remembers where the entries of a file just read lie, so the next add
// splices instead of writing every entry again.
void remember(const QString& file, const Loaded& loaded)
{
    if (loaded.state != State::ok || !loaded.stamp)
        return;
    if (auto positions = layoutOf(loaded.bytes, loaded.entries.size()))
        g_layout = Layout{file, *loaded.stamp, std::move(*positions)};
}

// Logged once per copy made, and whenever no copy could be made.
bool keptAside(const QString& file, bool mayMove)
{
    QString made;
    const bool kept = files::keptAside(file, platform::Scheduler::shared().now(), mayMove, &made);
    if (!made.isEmpty())
        platform::systemLog(QStringLiteral("Pellix: history.json unreadable; it is kept beside it as ")
                            + QFileInfo(made).fileName());
    else if (!kept)
        platform::systemLog(QStringLiteral("Pellix: history.json unreadable and could not be kept aside; it is left "
                                           "as it is"));
    return kept;
}

std::function<bool(const QString&, const QByteArray&)> g_writer;  // tests; guarded by lock()

// Writes the file; with the entries it now holds (when known) they are kept.
// Only a write known to be whole leaves a layout behind for the fast road.
bool write(const QString& file, const Written& w, std::optional<QList<Entry>> entries)
{
    forget();
    g_layout.reset();
    if (!(g_writer ? g_writer(file, w.bytes) : files::writeAtomically(file, w.bytes, true)))
        return false;
    const qint64 at = wallNs();
    if (const auto stamp = stampOf(file)) {
        g_layout = Layout{file, *stamp, w.entries};
        if (entries)
            keep(file, *stamp, at, std::move(*entries), nullptr);
    } else {
        g_layout.reset();
    }
    return true;
}

// Builds the file from the new entry and the bytes of the entries already
// written, keeping at most the cap.
Written splice(const QByteArray& first, const QByteArray& old, const QList<std::pair<qsizetype, qsizetype>>& entries)
{
    const qsizetype keep = std::min<qsizetype>(entries.size(), cap - 1);
    qsizetype size = kOpen.size() + first.size() + kClose.size();
    for (qsizetype i = 0; i < keep; ++i)
        size += kBetween.size() + entries[i].second;
    Written w;
    w.bytes.reserve(size);
    w.entries.reserve(keep + 1);
    w.bytes.append(kOpen);
    w.entries.append({w.bytes.size(), first.size()});
    w.bytes.append(first);
    if (keep > 0) {
        // Entries are written back to back, so the kept ones are one run.
        const qsizetype from = entries[0].first;
        const qsizetype to = entries[keep - 1].first + entries[keep - 1].second;
        Q_ASSERT(0 <= from && from <= to && to <= old.size());
        w.bytes.append(kBetween);
        const qsizetype shift = w.bytes.size() - from;
        w.bytes.append(old.constData() + from, to - from);
        for (qsizetype i = 0; i < keep; ++i)
            w.entries.append({entries[i].first + shift, entries[i].second});
    }
    w.bytes.append(kClose);
    return w;
}

// The length of a file laid out as this program writes it, with entries of
// these lengths back to back.
qsizetype writtenLength(const QList<std::pair<qsizetype, qsizetype>>& entries)
{
    if (entries.isEmpty())
        return -1;
    qsizetype length = kOpen.size() + kClose.size() + kBetween.size() * (entries.size() - 1);
    for (const auto& entry : entries)
        length += entry.second;
    return length;
}

// The fast road: the file is the one the last add wrote, whole. Its stamp
// alone is not enough: the bytes read must be exactly the ones laid out,
// or the splice would copy from beyond them.
bool addOntoWritten(const QString& file, const QByteArray& first, bool& saved)
{
    if (!g_layout || g_layout->file != file || stampOf(file) != g_layout->stamp)
        return false;
    const auto bytes = files::readAll(file);
    if (!bytes || bytes->size() != qsizetype(g_layout->stamp.size)
        || bytes->size() != writtenLength(g_layout->entries) || !bytes->startsWith(kOpen) || !bytes->endsWith(kClose)
        || g_layout->entries.first().first != kOpen.size())
        return false;
    // The kept entries go on when they are those of the bytes spliced.
    std::optional<QList<Entry>> entries;
    if (g_cache && g_cache->file == file && g_cache->stamp == g_layout->stamp
        && (!g_cache->hash || *g_cache->hash == hashOf(*bytes)))
        entries = withNew(first, g_cache->entries);
    const Written w = splice(first, *bytes, g_layout->entries);
    saved = write(file, w, std::move(entries));
    if (!saved)
        g_layout.reset();
    return true;
}

} // namespace

Snapshot snapshot()
{
    const QString file = path();
    if (auto entries = kept(file))
        return {std::move(*entries), g_generation};
    forget();
    Loaded loaded = load(file);
    if (loaded.state == State::undecodable)
        keptAside(file, false);
    remember(file, loaded);
    if (loaded.state == State::ok && loaded.stamp)
        keep(file, *loaded.stamp, loaded.stampedAt, loaded.entries, &loaded.bytes);
    return {std::move(loaded.entries), g_generation};
}

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where each object of a JSON array of objects lies, found without parsing
// the whole: nullopt for anything else (the full parser then decides).
std::optional<QList<std::pair<qsizetype, qsizetype>>> objectsOf(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    const auto skip = [&] {
        while (i < n && isSpace(bytes[i]))
            ++i;
    };
    skip();
    if (i == n || bytes[i] != '[')
        return std::nullopt;
    ++i;
    QList<std::pair<qsizetype, qsizetype>> out;
    skip();
    if (i < n && bytes[i] == ']') {
        ++i;
    } else {
        for (;;) {
            skip();
            if (i == n || bytes[i] != '{')
                return std::nullopt;
            const qsizetype start = i;
            int depth = 0;
            bool inString = false;
            for (; i < n; ++i) {
                const char c = bytes[i];
                if (inString) {
                    if (c == '\\')
                        ++i;
                    else if (c == '"')
                        inString = false;
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0)
                        break;
                }
            }
            if (i >= n)
                return std::nullopt;
            ++i;
            out.append({start, i - start});
            skip();
            if (i < n && bytes[i] == ',') {
                ++i;
                continue;
            }
            if (i < n && bytes[i] == ']') {
                ++i;
                break;
            }
            return std::nullopt;
        }
    }
    skip();
    if (i != n)
        return std::nullopt;
    return out;
}

std::optional<Entry> decodeObject(QByteArrayView bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return decodeEntry(doc.object());
}

} // namespace

void visit(const std::function<void(qsizetype)>& count, const std::function<void(const Entry&)>& each)
{
    const auto all = [&](const QList<Entry>& entries) {
        count(entries.size());
        for (const Entry& e : entries)
            each(e);
    };
    std::optional<QList<Entry>> entries;
    std::optional<QByteArray> bytes;
    {
        std::lock_guard guard(lock());
        const QString file = path();
        entries = kept(file);
        if (!entries && QFileInfo::exists(file))
            bytes = files::readAll(file);
    }
    if (entries)
        return all(*entries);
    if (bytes && !bytes->isEmpty()) {
        if (const auto objects = objectsOf(*bytes)) {
            // Each entry is decoded twice, once to know the whole file
            // decodes, and once to be given: never all of them at once.
            const auto decodes = [&](const std::pair<qsizetype, qsizetype>& at) {
                return decodeObject(QByteArrayView(*bytes).sliced(at.first, at.second)).has_value();
            };
            if (std::all_of(objects->cbegin(), objects->cend(), decodes)) {
                count(objects->size());
                for (const auto& at : *objects)
                    each(*decodeObject(QByteArrayView(*bytes).sliced(at.first, at.second)));
                return;
            }
        }
    }
    bytes.reset();
    // Missing, unreadable or not decodable: as read() has it (a file that
    // does not decode is kept aside).
    QList<Entry> read;
    {
        std::lock_guard guard(lock());
        read = snapshot().entries;
    }
    all(read);
}

quint64 generation()
{
    return g_generation;
}

namespace {

std::mutex g_listenerLock;
std::function<void()> g_listener;  // guarded by g_listenerLock

// Outside lock(): the listener may read the history.
void changed()
{
    std::function<void()> listener;
    {
        std::lock_guard guard(g_listenerLock);
        listener = g_listener;
    }
    if (listener)
        listener();
}

} // namespace

void setChangeListener(std::function<void()> listener)
{
    std::lock_guard guard(g_listenerLock);
    g_listener = std::move(listener);
}

void keepEntries(bool on)
{
    std::lock_guard guard(lock());
    g_keeping = on;
    if (!on)
        g_cache.reset();
}

QList<Entry> read()
{
    return snapshot().entries;
}

namespace {

bool addEntry(const Entry& entry, std::optional<quint64> clearsWhenSaid, bool& cleared)
{
    const auto first = encodeEntry(entry);
    std::lock_guard guard(lock());
    cleared = clearsWhenSaid && *clearsWhenSaid != g_clears;
    if (cleared)
        return false;
    if (!first) {
        platform::systemLog(QStringLiteral("Pellix: a dictation could not be written to history.json"));
        return false;
    }
    const QString file = path();
    bool saved = false;
    if (addOntoWritten(file, *first, saved))
        return saved;
    g_layout.reset();
    forget();

    Loaded loaded = load(file);
    if (loaded.state == State::undecodable || loaded.state == State::unreadable) {
        // Never replace a history that is not safe beside it.
        if (!keptAside(file, loaded.state == State::unreadable))
            return false;
    }
    if (loaded.state == State::ok) {
        if (auto positions = layoutOf(loaded.bytes, loaded.entries.size()))
            return write(file, splice(*first, loaded.bytes, *positions), withNew(*first, loaded.entries));
    }
    QByteArray old = kOpen;
    QList<std::pair<qsizetype, qsizetype>> positions;
    for (const Entry& e : loaded.entries) {
        const auto bytes = encodeEntry(e);
        if (!bytes)
            return false;
        if (!positions.isEmpty())
            old.append(kBetween);
        positions.append({old.size(), bytes->size()});
        old.append(*bytes);
    }
    return write(file, splice(*first, old, positions), std::nullopt);
}

} // namespace

bool add(const Entry& entry, std::optional<quint64> clearsWhenSaid, bool* cleared)
{
    bool late = false;
    const bool saved = addEntry(entry, clearsWhenSaid, cleared ? *cleared : late);
    if (saved)
        changed();
    return saved;
}

quint64 clears() { return g_clears; }

void setWriterForTesting(std::function<bool(const QString&, const QByteArray&)> writer)
{
    std::lock_guard guard(lock());
    g_writer = std::move(writer);
}

namespace {

bool clearFile()
{
    std::lock_guard guard(lock());
    ++g_clears;
    g_layout.reset();
    forget();
    // The file, every copy kept aside beside it and what a write cut short
    // left of either, in the shape of this version or an earlier one: each
    // holds dictated text.
    const QString file = path();
    const QFileInfo info(file);
    const QString aside = info.fileName() + QStringLiteral(".unreadable-");
    const auto ours = [&](const QString& name) {
        return name == info.fileName() || name.startsWith(aside)
               || files::wasTemporaryOf(name, info.fileName());
    };
    QStringList doomed{file};
    for (const QString& name : info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const std::optional<QString> written = files::temporaryOf(name);
        if (written ? ours(*written) : name != info.fileName() && ours(name))
            doomed.push_back(info.dir().filePath(name));
    }
    bool gone = true;
    for (const QString& victim : doomed) {
        if (!QFileInfo::exists(victim) || QFile::remove(victim))
            continue;
        // It cannot be removed: at least nothing readable stays in it.
        QFile stuck(victim);
        if (!stuck.open(QIODevice::WriteOnly | QIODevice::Truncate))
            gone = false;
    }
    return gone;
}

} // namespace

bool clear()
{
    const bool gone = clearFile();
    changed();
    return gone;
}

QStringList Group::apps() const
{
    QStringList out;
    for (const Entry& e : entries)
        if (e.app && !out.contains(*e.app))
            out.append(*e.app);
    return out;
}

double Group::seconds() const
{
    double total = 0;
    for (const Entry& e : entries)
        total += e.seconds.value_or(0);
    return total;
}

QString Group::text() const
{
    QString out;
    std::optional<QDateTime> previous;
    for (const Entry& e : entries) {
        const QString t = e.text.trimmed();
        if (t.isEmpty())
            continue;
        if (previous)
            out += previous->msecsTo(e.at) > 30000 ? QLatin1Char('\n') : QLatin1Char(' ');
        out += t;
        previous = e.at;
    }
    return out;
}

QList<Group> groups(const QList<Entry>& entries)
{
    QList<Group> out;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const Entry& e = *it;
        bool joins = false;
        if (!out.isEmpty()) {
            const Entry& last = out.last().entries.last();
            if (e.session)
                joins = last.session == e.session;
            else
                joins = !last.session && last.at.msecsTo(e.at) <= 300000
                        && (!e.app || !last.app || *e.app == *last.app);
        }
        if (joins)
            out.last().entries.append(e);
        else
            out.append(Group{{e}});
    }
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace History
