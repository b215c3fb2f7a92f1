#include "foundation/Updater.h"

#include "foundation/OwnerControls.h"
#include "foundation/Permissions.h"
#include "platform/Crypto.h"
#include "platform/Http.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>

#ifndef PELLIX_UPDATE_FEED_URL
#define PELLIX_UPDATE_FEED_URL ""
#endif
#ifndef PELLIX_UPDATE_PUBLIC_KEY
#define PELLIX_UPDATE_PUBLIC_KEY ""
#endif

namespace Updater {

namespace {

constexpr double kDay = 86400;
constexpr double kCheckFirstAfter = 60;
constexpr double kWatchEvery = 60;
// The framework's outcome for "no update found" is never logged.
constexpr int kNoUpdate = 1001;

QDateTime g_lastNag = QDateTime::fromSecsSinceEpoch(0, Qt::UTC).addYears(-100);
std::optional<std::pair<QString, QString>> g_feedOverride;
std::optional<Release> g_announced;
platform::TimerPtr g_checkTimer;
platform::TimerPtr g_watchTimer;
bool g_replacedSeen = false;

void show(const Alert& alert)
{
    if (present)
        present(alert);
}

// The running executable was deleted or replaced on disk: the package
// manager installed another version under it.
bool installationReplaced()
{
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return target.endsWith(QLatin1String(" (deleted)"));
}

void watchInstallation()
{
    if (g_replacedSeen || !installationReplaced())
        return;
    g_replacedSeen = true;
    if (g_announced)
        UpdateDriver::shared().willInstall(g_announced->displayVersion, g_announced->version);
    UpdateDriver::shared().hold([] {
        UpdateDriver::shared().willRelaunch();
        if (relaunch)
            relaunch();
    });
}

void announce(const Release& release)
{
    show({QStringLiteral("Pellix %1 is available").arg(release.displayVersion),
          QStringLiteral("You have %1. Get the new version from %2, or through the package manager that "
                         "installed Pellix.")
              .arg(OwnerControls::appVersion(), release.url),
          {QStringLiteral("Open Download Page"), QStringLiteral("Later")}, [url = release.url](int button) {
              if (button == 0 && openPage)
                  openPage(url);
          }});
}

// One check of the feed; the user hears of failures and of being up to date
// only when they asked.
void check(bool userInitiated)
{
    const QString address = feedAddress();
    const QString key = publicKey();
    if (address.isEmpty() || key.isEmpty())
        return;
    platform::HttpRequest request;
    request.url = QUrl(address);
    request.timeoutSeconds = 30;
    platform::HttpClient::shared().send(request, [userInitiated, key](platform::HttpResponse response) {
        platform::Scheduler::shared().onMain([userInitiated, key, response] {
            int code = 0;
            std::optional<Release> release;
            if (!response.completed)
                code = -1;
            else if (response.status != 200)
                code = response.status;
            else if (!(release = parseFeed(response.body, key)))
                code = -2;
            if (code != 0) {
                UpdateDriver::shared().aborted(QStringLiteral("feed"), code);
                if (userInitiated)
                    show({QStringLiteral("Couldn’t check for updates"), QStringLiteral("Try again later."), {}, {}});
                return;
            }
            if (OwnerControls::compare(release->version, OwnerControls::appVersion()) <= 0) {
                UpdateDriver::shared().aborted(QStringLiteral("feed"), kNoUpdate);
                if (userInitiated)
                    show({QStringLiteral("Pellix is up to date"),
                          QStringLiteral("You have the newest version, %1.").arg(OwnerControls::appVersion()), {}, {}});
                return;
            }
            g_announced = release;
            announce(*release);
        });
    });
}

} // namespace

QDateTime lastNag() { return g_lastNag; }

void start(platform::Scheduler& scheduler)
{
    UpdateDriver& driver = UpdateDriver::shared();
    if (driver.started)
        return;
    driver.started = true;
    if (!feedAddress().isEmpty() && !publicKey().isEmpty()) {
        scheduler.after(kCheckFirstAfter, [] { check(false); });
        g_checkTimer = scheduler.every(kDay, [] { check(false); });
    }
    g_watchTimer = scheduler.every(kWatchEvery, [] { watchInstallation(); });
}

bool checksItself()
{
    return !feedAddress().isEmpty() && !publicKey().isEmpty();
}

void checkNow()
{
    if (!checksItself()) {
        show({QStringLiteral("Updates come from your package manager"),
              QStringLiteral("This build of Pellix doesn’t check for updates itself."), {}, {}});
        return;
    }
    check(true);
}

QString reminderText(const QString& reason, bool featuresPaused)
{
    QString text = reason.isEmpty() ? QStringLiteral("This version of Pellix needs an update.") : reason;
    if (featuresPaused)
        text += QStringLiteral("\n\nSome extras are paused until you update.");
    return text + QStringLiteral(" Dictation keeps working either way.");
}

void enforceMinimum(platform::Scheduler& scheduler)
{
    if (!OwnerControls::belowMinimum())
        return;
    if (isBusy && isBusy())
        return;
    const QDateTime now = scheduler.now();
    if (g_lastNag.secsTo(now) <= qint64(kDay))
        return;
    g_lastNag = now;
    const OwnerControls::State controls = OwnerControls::current();
    show({QStringLiteral("Please update Pellix"), reminderText(controls.minVersionReason, !controls.pause.isEmpty()),
          {QStringLiteral("Update"), QStringLiteral("Later")}, [](int button) {
              if (button == 0)
                  checkNow();
          }});
}

std::optional<Release> parseFeed(const QByteArray& body, const QString& key)
{
    const QJsonObject envelope = QJsonDocument::fromJson(body).object();
    const QJsonValue payloadValue = envelope.value(QStringLiteral("payload"));
    const QJsonValue signatureValue = envelope.value(QStringLiteral("signature"));
    if (!payloadValue.isString() || !signatureValue.isString())
        return std::nullopt;
    const auto publicKey = platform::crypto::decodeBase64Strict(key);
    const auto signature = platform::crypto::decodeBase64Strict(signatureValue.toString());
    const QByteArray payload = payloadValue.toString().toUtf8();
    if (!publicKey || !signature || !platform::crypto::ed25519Verify(*publicKey, payload, *signature))
        return std::nullopt;
    const QJsonObject fields = QJsonDocument::fromJson(payload).object();
    Release release;
    release.version = fields.value(QStringLiteral("version")).toString();
    release.displayVersion = fields.value(QStringLiteral("displayVersion")).toString(release.version);
    release.url = fields.value(QStringLiteral("url")).toString();
    const QUrl url(release.url);
    // Only a plain download page on https is ever offered to open.
    if (release.version.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return release;
}

QString feedAddress()
{
    return g_feedOverride ? g_feedOverride->first : QStringLiteral(PELLIX_UPDATE_FEED_URL);
}

QString publicKey()
{
    return g_feedOverride ? g_feedOverride->second : QStringLiteral(PELLIX_UPDATE_PUBLIC_KEY);
}

void setFeedForTesting(const std::optional<QString>& address, const QString& key)
{
    if (address)
        g_feedOverride = std::make_pair(*address, key);
    else
        g_feedOverride.reset();
}

void resetForTesting()
{
    g_lastNag = QDateTime::fromSecsSinceEpoch(0, Qt::UTC).addYears(-100);
    g_feedOverride.reset();
    g_announced.reset();
    if (g_checkTimer)
        g_checkTimer->cancel();
    if (g_watchTimer)
        g_watchTimer->cancel();
    g_checkTimer.reset();
    g_watchTimer.reset();
    g_replacedSeen = false;
    UpdateDriver::shared().reset();
    isBusy = [] { return false; };
    present = nullptr;
    openPage = nullptr;
    relaunch = nullptr;
}

} // namespace Updater

UpdateDriver& UpdateDriver::shared()
{
    static UpdateDriver driver;
    return driver;
}

bool UpdateDriver::hold(std::function<void()> continuation, platform::Scheduler& scheduler)
{
    if (!Updater::isBusy || !Updater::isBusy()) {
        continuation();
        return false;
    }
    Permissions::log(QStringLiteral("updater: install held, a take is running"));
    if (waiting_)
        waiting_->cancel();
    auto timer = std::make_shared<platform::TimerPtr>();
    *timer = scheduler.every(0.5, [this, timer, continuation] {
        if (Updater::isBusy && Updater::isBusy())
            return;
        if (*timer)
            (*timer)->cancel();
        if (waiting_ == *timer)
            waiting_.reset();
        Permissions::log(QStringLiteral("updater: idle again, installing"));
        continuation();
    });
    waiting_ = *timer;
    return true;
}

void UpdateDriver::willInstall(const QString& displayVersion, const QString& version)
{
    Permissions::log(QStringLiteral("updater: installing %1 (%2)").arg(displayVersion, version));
}

void UpdateDriver::willRelaunch()
{
    Permissions::log(QStringLiteral("updater: relaunching; systemd takes the chair at next launch"));
}

void UpdateDriver::aborted(const QString& domain, int code)
{
    if (domain == QLatin1String("feed") && code == 1001)
        return;
    Permissions::log(QStringLiteral("updater: aborted %1 %2").arg(domain).arg(code));
}

void UpdateDriver::reset()
{
    if (waiting_)
        waiting_->cancel();
    waiting_.reset();
    started = false;
}
