// SessionWatch over logind (system bus) and the screensaver (session bus).
#include "platform/SessionWatch.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <unistd.h>

namespace platform {
namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The screensavers that announce a locked screen, and the interface each
// one's ActiveChanged comes on (the path differs between desktops).
const QList<QPair<QString, QString>> kScreenSavers = {
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")},
    {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")},
};

class LogindSessionWatch final : public QObject, public SessionWatch {
    Q_OBJECT
public:
    LogindSessionWatch(QDBusConnection system, QDBusConnection session)
        : system_(std::move(system)), session_(std::move(session))
    {
    }
    ~LogindSessionWatch() override { stop(); }

    void start(Handler handler) override
    {
        const bool wasRunning = bool(handler_);
        handler_ = std::move(handler);
        if (wasRunning)
            return;
        if (system_.isConnected()) {
            system_.connect(kLogin, QStringLiteral("/org/freedesktop/login1"), kManager,
                            QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
            findSession();
        }
        if (session_.isConnected())
            for (const auto& [service, interface] : kScreenSavers)
                session_.connect(service, QString(), interface, QStringLiteral("ActiveChanged"), this,
                                 SLOT(screenSaverActive(bool)));
    }

    void stop() override
    {
        if (!handler_)
            return;
        handler_ = nullptr;
        ++generation_;
        if (system_.isConnected()) {
            system_.disconnect(kLogin, QStringLiteral("/org/freedesktop/login1"), kManager,
                               QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
            if (!sessionPath_.isEmpty()) {
                system_.disconnect(kLogin, sessionPath_, kSession, QStringLiteral("Lock"), this, SLOT(locked()));
                system_.disconnect(kLogin, sessionPath_, kProperties, QStringLiteral("PropertiesChanged"), this,
                                   SLOT(sessionChanged(QString, QVariantMap, QStringList)));
            }
        }
        sessionPath_.clear();
        if (session_.isConnected())
            for (const auto& [service, interface] : kScreenSavers)
                session_.disconnect(service, QString(), interface, QStringLiteral("ActiveChanged"), this,
                                    SLOT(screenSaverActive(bool)));
    }

private slots:
    void prepareForSleep(bool going)
    {
        if (going)
            report(SessionEvent::sleep);
    }
    void locked() { report(SessionEvent::screenLocked); }
    void screenSaverActive(bool active)
    {
        if (active)
            report(SessionEvent::screenLocked);
    }
    void sessionChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        if (interface != kSession)
            return;
        if (changed.contains(QStringLiteral("Active"))) {
            if (!changed.value(QStringLiteral("Active")).toBool())
                report(SessionEvent::userSwitched);
        } else if (invalidated.contains(QStringLiteral("Active"))) {
            askActive();
        }
    }

private:
    void report(SessionEvent event)
    {
        if (handler_) {
            auto handler = handler_;
            handler(event);
        }
    }

    // Our logind session: $XDG_SESSION_ID, else (or when logind does not
    // know that id) the session of our pid. Asked without waiting, so a slow
    // logind never holds start-up.
    void findSession()
    {
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        if (id.isEmpty())
            askSession(QStringLiteral("GetSessionByPID"), quint32(::getpid()));
        else
            askSession(QStringLiteral("GetSession"), id);
    }

    void askSession(const QString& method, const QVariant& argument)
    {
        QDBusMessage ask =
            QDBusMessage::createMethodCall(kLogin, QStringLiteral("/org/freedesktop/login1"), kManager, method);
        ask << argument;
        auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(ask), this);
        const int generation = generation_;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation, method] {
            watcher->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            if (generation != generation_ || !handler_)
                return;
            if (!reply.isError())
                follow(reply.value().path());
            else if (method == QLatin1String("GetSession"))
                askSession(QStringLiteral("GetSessionByPID"), quint32(::getpid()));
        });
    }

    void follow(const QString& path)
    {
        if (path.isEmpty())
            return;
        sessionPath_ = path;
        system_.connect(kLogin, path, kSession, QStringLiteral("Lock"), this, SLOT(locked()));
        system_.connect(kLogin, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                        SLOT(sessionChanged(QString, QVariantMap, QStringList)));
    }

    void askActive()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(kLogin, sessionPath_, kProperties, QStringLiteral("Get"));
        ask << kSession << QStringLiteral("Active");
        auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(ask), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            watcher->deleteLater();
            QDBusPendingReply<QDBusVariant> reply = *watcher;
            if (!reply.isError() && !reply.value().variant().toBool())
                report(SessionEvent::userSwitched);
        });
    }

    QDBusConnection system_;
    QDBusConnection session_;
    Handler handler_;
    QString sessionPath_;
    int generation_ = 0;
};

} // namespace

std::unique_ptr<SessionWatch> logindSessionWatch()
{
    return logindSessionWatch(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

std::unique_ptr<SessionWatch> logindSessionWatch(const QDBusConnection& system, const QDBusConnection& session)
{
    return std::make_unique<LogindSessionWatch>(system, session);
}

} // namespace platform

#include "LogindSessionWatch.moc"
