// The link to the accessibility bus while the bus goes away and comes back:
// the bus here is a private D-Bus daemon that the test stops and starts, and
// the "applications" are connections of the test's own that announce focus.
// Built with AddressSanitizer, so a question that reads what the lost link
// freed fails the test instead of passing by luck.
#include "linux/AtspiLink.h"

#include <dbus/dbus.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

using platform::atspi::Link;
using platform::atspi::Ref;

namespace {

// A D-Bus daemon on a fixed socket, so a new one can take the old one's place.
class Daemon {
public:
    explicit Daemon(const QString& socket) : address_("unix:path=" + socket.toStdString())
    {
        // A bare session bus: no service is started on demand.
        QFile config(socket + ".conf");
        config.open(QIODevice::WriteOnly);
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>"
                     + QByteArray::fromStdString(address_)
                     + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        process_.setProgram("dbus-daemon");
        process_.setArguments({"--config-file=" + config.fileName(), "--nofork", "--nopidfile"});
        process_.start();
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && !answers())
            QThread::msleep(20);
    }
    ~Daemon() { stop(); }
    void stop()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    const std::string& address() const { return address_; }
    bool answers() const
    {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* c = dbus_connection_open_private(address_.c_str(), &error);
        dbus_error_free(&error);
        if (!c)
            return false;
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return true;
    }

private:
    std::string address_;
    QProcess process_;
};

// An application on the bus that announces its elements' focus.
class Announcer {
public:
    explicit Announcer(const std::string& address)
    {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_) {
            dbus_connection_set_exit_on_disconnect(connection_, FALSE);
            if (!dbus_bus_register(connection_, &error)) {
                dbus_connection_close(connection_);
                dbus_connection_unref(connection_);
                connection_ = nullptr;
            }
        }
        dbus_error_free(&error);
    }
    ~Announcer()
    {
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    explicit operator bool() const { return connection_ != nullptr; }
    std::string name() const { return dbus_bus_get_unique_name(connection_); }

    // "This element has the focus now", as the toolkits say it.
    Ref focus(const std::string& path)
    {
        DBusMessage* signal = dbus_message_new_signal(path.c_str(), "org.a11y.atspi.Event.Object", "StateChanged");
        const char* kind = "focused";
        dbus_int32_t gained = 1;
        dbus_int32_t none = 0;
        DBusMessageIter it;
        DBusMessageIter variant;
        dbus_message_iter_init_append(signal, &it);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &kind);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &gained);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &none);
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &none);
        dbus_message_iter_close_container(&it, &variant);
        dbus_connection_send(connection_, signal, nullptr);
        dbus_connection_flush(connection_);
        dbus_message_unref(signal);
        return Ref{name(), path};
    }

private:
    DBusConnection* connection_ = nullptr;
};

// Takes in announcements until the link has heard `count` in all.
bool heard(Link& link, quint64 count)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        link.takeAnnouncements();
        if (link.announcements() >= count)
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Long enough that the element's path lives on the heap, as real ones do.
std::string elementPath(int n)
{
    return "/org/a11y/atspi/accessible/" + std::to_string(n) + "/focused/text/field";
}

} // namespace

TEST(AtspiLink, FollowsTheFocusAcrossARestartOfTheBus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socket = dir.filePath("bus");
    auto daemon = std::make_unique<Daemon>(socket);
    ASSERT_TRUE(daemon->answers());
    qputenv("AT_SPI_BUS_ADDRESS", QByteArray::fromStdString(daemon->address()));
    const qint64 self = getpid();

    Link link;
    link.follow();
    ASSERT_TRUE(link.up());
    Announcer first(daemon->address());
    Announcer second(daemon->address());
    ASSERT_TRUE(first && second);

    const Ref field = first.focus(elementPath(1));
    ASSERT_TRUE(heard(link, 1));
    EXPECT_EQ(link.lastIn(self), field);
    // Another program's field, announced after the process of the first is
    // known: it is asked about first thing in the next question.
    const Ref other = second.focus(elementPath(2));
    ASSERT_TRUE(heard(link, 2));

    // The bus goes away between the announcement and the question.
    daemon.reset();
    link.takeAnnouncements();
    EXPECT_EQ(link.lastIn(self), std::nullopt);
    EXPECT_EQ(link.latest(0), std::nullopt);

    // A new bus in its place: the link connects again by itself, listens
    // again, and follows what is announced there.
    daemon = std::make_unique<Daemon>(socket);
    ASSERT_TRUE(daemon->answers());
    const QDeadlineTimer deadline(30000);
    while (!link.up() && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(link.up());
    EXPECT_EQ(link.lastIn(self), std::nullopt) << "what the old bus announced is gone with it";
    Announcer third(daemon->address());
    ASSERT_TRUE(third);
    const quint64 before = link.announcements();
    const Ref now = third.focus(elementPath(3));
    ASSERT_TRUE(heard(link, before + 1));
    EXPECT_EQ(link.lastIn(self), now);
    EXPECT_EQ(link.latest(0), now);
    link.unfollow();
}
