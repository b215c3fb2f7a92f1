// AutomationService on the session bus: a virtual object, so every call
// reaches one handler and can be answered later (a delayed reply).
#include "platform/Automation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace platform {

namespace {

class Actions final : public QDBusVirtualObject {
public:
    explicit Actions(AutomationService::Handlers handlers) : handlers_(std::move(handlers)) {}

    QString introspect(const QString&) const override
    {
        return QStringLiteral(R"(<interface name="com.dravel.pellix.Automation">
  <method name="StartDictating"><arg name="recording" type="b" direction="out"/></method>
  <method name="ListenAndReturnText"><arg name="text" type="s" direction="out"/></method>
  <method name="TranscribeAudio"><arg name="file" type="s" direction="in"/><arg name="text" type="s" direction="out"/></method>
  <method name="GetLastDictation"><arg name="text" type="s" direction="out"/></method>
</interface>
)");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage
            || message.interface() != QLatin1String(AutomationService::interface))
            return false;
        const QString member = message.member();
        const QString signature = message.signature();
        AutomationService::Call call = reply(message, connection);
        if (member == u"StartDictating" && signature.isEmpty())
            handlers_.startDictating(call);
        else if (member == u"ListenAndReturnText" && signature.isEmpty())
            handlers_.listenAndReturnText(call);
        else if (member == u"TranscribeAudio" && signature == u"s")
            handlers_.transcribeAudio(message.arguments().value(0).toString(), call);
        else if (member == u"GetLastDictation" && signature.isEmpty())
            handlers_.lastDictation(call);
        else
            return false;
        return true;
    }

private:
    static AutomationService::Call reply(const QDBusMessage& message, const QDBusConnection& connection)
    {
        message.setDelayedReply(true);
        const QDBusMessage request = message;
        const QDBusConnection bus = connection;
        AutomationService::Call call;
        call.ok = [request, bus](const QVariant& value) {
            QDBusConnection(bus).send(request.createReply(value));
        };
        call.fail = [request, bus](const QString& name, const QString& text) {
            QDBusConnection(bus).send(
                request.createErrorReply(QLatin1String(AutomationService::errorPrefix) + name, text));
        };
        return call;
    }

    AutomationService::Handlers handlers_;
};

class DBusAutomation final : public AutomationService {
public:
    ~DBusAutomation() override { stop(); }

    void stop() override
    {
        if (!actions_)
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QLatin1String(path));
        bus.unregisterService(QLatin1String(service));
        actions_.reset();
        // Messages leave in order: once the bus has answered this one, every
        // reply sent before it is on its way to its caller.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        bus.call(ping, QDBus::Block, 500);
    }

    bool start(Handlers handlers) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        auto actions = std::make_unique<Actions>(std::move(handlers));
        if (!bus.registerVirtualObject(QLatin1String(path), actions.get(), QDBusConnection::SingleNode))
            return false;
        // Never take the name from a copy that already serves it.
        const auto claimed = bus.interface()->registerService(QLatin1String(service),
                                                              QDBusConnectionInterface::DontQueueService,
                                                              QDBusConnectionInterface::DontAllowReplacement);
        if (!claimed.isValid() || claimed.value() != QDBusConnectionInterface::ServiceRegistered) {
            bus.unregisterObject(QLatin1String(path));
            return false;
        }
        actions_ = std::move(actions);
        return true;
    }

private:
    std::unique_ptr<Actions> actions_;
};

} // namespace

std::unique_ptr<AutomationService> AutomationService::make()
{
    return std::make_unique<DBusAutomation>();
}

} // namespace platform
