// Reminders reach a real Evolution Data Server: a private session bus (with
// the system's service folders, so the store is started on demand) and a
// private home and XDG folders for it, set up once for this executable.
// libecal pulls in GLib, whose headers use "signals" as a name.
#undef signals
#include <libecal/libecal.h>

#include "actions/ActionRunner.h"
#include "actions/VoiceActionParser.h"
#include "presentation/HUD.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Found {
    QString summary;
    std::optional<QDateTime> due;
    int alarms = 0;
};

// Every task of the default task list, read back with libecal.
QList<Found> tasksInStore()
{
    QList<Found> out;
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return out;
    }
    ESource* source = e_source_registry_ref_default_task_list(registry);
    EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS, 10, nullptr, &error);
    if (!client) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    } else {
        GSList* comps = nullptr;
        if (e_cal_client_get_object_list_as_comps_sync(E_CAL_CLIENT(client), "#t", &comps, nullptr, &error)) {
            for (GSList* l = comps; l; l = l->next) {
                ECalComponent* comp = E_CAL_COMPONENT(l->data);
                Found f;
                ECalComponentText* summary = e_cal_component_get_summary(comp);
                f.summary = QString::fromUtf8(e_cal_component_text_get_value(summary));
                e_cal_component_text_free(summary);
                if (ECalComponentDateTime* due = e_cal_component_get_due(comp)) {
                    const ICalTime* t = e_cal_component_datetime_get_value(due);
                    f.due = QDateTime::fromSecsSinceEpoch(
                        i_cal_time_as_timet_with_zone(t, i_cal_timezone_get_utc_timezone()), Qt::UTC);
                    e_cal_component_datetime_free(due);
                }
                GSList* alarms = e_cal_component_get_all_alarms(comp);
                f.alarms = g_slist_length(alarms);
                g_slist_free_full(alarms, reinterpret_cast<GDestroyNotify>(e_cal_component_alarm_free));
                out.append(f);
            }
            e_util_free_nullable_object_slist(comps);
        } else {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        }
        g_object_unref(client);
    }
    g_object_unref(source);
    g_object_unref(registry);
    return out;
}

class EdsReminders : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home_ = new QTemporaryDir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = home_->path();
        const std::pair<const char*, QString> folders[] = {
            {"HOME", root + "/home"},         {"XDG_CONFIG_HOME", root + "/config"},
            {"XDG_DATA_HOME", root + "/data"}, {"XDG_CACHE_HOME", root + "/cache"},
            {"XDG_RUNTIME_DIR", root + "/run"},
        };
        for (const auto& [name, path] : folders) {
            QDir().mkpath(path);
            env.insert(name, path);
            qputenv(name, path.toUtf8());
        }
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("GSETTINGS_BACKEND", "memory");
        bus_ = new QProcess;
        bus_->setProcessEnvironment(env);
        bus_->start(QStandardPaths::findExecutable("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!bus_->waitForReadyRead(30000))
            return;
        address_ = QString::fromUtf8(bus_->readLine()).trimmed();
    }
    static void TearDownTestSuite()
    {
        // GLib's own session connection ends the process when its bus goes away.
        if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(session, FALSE);
            g_object_unref(session);
        }
        if (bus_) {
            bus_->terminate();
            bus_->waitForFinished(5000);
        }
        delete bus_;
        delete home_;
        bus_ = nullptr;
        home_ = nullptr;
    }

    EdsReminders()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        feedback.hud = &hud;
        feedback.soundsOn = false;
        feedback.speech = Feedback::Speech::off;
        settings.on = {"remind"};
        settings.folder = support.root() + "/Actions";
    }
    ~EdsReminders() override { QLocale::setDefault(QLocale::c()); }

    // The pill's message once one shows, waiting on the real event loop.
    QString message()
    {
        QElapsedTimer timer;
        timer.start();
        while (!hud.isShown() && timer.elapsed() < 90000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return hud.isShown() ? hud.view().text : QString();
    }

    static inline QTemporaryDir* home_ = nullptr;
    static inline QProcess* bus_ = nullptr;
    static inline QString address_;

    testing_support::TempSupport support;
    HUD hud;
    Feedback feedback;
    Settings::Actions settings;
    ActionRunner runner{feedback};
};

} // namespace

// Runs first: the session bus connection of GLib is made once per process.
TEST_F(EdsReminders, NoStoreOnTheBusIsARefusal)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pellix-no-bus");
    runner.run(VoiceActions::Action::remind("Buy milk"), settings);
    EXPECT_EQ(message(), "Pellix can't reach Reminders");
}

TEST_F(EdsReminders, RemindMeToCallTheDentistTomorrowAtNine)
{
    ASSERT_FALSE(address_.isEmpty()) << "no private session bus";
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());

    const auto action = VoiceActions::parse("Pellix remind me to call the dentist tomorrow at 9", {}, settings);
    ASSERT_TRUE(action);
    ASSERT_EQ(action->kind, VoiceActions::Action::Kind::remind);
    const QDateTime said = QDateTime::currentDateTime();
    runner.run(*action, settings);
    EXPECT_EQ(message(), QString::fromUtf8("Added to Reminders · Tomorrow, 09:00"));

    const QDateTime due(said.date().addDays(1), QTime(9, 0), QTimeZone::systemTimeZone());
    const QList<Found> tasks = tasksInStore();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].summary, "Call the dentist");
    ASSERT_TRUE(tasks[0].due);
    EXPECT_EQ(*tasks[0].due, due.toUTC());
    EXPECT_EQ(tasks[0].alarms, 1) << "the desktop alerts at the due time";
}
