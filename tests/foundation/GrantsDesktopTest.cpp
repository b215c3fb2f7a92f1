// The desktop's grants read from real programs: a private PulseAudio server
// for the microphone, a private D-Bus session with its accessibility bus for
// accessibility. The reading runs in a probe process started inside each
// environment.
#include "support/PulseServer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString probe(QProcessEnvironment env, const QString& program = QStringLiteral(PELLIX_DESKTOP_PROBE),
              const QStringList& args = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return QStringLiteral("timed out");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QProcessEnvironment nothingRunning()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:/nonexistent/pellix-native");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pellix-bus");
    return env;
}

// The probe's closing line of a watch: "start-ms=<n> longest-stall-ms=<n>".
struct Stalls {
    int startMs = -1;
    int longestMs = -1;
};

Stalls stallsIn(const QString& output)
{
    Stalls out;
    const QString last = output.section('\n', -1);
    for (const QString& field : last.split(' ')) {
        if (field.startsWith("start-ms="))
            out.startMs = field.section('=', 1).toInt();
        else if (field.startsWith("longest-stall-ms="))
            out.longestMs = field.section('=', 1).toInt();
    }
    return out;
}

// Long enough to catch an answer that waits on a peer (a few hundred
// milliseconds), short enough to pass on a busy machine.
constexpr int kStallMs = 200;

} // namespace

TEST(GrantsDesktop, MicrophoneNeedsAServerWithAnInput)
{
    EXPECT_EQ(probe(nothingRunning()), "microphone=0 accessibility=0 dark=- contrast=-");
    {
        testing_support::PulseServer outputOnly(false);
        ASSERT_TRUE(outputOnly.ready());
        QProcessEnvironment env = nothingRunning();
        env.insert("PULSE_SERVER", outputOnly.address());
        EXPECT_EQ(probe(env), "microphone=0 accessibility=0 dark=- contrast=-") << "an output's monitor is no microphone";
    }
    testing_support::PulseServer withMic(true);
    ASSERT_TRUE(withMic.ready());
    QProcessEnvironment env = nothingRunning();
    env.insert("PULSE_SERVER", withMic.address());
    EXPECT_EQ(probe(env), "microphone=1 accessibility=0 dark=- contrast=-");
}

TEST(GrantsDesktop, AccessibilityNeedsTheBusSwitchedOn)
{
    QTemporaryDir home;
    QProcessEnvironment env = nothingRunning();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("GSETTINGS_BACKEND", "memory");
    env.insert("XDG_DATA_HOME", home.path());
    // A private session: the accessibility bus starts switched off, then is switched on.
    const QString script = QStringLiteral(
        "/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & launcher=$!\n"
        "for i in $(seq 100); do dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
        "org.a11y.Bus.GetAddress >/dev/null 2>&1 && break; sleep 0.05; done\n"
        "\"$1\"\n"
        "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set "
        "string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null\n"
        "\"$1\"\n"
        // Switched off while a watch runs: the watch hears it.
        "\"$1\" watch 2500 >\"$HOME/watch\" & watch=$!\n"
        "for i in $(seq 200); do [ -s \"$HOME/watch\" ] && break; sleep 0.05; done\n"
        "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set "
        "string:org.a11y.Status string:IsEnabled variant:boolean:false >/dev/null\n"
        "wait $watch\n"
        "cat \"$HOME/watch\"\n"
        "kill $launcher; wait $launcher 2>/dev/null\n");
    const QString out = probe(env, "dbus-run-session",
                              {"--", "bash", "-c", script, "probe", QStringLiteral(PELLIX_DESKTOP_PROBE)});
    EXPECT_TRUE(out.startsWith("microphone=0 accessibility=0 dark=- contrast=-\n"
                               "microphone=0 accessibility=1 dark=- contrast=-\n"
                               "microphone=0 accessibility=1\n"
                               "microphone=0 accessibility=0\n"))
        << out.toStdString();
    EXPECT_LT(stallsIn(out).longestMs, kStallMs) << out.toStdString();
}

// The watch hears sources come and go from the server itself, on the one
// connection it keeps.
TEST(GrantsDesktop, WatchFollowsTheServersSources)
{
    testing_support::PulseServer server(false);
    ASSERT_TRUE(server.ready());
    QTemporaryDir data;
    QProcessEnvironment env = nothingRunning();
    env.insert("PULSE_SERVER", server.address());
    env.insert("XDG_DATA_HOME", data.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(PELLIX_DESKTOP_PROBE, {"watch", "6000"});
    ASSERT_TRUE(p.waitForReadyRead(30000));
    EXPECT_EQ(QString::fromUtf8(p.readLine()).trimmed(), "microphone=0 accessibility=0");
    ASSERT_EQ(server.run("pactl", {"load-module", "module-remap-source", "master=out.monitor", "source_name=mic"}), 0);
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString rest = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(rest.startsWith("microphone=1 accessibility=0\n")) << rest.toStdString();
    EXPECT_LT(stallsIn(rest).longestMs, kStallMs) << rest.toStdString();
}

// An audio server that takes the connection and never answers: the watch
// starts within its short bound and the main loop never waits on it again.
TEST(GrantsDesktop, UnansweringAudioServerNeverStallsTheMainLoop)
{
    testing_support::HungPulseServer hung;
    ASSERT_TRUE(hung.listening());
    QTemporaryDir data;
    QProcessEnvironment env = nothingRunning();
    env.insert("PULSE_SERVER", hung.address());
    env.insert("XDG_DATA_HOME", data.path());
    const QString out = probe(env, PELLIX_DESKTOP_PROBE, {"watch", "3500"});
    EXPECT_TRUE(out.startsWith("microphone=0 accessibility=0\n")) << out.toStdString();
    const Stalls stalls = stallsIn(out);
    EXPECT_GE(stalls.startMs, 0) << out.toStdString();
    EXPECT_LT(stalls.startMs, 1000) << out.toStdString();
    EXPECT_GE(stalls.longestMs, 0) << out.toStdString();
    EXPECT_LT(stalls.longestMs, kStallMs) << out.toStdString();
}
