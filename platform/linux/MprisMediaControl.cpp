// MediaControl over MPRIS: every org.mpris.MediaPlayer2.* name on the bus.
#include "platform/MediaControl.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMap>
#include <QSet>

#include <optional>

#include <unistd.h>

namespace platform {
namespace {

// How long a player may take to answer. The calls run on the media pause's
// own queue, never on the main thread, so the bound only has to keep a hung
// player from holding that queue, and is long enough for a live player on a
// computer with every core busy.
constexpr int kAnswerMs = 1000;
const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kBus = QStringLiteral("org.freedesktop.DBus");

std::optional<MediaPlayer::Status> statusFrom(const QString& raw)
{
    if (raw == QLatin1String("Playing"))
        return MediaPlayer::Status::playing;
    if (raw == QLatin1String("Paused"))
        return MediaPlayer::Status::paused;
    if (raw == QLatin1String("Stopped"))
        return MediaPlayer::Status::stopped;
    return std::nullopt;
}

class MprisMediaControl final : public MediaControl {
public:
    explicit MprisMediaControl(QDBusConnection bus) : bus_(std::move(bus)) {}

    QList<MediaPlayer> players() override
    {
        if (!bus_.isConnected())
            return {};
        auto list = QDBusMessage::createMethodCall(kBus, QStringLiteral("/org/freedesktop/DBus"), kBus,
                                                   QStringLiteral("ListNames"));
        const QDBusMessage names = bus_.call(list, QDBus::Block, kAnswerMs);
        if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
            return {};
        QStringList ids;
        for (const QString& name : names.arguments().first().toStringList())
            if (name.startsWith(kPrefix))
                ids << name;
        ids.sort();

        // Ask every player at once, then wait: one slow player costs one bound.
        struct Asked {
            QString id;
            QDBusPendingCall owner, pid, status;
        };
        QList<Asked> asked;
        for (const QString& id : ids) {
            auto owner = QDBusMessage::createMethodCall(kBus, QStringLiteral("/org/freedesktop/DBus"), kBus,
                                                        QStringLiteral("GetNameOwner"));
            owner << id;
            auto pid = QDBusMessage::createMethodCall(kBus, QStringLiteral("/org/freedesktop/DBus"), kBus,
                                                      QStringLiteral("GetConnectionUnixProcessID"));
            pid << id;
            auto status = QDBusMessage::createMethodCall(id, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Get"));
            status << kPlayer << QStringLiteral("PlaybackStatus");
            asked.append({id, bus_.asyncCall(owner, kAnswerMs), bus_.asyncCall(pid, kAnswerMs),
                          bus_.asyncCall(status, kAnswerMs)});
        }
        QList<MediaPlayer> out;
        QSet<QString> owners;
        const quint32 self = quint32(::getpid());
        for (Asked& a : asked) {
            QDBusPendingReply<QDBusVariant> status(a.status);
            QDBusPendingReply<QString> owner(a.owner);
            QDBusPendingReply<quint32> pid(a.pid);
            status.waitForFinished();
            owner.waitForFinished();
            pid.waitForFinished();
            if (status.isError() || owner.isError())
                continue;
            if (pid.isValid() && pid.value() == self)
                continue;
            // One player may hold several names; it counts once.
            if (owners.contains(owner.value()))
                continue;
            const auto s = statusFrom(status.value().variant().toString());
            if (!s)
                continue;
            owners.insert(owner.value());
            out.append({a.id, *s});
        }
        return out;
    }

    bool pause(const QString& id) override { return send(id, QStringLiteral("Pause")); }
    bool play(const QString& id) override { return send(id, QStringLiteral("Play")); }

private:
    bool send(const QString& id, const QString& method)
    {
        if (!id.startsWith(kPrefix) || !bus_.isConnected())
            return false;
        auto call = QDBusMessage::createMethodCall(id, kPath, kPlayer, method);
        return bus_.call(call, QDBus::Block, kAnswerMs).type() == QDBusMessage::ReplyMessage;
    }

    QDBusConnection bus_;
};

} // namespace

std::unique_ptr<MediaControl> mprisMediaControl()
{
    return mprisMediaControl(QDBusConnection::sessionBus());
}

std::unique_ptr<MediaControl> mprisMediaControl(const QDBusConnection& bus)
{
    return std::make_unique<MprisMediaControl>(bus);
}

} // namespace platform
