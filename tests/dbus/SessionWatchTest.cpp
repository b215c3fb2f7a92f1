// The session watch against a logind of our own on a private bus standing in
// for the system bus, and screensavers on a private session bus.
#include "PrivateBus.h"
#include "platform/SessionWatch.h"
#include "session/SessionSafety.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantMap>

#include <functional>

#include <gtest/gtest.h>

namespace {

using platform::SessionEvent;

const QString kOurs = QStringLiteral("/org/freedesktop/login1/session/_37");
const QString kOther = QStringLiteral("/org/freedesktop/login1/session/_38");

class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSession(const QString& id)
    {
        asked << id;
        return QDBusObjectPath(id == QLatin1String("7") ? kOurs : kOther);
    }
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kOurs); }

public:
    QStringList asked;
};

QDBusMessage signal(const QString& path, const QString& interface, const QString& name, const QVariantList& args)
{
    QDBusMessage m = QDBusMessage::createSignal(path, interface, name);
    m.setArguments(args);
    return m;
}

QDBusMessage sleepSignal(bool going)
{
    return signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {going});
}
QDBusMessage lockSignal(const QString& path)
{
    return signal(path, "org.freedesktop.login1.Session", "Lock", {});
}
QDBusMessage activeSignal(const QString& path, bool active)
{
    return signal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                  {QStringLiteral("org.freedesktop.login1.Session"), QVariantMap{{"Active", active}}, QStringList()});
}
QDBusMessage saverSignal(const QString& path, const QString& interface, bool active)
{
    return signal(path, interface, "ActiveChanged", {active});
}

class SessionWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.ready() && session.ready());
        qputenv("XDG_SESSION_ID", "7");
        logind = system.connect();
        impostor = system.connect();
        saver = session.connect();
        ASSERT_TRUE(logind.registerObject("/org/freedesktop/login1", &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
        ASSERT_TRUE(saver.registerService("org.freedesktop.ScreenSaver"));
        ASSERT_TRUE(saver.registerService("org.gnome.ScreenSaver"));
        QDBusConnection watchSession = session.connect();
        watch = platform::logindSessionWatch(system.connect(), watchSession);
        watch->start([this](SessionEvent e) { events << e; });
        // The screensavers are listened to once the watch's connection has
        // answered: its match rules went out before.
        ASSERT_EQ(watchSession.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                   "org.freedesktop.DBus", "GetId"))
                      .type(),
                  QDBusMessage::ReplyMessage);
        // Our session's lock is listened to once logind told the watch which
        // session is ours: locks go until one is heard, then a sleep from
        // the same sender comes after every copy of them.
        ASSERT_TRUE(heardAfter(logind, lockSignal(kOurs)));
        logind.send(sleepSignal(true));
        ASSERT_TRUE(waitFor([this] { return events.contains(SessionEvent::sleep); }));
        EXPECT_EQ(manager.asked, QStringList{"7"});
        events.clear();
    }
    void TearDown() override { qunsetenv("XDG_SESSION_ID"); }

    bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000) // long, for a machine with every core busy
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    // Sends a message until the watch reports something (the match rules
    // are added without waiting).
    bool heardAfter(QDBusConnection& from, const QDBusMessage& message)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            from.send(message);
            QElapsedTimer step;
            step.start();
            while (step.elapsed() < 50)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!events.isEmpty())
                return true;
        }
        return false;
    }
    // Sends a message, then a marker from the same sender that reports a
    // lock, and waits for as many events as the message should report and
    // the marker's: what came before the last is what the message did. One
    // reported too many shows up in the next case.
    QList<SessionEvent> reportFor(QDBusConnection& from, const QDBusMessage& message, const QDBusMessage& marker,
                                  qsizetype expected)
    {
        events.clear();
        from.send(message);
        from.send(marker);
        waitFor([&] { return events.size() > expected && events.last() == SessionEvent::screenLocked; });
        QList<SessionEvent> got = events;
        if (!got.isEmpty())
            got.removeLast();
        return got;
    }

    testing_support::PrivateBus system, session;
    QDBusConnection logind{QString()}, impostor{QString()}, saver{QString()};
    FakeLogind manager;
    std::unique_ptr<platform::SessionWatch> watch;
    QList<SessionEvent> events;
};

} // namespace

TEST_F(SessionWatchTest, ReportsSleepLockAndUserSwitch)
{
    const QDBusMessage logindMarker = lockSignal(kOurs);
    const QDBusMessage saverMarker = saverSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true);
    struct Case {
        const char* what;
        QDBusConnection* from;
        QDBusMessage message;
        QList<SessionEvent> want;
    };
    const Case cases[] = {
        {"going to sleep", &logind, sleepSignal(true), {SessionEvent::sleep}},
        {"waking up", &logind, sleepSignal(false), {}},
        {"our session locks", &logind, lockSignal(kOurs), {SessionEvent::screenLocked}},
        {"another session locks", &logind, lockSignal(kOther), {}},
        {"our session goes inactive", &logind, activeSignal(kOurs, false), {SessionEvent::userSwitched}},
        {"our session comes back", &logind, activeSignal(kOurs, true), {}},
        {"another session goes inactive", &logind, activeSignal(kOther, false), {}},
        {"freedesktop screensaver on", &saver,
         saverSignal("/ScreenSaver", "org.freedesktop.ScreenSaver", true), {SessionEvent::screenLocked}},
        {"screensaver off", &saver, saverSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", false), {}},
        {"gnome screensaver on", &saver,
         saverSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true), {SessionEvent::screenLocked}},
    };
    for (const Case& c : cases) {
        const auto got = reportFor(*c.from, c.message, c.from == &saver ? saverMarker : logindMarker, c.want.size());
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST_F(SessionWatchTest, IgnoresSignalsFromOthersAndStops)
{
    // A client that is not logind cannot put us to sleep.
    impostor.send(sleepSignal(true));
    impostor.send(lockSignal(kOurs));
    // Once the bus has answered the impostor, its signals went out before
    // anything sent after; a switch from logind then marks the end.
    ASSERT_EQ(impostor.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus", "GetId"))
                  .type(),
              QDBusMessage::ReplyMessage);
    logind.send(activeSignal(kOurs, false));
    ASSERT_TRUE(waitFor([this] { return events.contains(SessionEvent::userSwitched); }));
    EXPECT_EQ(events, QList<SessionEvent>{SessionEvent::userSwitched});

    watch->stop();
    events.clear();
    logind.send(sleepSignal(true));
    saver.send(saverSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(events.isEmpty());
}

TEST(SessionWatch, MissingBusesReportNothingAndTakeEndsMap)
{
    auto watch = platform::logindSessionWatch(QDBusConnection(QString()), QDBusConnection(QString()));
    watch->start([](SessionEvent) { ADD_FAILURE(); });
    watch->stop();
    EXPECT_EQ(SessionSafety::takeEnd(SessionEvent::sleep), SessionSafety::TakeEnd::sleep);
    EXPECT_EQ(SessionSafety::takeEnd(SessionEvent::screenLocked), SessionSafety::TakeEnd::screenLocked);
    EXPECT_EQ(SessionSafety::takeEnd(SessionEvent::userSwitched), SessionSafety::TakeEnd::userSwitched);
}

#include "SessionWatchTest.moc"
