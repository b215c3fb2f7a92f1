#include "firstrun/Agreement.h"

#include "foundation/Paths.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace Agreement {

namespace {

std::map<Kind, Loaded>& cache()
{
    static std::map<Kind, Loaded> loaded;
    return loaded;
}

std::optional<QString>& folderOverride()
{
    static std::optional<QString> folder;
    return folder;
}

// Strict decoding: a required key that is missing or of another type, or an
// optional one of another type, fails the whole value. Null counts as absent.
struct Strict {
    bool ok = true;

    QString string(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    std::optional<QString> optionalString(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    bool boolean(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool())
            ok = false;
        return v.toBool();
    }
    bool optionalBool(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return false;
        if (!v.isBool())
            ok = false;
        return v.toBool();
    }
    std::optional<int> optionalInt(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        const double d = v.toDouble();
        if (!v.isDouble() || d != double(qint64(d)) || d < INT_MIN || d > INT_MAX) {
            ok = false;
            return std::nullopt;
        }
        return int(d);
    }
    QJsonArray array(const QJsonValue& v)
    {
        if (!v.isArray())
            ok = false;
        return v.toArray();
    }
    QJsonObject object(const QJsonValue& v)
    {
        if (!v.isObject())
            ok = false;
        return v.toObject();
    }

    QList<Run> runs(const QJsonValue& value)
    {
        QList<Run> out;
        for (const QJsonValue& item : array(value)) {
            const QJsonObject o = object(item);
            out.append(Run{string(o, "s"), optionalBool(o, "b"), optionalBool(o, "i"), optionalString(o, "a")});
        }
        return out;
    }

    Block block(const QJsonValue& value)
    {
        const QJsonObject o = object(value);
        Block b;
        b.t = string(o, "t");
        const QJsonValue runsValue = o.value(QLatin1String("runs"));
        if (!runsValue.isUndefined() && !runsValue.isNull())
            b.runs = runs(runsValue);
        const QJsonValue cellsValue = o.value(QLatin1String("cells"));
        if (!cellsValue.isUndefined() && !cellsValue.isNull()) {
            QList<QList<Run>> cells;
            for (const QJsonValue& cell : array(cellsValue))
                cells.append(runs(cell));
            b.cells = cells;
        }
        b.level = optionalInt(o, "level");
        return b;
    }

    Acceptance acceptance(const QJsonValue& value)
    {
        const QJsonObject o = object(value);
        Acceptance a;
        a.termsVersion = string(o, "termsVersion");
        a.termsSha256 = string(o, "termsSha256");
        const auto at = platform::files::parseIsoSeconds(string(o, "acceptedAt"));
        if (!at)
            ok = false;
        a.acceptedAt = at.value_or(QDateTime());
        a.ageConfirmed = boolean(o, "ageConfirmed");
        a.appVersion = string(o, "appVersion");
        a.appBuild = string(o, "appBuild");
        a.method = string(o, "method");
        return a;
    }
};

std::optional<QJsonObject> topObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    return json.object();
}

QJsonObject acceptanceJson(const Acceptance& a)
{
    QJsonObject o;
    o.insert(QStringLiteral("acceptedAt"), platform::files::isoSeconds(a.acceptedAt));
    o.insert(QStringLiteral("ageConfirmed"), a.ageConfirmed);
    o.insert(QStringLiteral("appBuild"), a.appBuild);
    o.insert(QStringLiteral("appVersion"), a.appVersion);
    o.insert(QStringLiteral("method"), a.method);
    o.insert(QStringLiteral("termsSha256"), a.termsSha256);
    o.insert(QStringLiteral("termsVersion"), a.termsVersion);
    return o;
}

std::optional<Loaded> failLoad(Kind kind)
{
    platform::systemLog(QStringLiteral("Pellix: the bundled %1 could not be read").arg(rawName(kind)));
    return std::nullopt;
}

} // namespace

QString rawName(Kind kind)
{
    return kind == Kind::terms ? QStringLiteral("terms") : QStringLiteral("privacy");
}

std::optional<QString> folder()
{
    if (folderOverride())
        return folderOverride();
    static const std::optional<QString> found = []() -> std::optional<QString> {
        const QString resources = Paths::resources();
        if (!QFileInfo(resources).isDir())
            return std::nullopt;
        return resources + QStringLiteral("/legal");
    }();
    return found;
}

std::optional<Doc> decodeDoc(const QByteArray& bytes)
{
    const auto top = topObject(bytes);
    if (!top)
        return std::nullopt;
    Strict read;
    Doc doc;
    doc.kind = read.string(*top, "kind");
    doc.title = read.string(*top, "title");
    doc.version = read.string(*top, "version");
    doc.updated = read.string(*top, "updated");
    for (const QJsonValue& block : read.array(top->value(QLatin1String("blocks"))))
        doc.blocks.append(read.block(block));
    if (!read.ok)
        return std::nullopt;
    return doc;
}

std::optional<Loaded> load(Kind kind)
{
    if (const auto hit = cache().find(kind); hit != cache().end())
        return hit->second;
    const auto dir = folder();
    if (!dir)
        return failLoad(kind);
    const auto bytes = platform::files::readAll(*dir + QLatin1Char('/') + rawName(kind) + QStringLiteral(".json"));
    if (!bytes)
        return failLoad(kind);
    auto doc = decodeDoc(*bytes);
    if (!doc || doc->version.isEmpty() || doc->blocks.isEmpty())
        return failLoad(kind);
    Loaded loaded{std::move(*doc), QString::fromLatin1(platform::crypto::sha256(*bytes).toHex())};
    cache().emplace(kind, loaded);
    return loaded;
}

bool needsAsking(const Settings& settings)
{
    const auto terms = load(Kind::terms);
    const QString version = terms ? terms->doc.version : QString();
    if (version.isEmpty())
        return false;
    return settings.privacy.termsVersion != version;
}

std::optional<Record> decodeRecord(const QByteArray& bytes)
{
    const auto top = topObject(bytes);
    if (!top)
        return std::nullopt;
    Strict read;
    Record record;
    record.current = read.acceptance(top->value(QLatin1String("current")));
    for (const QJsonValue& earlier : read.array(top->value(QLatin1String("history"))))
        record.history.append(read.acceptance(earlier));
    if (!read.ok)
        return std::nullopt;
    return record;
}

QByteArray encodeRecord(const Record& record)
{
    QJsonArray history;
    for (const Acceptance& a : record.history)
        history.append(acceptanceJson(a));
    QJsonObject top;
    top.insert(QStringLiteral("current"), acceptanceJson(record.current));
    top.insert(QStringLiteral("history"), history);
    return platform::files::prettyJson(top);
}

QString recordPath()
{
    return Paths::support() + QStringLiteral("/agreement.json");
}

Recorded record(const QString& method, const QDateTime& now)
{
    const auto terms = load(Kind::terms);
    Recorded out;
    Acceptance& a = out.acceptance;
    a.termsVersion = terms ? terms->doc.version : QString();
    a.termsSha256 = terms ? terms->sha256 : QString();
    a.acceptedAt = now;
    a.ageConfirmed = true;
    a.appVersion = QCoreApplication::applicationVersion();
    // Linux packages carry no separate build number.
    a.appBuild = QString();
    a.method = method;

    Record next{a, {}};
    const QString path = recordPath();
    if (QFileInfo::exists(path)) {
        std::optional<Record> old;
        if (const auto bytes = platform::files::readAll(path))
            old = decodeRecord(*bytes);
        if (old) {
            next.history = old->history;
            next.history.append(old->current);
        } else if (!platform::files::keptAside(path, now, true)) {
            // The earlier acceptances stay where they are rather than be replaced.
            out.error = QStringLiteral("The earlier record of agreements could not be kept aside.");
            return out;
        }
    }
    QString error;
    if (!platform::files::writeAtomically(path, encodeRecord(next), true, &error)) {
        out.error = error.isEmpty() ? QStringLiteral("The record of agreements could not be written.") : error;
        return out;
    }
    out.saved = true;
    return out;
}

void setFolderForTesting(const QString& dir)
{
    folderOverride() = dir.isEmpty() ? std::nullopt : std::optional<QString>(dir);
}

void clearCacheForTesting()
{
    cache().clear();
}

} // namespace Agreement
