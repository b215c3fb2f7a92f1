// Media control and the media pause against players of our own, each its own
// process, on a private session bus.
#include "PrivateBus.h"
#include "support/TestSupport.h"
#include "platform/FakeScheduler.h"
#include "platform/MediaControl.h"
#include "session/MediaPause.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <gtest/gtest.h>

namespace {

using Status = platform::MediaPlayer::Status;

// One pellix-mpris-player process; calls() is what it was sent so far.
class Player {
public:
    Player(const testing_support::PrivateBus& bus, const QString& name, const QString& status, bool ignore = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process_.setProcessEnvironment(env);
        QStringList args{name, status};
        if (ignore)
            args << QStringLiteral("--ignore");
        process_.start(QStringLiteral(PELLIX_MPRIS_PLAYER), args);
        ready_ = waitFor(QStringLiteral("ready"));
    }
    ~Player()
    {
        process_.kill();
        process_.waitForFinished(2000);
    }
    bool ready() const { return ready_; }
    qint64 pid() const { return process_.processId(); }

    // The user changes the player's state.
    void set(const QString& status)
    {
        process_.write(("set " + status + "\n").toUtf8());
        waitFor(QStringLiteral("set"));
    }
    QStringList calls()
    {
        process_.waitForReadyRead(200);
        read();
        return calls_;
    }

private:
    bool waitFor(const QString& word)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            read();
            if (seen_.removeOne(word))
                return true;
            process_.waitForReadyRead(100);
        }
        return false;
    }
    void read()
    {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line == QLatin1String("ready") || line == QLatin1String("set"))
                seen_ << line;
            else
                calls_ << line;
        }
    }

    QProcess process_;
    bool ready_ = false;
    QStringList seen_;
    QStringList calls_;
};

const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");

} // namespace

TEST(Mpris, ListsPlayersAndSendsPauseAndPlay)
{
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    Player music(bus, "music", "Playing"), video(bus, "video", "Paused"), radio(bus, "radio", "Stopped");
    ASSERT_TRUE(music.ready() && video.ready() && radio.ready());
    auto control = platform::mprisMediaControl(bus.connect());

    auto players = control->players();
    ASSERT_EQ(players.size(), 3);
    EXPECT_EQ(players[0].id, kPrefix + "music");
    EXPECT_EQ(players[0].status, Status::playing);
    EXPECT_EQ(players[1].id, kPrefix + "radio");
    EXPECT_EQ(players[1].status, Status::stopped);
    EXPECT_EQ(players[2].id, kPrefix + "video");
    EXPECT_EQ(players[2].status, Status::paused);

    EXPECT_TRUE(control->pause(kPrefix + "music"));
    EXPECT_EQ(control->players()[0].status, Status::paused);
    EXPECT_TRUE(control->play(kPrefix + "music"));
    EXPECT_EQ(music.calls(), (QStringList{"Pause", "Play"}));
    // Names that are no player are never called.
    EXPECT_FALSE(control->pause(QStringLiteral("org.freedesktop.DBus")));
    EXPECT_FALSE(control->play(kPrefix + "gone"));
}

TEST(Mpris, HungPlayerIsLeftOutWithinTheBound)
{
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    Player music(bus, "music", "Playing"), hung(bus, "hung", "Playing");
    ASSERT_TRUE(music.ready() && hung.ready());
    ::kill(pid_t(hung.pid()), SIGSTOP);
    auto control = platform::mprisMediaControl(bus.connect());
    // The time the caller is held, less any wait for a core on a busy machine.
    testing_support::OwnClock t;
    const auto players = control->players();
    const qint64 took = t.elapsed();
    ::kill(pid_t(hung.pid()), SIGCONT);
    ASSERT_EQ(players.size(), 1);
    EXPECT_EQ(players[0].id, kPrefix + "music");
    EXPECT_LT(took, 5000) << "one bound for all players, not the D-Bus default of 25 s";
}

TEST(Mpris, MediaPauseResumesExactlyWhatItPaused)
{
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    Player music(bus, "music", "Playing"), video(bus, "video", "Paused"), stubborn(bus, "stubborn", "Playing", true);
    ASSERT_TRUE(music.ready() && video.ready() && stubborn.ready());
    platform::FakeScheduler clock;
    MediaPause pause(platform::mprisMediaControl(bus.connect()), clock);
    pause.enabled = true;

    pause.takeStarted();
    clock.advance(1.5);
    EXPECT_EQ(pause.paused(), QSet<QString>{kPrefix + "music"});
    pause.takeEnded();
    clock.runPending();
    EXPECT_EQ(music.calls(), (QStringList{"Pause", "Play"}));
    EXPECT_EQ(video.calls(), QStringList());
    EXPECT_EQ(stubborn.calls(), QStringList{"Pause"}) << "never paused, so never played";

    // The user plays the music again during the next take: it is left alone.
    pause.takeStarted();
    clock.advance(1);
    music.set("Playing");
    clock.advance(1);
    pause.takeEnded();
    clock.runPending();
    EXPECT_EQ(music.calls(), (QStringList{"Pause", "Play", "Pause"}));
}
