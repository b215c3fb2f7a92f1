// PulseServer: a private PulseAudio server for one test, with a null output
// ("out") and, when asked, a microphone ("mic") that hears that output, made
// the default input, so what plays into "out" is what a recorder hears. Its
// runtime folder is its own, so several test runs go on side by side.
// clientEnvironment() points a client process at it; useInThisProcess()
// points this process's libpulse clients at it.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

class PulseServer {
public:
    explicit PulseServer(bool withMicrophone) : dir_(QStringLiteral("/tmp/pellix-pulse-XXXXXX"))
    {
        QString script = QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                        "load-module module-null-sink sink_name=out rate=44100\n")
                             .arg(socket());
        if (withMicrophone)
            script += QStringLiteral("load-module module-remap-source master=out.monitor source_name=mic\n"
                                     "set-default-sink out\n"
                                     "set-default-source mic\n");
        QFile f(dir_.filePath(QStringLiteral("default.pa")));
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(script.toUtf8());
        f.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.filePath(QStringLiteral("state")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        server_.setProcessEnvironment(env);
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")));
        // The server ends with the test even when the test is killed.
        server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server_.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("-F"), f.fileName(), QStringLiteral("--daemonize=no"),
                       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                       QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr")});
        // Ready once a client gets an answer (long, for a machine with every
        // core busy).
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && server_.state() != QProcess::NotRunning) {
            if (QFile::exists(socket()) && run(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0) {
                ready_ = true;
                break;
            }
            QThread::msleep(50);
        }
    }
    ~PulseServer()
    {
        server_.terminate();
        if (!server_.waitForFinished(3000))
            server_.kill();
        server_.waitForFinished(1000);
    }

    bool ready() const { return ready_; }
    QString socket() const { return dir_.filePath(QStringLiteral("native")); }
    QString address() const { return QStringLiteral("unix:") + socket(); }

    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        env.insert(QStringLiteral("HOME"), dir_.path());
        return env;
    }
    void useInThisProcess() const { qputenv("PULSE_SERVER", address().toUtf8()); }

    // Runs a client program against this server; its exit code.
    int run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(clientEnvironment());
        p.start(program, args);
        if (!p.waitForFinished(30000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // What a client program printed (empty when it failed).
    QString output(const QString& program, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(clientEnvironment());
        p.start(program, args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // A program's record stream is open: a source output with a client (the
    // microphone's own remapping has none).
    bool recording() const
    {
        const QString outputs = output(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                                 QStringLiteral("source-outputs")});
        for (const QString& line : outputs.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.section(QLatin1Char('\t'), 2, 2) != QLatin1String("-"))
                return true;
        }
        return false;
    }

    // Starts playing a sound file into the default output; the player is the caller's to wait for.
    void play(const QString& file, QProcess& player) const
    {
        player.setProcessEnvironment(clientEnvironment());
        player.start(QStringLiteral("paplay"), {file});
    }

private:
    QTemporaryDir dir_;
    QProcess server_;
    bool ready_ = false;
};

// An audio server that takes every connection and never answers: it only
// listens, and connections wait in its backlog.
class HungPulseServer {
public:
    HungPulseServer()
    {
        const QByteArray path = QFile::encodeName(dir_.filePath(QStringLiteral("hung")));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                     && ::listen(fd_, 4) == 0;
        address_ = "unix:" + path;
    }
    ~HungPulseServer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool listening() const { return listening_; }
    QString address() const { return QString::fromUtf8(address_); }
    void useInThisProcess() const { qputenv("PULSE_SERVER", address_); }

private:
    QTemporaryDir dir_;
    int fd_ = -1;
    bool listening_ = false;
    QByteArray address_;
};

} // namespace testing_support
