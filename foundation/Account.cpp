#include "foundation/Account.h"

#include "foundation/MakerService.h"
#include "foundation/Meter.h"
#include "foundation/OwnerControls.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "platform/Http.h"

#include <QJsonDocument>
#include <QSysInfo>
#include <QUrl>

#include <cmath>

namespace {

QString baselineFile()
{
    return Paths::support() + QStringLiteral("/usage-sent.json");
}

QMap<QString, qint64> grown(const QMap<QString, qint64>& now, const QMap<QString, qint64>& before)
{
    QMap<QString, qint64> out;
    for (auto it = now.begin(); it != now.end(); ++it) {
        const qint64 d = Meter::difference(it.value(), before.value(it.key(), 0));
        if (d > 0)
            out.insert(it.key(), d);
    }
    return out;
}

// Only the names the settings window lists leave this computer: any other
// key (from an older or edited file) is sent as "other".
QMap<QString, qint64> listedOnly(const QMap<QString, qint64>& apps)
{
    const QString other = QStringLiteral("other");
    QMap<QString, qint64> out;
    for (auto it = apps.begin(); it != apps.end(); ++it) {
        const QString key = Analytics::allowSet().contains(it.key()) ? it.key() : other;
        out[key] = Meter::sum(out.value(key), it.value());
    }
    return out;
}

} // namespace

UsageBaseline UsageBaseline::zero()
{
    UsageBaseline b;
    b.since = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return b;
}

UsageBaseline UsageBaseline::of(const Analytics::Counts& c)
{
    return {c.dictations, c.words, c.seconds, c.apps, c.features, c.since};
}

std::optional<UsageBaseline> UsageBaseline::read()
{
    const auto bytes = platform::files::readAll(baselineFile());
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject())
        return std::nullopt;
    platform::files::JsonReader reader(doc.object());
    for (const char* key : {"dictations", "words", "seconds", "apps", "features", "since"}) {
        if (!reader.require(QString::fromLatin1(key)))
            return std::nullopt;
    }
    UsageBaseline b;
    b.dictations = reader.integer(QStringLiteral("dictations"), 0);
    b.words = reader.integer(QStringLiteral("words"), 0);
    b.seconds = reader.number(QStringLiteral("seconds"), 0);
    const auto apps = Meter::bucketsFrom(reader, QStringLiteral("apps"));
    const auto features = Meter::bucketsFrom(reader, QStringLiteral("features"));
    const auto since = reader.optionalNumber(QStringLiteral("since"));
    // A date no report can have (beyond some 30,000 years) is no date.
    if (!reader.ok() || !apps || !features || !since || !std::isfinite(*since) || std::abs(*since) > 1e12)
        return std::nullopt;
    b.apps = *apps;
    b.features = *features;
    b.since = platform::files::fromReferenceSeconds(*since);
    return b;
}

void UsageBaseline::save(const UsageBaseline& b)
{
    QJsonObject o;
    o.insert(QStringLiteral("dictations"), QJsonValue(b.dictations));
    o.insert(QStringLiteral("words"), QJsonValue(b.words));
    o.insert(QStringLiteral("seconds"), b.seconds);
    o.insert(QStringLiteral("apps"), Meter::bucketsJson(b.apps));
    o.insert(QStringLiteral("features"), Meter::bucketsJson(b.features));
    o.insert(QStringLiteral("since"), platform::files::toReferenceSeconds(b.since));
    platform::files::writeAtomically(baselineFile(), platform::files::compactJson(o));
}

namespace Account {

std::optional<QJsonObject> growth(const Analytics::Counts& c, const UsageBaseline& b)
{
    UsageBaseline p = b;
    if (b.since != c.since) {
        p = UsageBaseline::zero();
        p.since = c.since;
    }
    const qint64 d = Meter::difference(c.dictations, p.dictations);
    if (d < 1)
        return std::nullopt;
    const double seconds = c.seconds - p.seconds;
    QJsonObject counts;
    counts.insert(QStringLiteral("dictations"), QJsonValue(d));
    counts.insert(QStringLiteral("words"), QJsonValue(std::max<qint64>(Meter::difference(c.words, p.words), 0)));
    counts.insert(QStringLiteral("seconds"), std::isfinite(seconds) && seconds > 0 ? std::trunc(seconds) : 0.0);
    counts.insert(QStringLiteral("apps"), Meter::bucketsJson(listedOnly(grown(c.apps, p.apps))));
    counts.insert(QStringLiteral("features"), Meter::bucketsJson(grown(c.features, p.features)));
    return counts;
}

QString osVersion()
{
    QStringList parts = QSysInfo::productVersion().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    while (parts.size() < 2)
        parts << QStringLiteral("0");
    return parts.mid(0, 2).join(QLatin1Char('.'));
}

void sendUsage(const Settings& settings, std::function<void(bool accepted)> done)
{
    // Nothing leaves before the user has been asked, whatever a regional
    // default put into shareUsage.
    if (!settings.privacy.asked || !settings.privacy.shareUsage)
        return;
    const Analytics::Counts c = Analytics::counts();
    const UsageBaseline b = UsageBaseline::read().value_or(UsageBaseline::zero());
    const auto counts = growth(c, b);
    if (!counts)
        return;

    const QString endpoint = MakerService::endpoint();
    const QUrl url(endpoint + QStringLiteral("/api/usage"), QUrl::StrictMode);
    // A build without the service's address and key talks to no service.
    if (endpoint.isEmpty() || MakerService::publicKey().isEmpty() || !url.isValid() || url.isRelative()
        || url.host().isEmpty())
        return;
    QJsonObject body;
    body.insert(QStringLiteral("appVersion"), OwnerControls::appVersion());
    body.insert(QStringLiteral("osVersion"), osVersion());
    body.insert(QStringLiteral("counts"), *counts);

    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers << std::make_pair(QByteArray("Content-Type"), QByteArray("application/json"));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeoutSeconds = 10;
    platform::HttpClient::shared().send(request, [c, done = std::move(done)](platform::HttpResponse response) {
        const bool accepted = response.completed && response.status <= 299;
        if (accepted)
            UsageBaseline::save(UsageBaseline::of(c));
        if (done)
            done(accepted);
    });
}

} // namespace Account
