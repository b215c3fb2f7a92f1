// The menu-bar item as a StatusNotifierItem: a watcher of our own on the
// test's private session bus, the item registering with it, and its menu
// read back through com.canonical.dbusmenu as a tray host reads it.
#include "session/StatusMenu.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// org.kde.StatusNotifierWatcher with a host, served on a thread of its own
// so the item's blocking questions get answers while the test waits.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&mutex_);
        return items_;
    }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        // An item names its service, or only its path on the sender's connection.
        const QString item = service.startsWith(QLatin1Char('/')) ? message.service() + service : service;
        QMutexLocker lock(&mutex_);
        items_ << item;
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable QMutex mutex_;
    QStringList items_;
};

// The watcher on its own connection and thread, gone again with the test.
struct WatcherOnBus {
    WatcherOnBus() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher")))
    {
        watcher.moveToThread(&thread);
        thread.start();
        ready = bus.registerObject("/StatusNotifierWatcher", &watcher,
                                   QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties)
                && bus.registerService("org.kde.StatusNotifierWatcher");
    }
    ~WatcherOnBus()
    {
        bus.unregisterService("org.kde.StatusNotifierWatcher");
        bus.unregisterObject("/StatusNotifierWatcher");
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
        thread.quit();
        thread.wait();
    }
    QThread thread;
    Watcher watcher;
    QDBusConnection bus;
    bool ready = false;
};

struct MenuNode {
    int id = 0;
    QVariantMap props;
    QList<MenuNode> children;
};

const QDBusArgument& operator>>(const QDBusArgument& arg, MenuNode& node)
{
    arg.beginStructure();
    arg >> node.id >> node.props;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        MenuNode c;
        child.variant().value<QDBusArgument>() >> c;
        node.children << c;
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

// A call to our own process's item, answered while we keep the loop running.
QDBusMessage ask(const QDBusMessage& call)
{
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 5000);
    QElapsedTimer t;
    t.start();
    while (!pending.isFinished() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pending.reply();
}

// What a host shows: one line per item, "---" for a separator, a leading
// "(off)" for a disabled item and "[x]" for a checked one.
QStringList shown(const MenuNode& root)
{
    QStringList out;
    for (const MenuNode& n : root.children) {
        if (n.props.value("visible", true).toBool() == false)
            continue;
        if (n.props.value("type").toString() == QLatin1String("separator")) {
            out << "---";
            continue;
        }
        QString line = n.props.value("label").toString();
        if (n.props.value("toggle-state", 0).toInt() == 1)
            line = "[x] " + line;
        if (!n.props.value("enabled", true).toBool())
            line = "(off) " + line;
        out << line;
    }
    return out;
}

} // namespace

TEST(Tray, RegistersWithTheWatcherAndExportsTheMenu)
{
    WatcherOnBus host;
    ASSERT_TRUE(host.ready);
    Watcher& watcher = host.watcher;

    StatusMenu menu;
    bool session = false;
    QStringList ran;
    menu.hooks.permissions = [] { return StatusMenu::Permissions{true, false}; };
    menu.hooks.sessionOn = [&] { return session; };
    menu.hooks.recording = [] { return false; };
    menu.hooks.stopSession = [&] { ran << "stopSession"; };
    menu.hooks.facts = [&] {
        StatusMenu::Facts f;
        f.permissions = {true, false};
        f.sessionOn = session;
        f.shortcutLabel = "Super+E";
        return f;
    };
    menu.create();

    QElapsedTimer t;
    t.start();
    while (watcher.items().isEmpty() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(watcher.items().size(), 1) << "the item registers with the watcher";
    const QString item = watcher.items().first();
    const QString service = item.section('/', 0, 0);

    auto get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage menuPath = ask(get);
    ASSERT_EQ(menuPath.type(), QDBusMessage::ReplyMessage) << menuPath.errorMessage().toStdString();
    const QString path =
        menuPath.arguments().at(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    ASSERT_FALSE(path.isEmpty());

    auto layout = [&] {
        auto show = QDBusMessage::createMethodCall(service, path, "com.canonical.dbusmenu", "AboutToShow");
        show << 0;
        ask(show);
        auto call = QDBusMessage::createMethodCall(service, path, "com.canonical.dbusmenu", "GetLayout");
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = ask(call);
        MenuNode root;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            reply.arguments().at(1).value<QDBusArgument>() >> root;
        return shown(root);
    };
    EXPECT_EQ(layout(), (QStringList{"(off) Accessibility is off. Your words are on the clipboard.",
                                     "Fix Permissions", "---", "Start Listening   Super+E", "---",
                                     "Show Floating Bird", "What Can I Say?", "Quick Test", "Get Started", "Settings",
                                     "Check for Updates", "---", "Quit Pellix"}));
    // Opened again during a session, the menu is built for that moment.
    session = true;
    EXPECT_EQ(layout().at(3), "[x] Stop Listening   Super+E");

    // The host's click on the item stops the session.
    auto activate = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                   "Activate");
    activate << 0 << 0;
    ask(activate);
    t.restart();
    while (ran.isEmpty() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ran, QStringList{"stopSession"});
}

#include "TrayTest.moc"
