// pellix-mpris-player NAME STATUS [--ignore]: a media player of our own for
// tests. It owns org.mpris.MediaPlayer2.NAME on DBUS_SESSION_BUS_ADDRESS with
// the PlaybackStatus STATUS, prints "ready", then every Pause/Play it is sent
// ("Pause", "Play"); with --ignore it takes them without changing. A line
// "set <Status>" on standard input changes the status (the user at work).
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

class Player : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
public:
    Player(QString status, bool ignore) : status_(std::move(status)), ignore_(ignore) {}
    QString playbackStatus() const { return status_; }

    void set(const QString& status)
    {
        if (status == status_)
            return;
        status_ = status;
        auto changed = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.mpris.MediaPlayer2.Player")
                << QVariantMap{{QStringLiteral("PlaybackStatus"), status_}} << QStringList();
        QDBusConnection::sessionBus().send(changed);
    }

public slots:
    Q_SCRIPTABLE void Pause() { heard(QStringLiteral("Pause"), QStringLiteral("Paused")); }
    Q_SCRIPTABLE void Play() { heard(QStringLiteral("Play"), QStringLiteral("Playing")); }
    Q_SCRIPTABLE void PlayPause()
    {
        heard(QStringLiteral("PlayPause"), status_ == QLatin1String("Playing") ? QStringLiteral("Paused")
                                                                                : QStringLiteral("Playing"));
    }

private:
    void heard(const QString& call, const QString& next)
    {
        std::printf("%s\n", qPrintable(call));
        std::fflush(stdout);
        if (!ignore_)
            set(next);
    }

    QString status_;
    bool ignore_;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    Player player(args.at(2), args.contains(QStringLiteral("--ignore")));
    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player,
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + args.at(1)))
        return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[128];
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("set ")))
            player.set(text.mid(4));
        std::printf("set\n");
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "MprisPlayer.moc"
