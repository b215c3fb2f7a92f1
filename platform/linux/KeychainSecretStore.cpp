#include "platform/SecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <chrono>
#include <future>

namespace platform {

namespace {

std::atomic<SecretStore*> g_installed{nullptr};

constexpr int kDbusTimeoutMs = 1000;
constexpr int kJobTimeoutMs = 2500;

// The secret service runs and its default collection is unlocked. Asking a
// locked collection for an item would make the service prompt for the
// password, so a locked one counts as unavailable. The name is looked up
// without activating the service.
bool serviceReady()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const auto registered = bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
    if (!registered.isValid() || !registered.value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage answer = bus.call(call, QDBus::Block, kDbusTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return false;
    const QVariant locked = answer.arguments().first().value<QDBusVariant>().variant();
    return locked.isValid() && !locked.toBool();
}

// Runs a keychain job to its end, or gives up after a bound.
bool runJob(QKeychain::Job& job)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    if (!finished)
        loop.exec();
    return finished;
}

// Every job runs on one thread of its own, in order, so callers on any
// thread never spin an event loop of theirs.
class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore()
    {
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("pellix.secrets"));
        context_ = new QObject;
        context_->moveToThread(thread_);
        thread_->start();
    }

    Read read(const QString& service, const QString& account) override
    {
        auto promise = std::make_shared<std::promise<Read>>();
        std::future<Read> answer = promise->get_future();
        QMetaObject::invokeMethod(
            context_, [promise, service, account] {
                Read result;
                if (serviceReady()) {
                    QKeychain::ReadPasswordJob job(service);
                    job.setKey(account);
                    job.setInsecureFallback(false);
                    if (runJob(job)) {
                        if (job.error() == QKeychain::NoError)
                            result = {Result::found, job.binaryData()};
                        else if (job.error() == QKeychain::EntryNotFound)
                            result = {Result::notFound, {}};
                    }
                }
                promise->set_value(result);
            },
            Qt::QueuedConnection);
        if (answer.wait_for(std::chrono::milliseconds(kDbusTimeoutMs * 2 + kJobTimeoutMs)) != std::future_status::ready)
            return {};
        return answer.get();
    }

    void write(const QString& service, const QString& account, const QByteArray& data) override
    {
        QMetaObject::invokeMethod(
            context_, [service, account, data] {
                if (!serviceReady())
                    return;
                QKeychain::WritePasswordJob job(service);
                job.setKey(account);
                job.setInsecureFallback(false);
                job.setBinaryData(data);
                runJob(job);
            },
            Qt::QueuedConnection);
    }

private:
    QThread* thread_ = nullptr;
    QObject* context_ = nullptr;
};

} // namespace

SecretStore& SecretStore::shared()
{
    if (SecretStore* installed = g_installed.load())
        return *installed;
    // Kept for the life of the process, like its thread.
    static KeychainSecretStore* real = new KeychainSecretStore;
    return *real;
}

SecretStore* SecretStore::install(SecretStore* store)
{
    return g_installed.exchange(store);
}

} // namespace platform
