#include "platform/FakeMediaControl.h"
#include "platform/FakeScheduler.h"
#include "session/MediaPause.h"
#include "support/HungPeer.h"

#include <gtest/gtest.h>

namespace {

using platform::FakeMediaControl;
using platform::MediaPlayer;
using Status = MediaPlayer::Status;

const QString A = QStringLiteral("org.mpris.MediaPlayer2.a");
const QString B = QStringLiteral("org.mpris.MediaPlayer2.b");

struct Rig {
    Rig()
    {
        auto control = std::make_unique<FakeMediaControl>();
        media = control.get();
        pause = std::make_unique<MediaPause>(std::move(control), clock);
        pause->enabled = true;
        pause->onLog = [this](const QString& line) { log << line; };
    }
    // The media pause works on its queue: each call is run through.
    void start()
    {
        pause->takeStarted();
        clock.runPending();
    }
    void end()
    {
        pause->takeEnded();
        clock.runPending();
    }
    platform::FakeScheduler clock;
    FakeMediaControl* media;
    std::unique_ptr<MediaPause> pause;
    QStringList log;
};

} // namespace

// One take: players as they stand at the start, something that happens two
// seconds in, the take's length, and the calls the players get.
TEST(MediaPause, TakesFromStartToEnd)
{
    struct Case {
        const char* what;
        QList<MediaPlayer> players;
        QSet<QString> ignoring;
        std::function<void(FakeMediaControl&)> during;
        double seconds;
        QStringList calls;
    };
    const auto nothing = [](FakeMediaControl&) {};
    const Case cases[] = {
        {"nothing playing", {{A, Status::paused}, {B, Status::stopped}}, {}, nothing, 5, {}},
        {"paused by us and still paused", {{A, Status::playing}}, {}, nothing, 5, {"pause " + A, "play " + A}},
        {"only the playing ones are touched",
         {{A, Status::playing}, {B, Status::paused}},
         {},
         nothing,
         5,
         {"pause " + A, "play " + A}},
        {"the user plays it again", {{A, Status::playing}}, {}, [](FakeMediaControl& m) { m.set(A, Status::playing); },
         5, {"pause " + A}},
        {"another player starts during the take",
         {{A, Status::playing}, {B, Status::paused}},
         {},
         [](FakeMediaControl& m) { m.set(B, Status::playing); },
         5,
         {"pause " + A}},
        // A player that never paused is never sent Play: it might start playback.
        {"a player that ignores the pause", {{A, Status::playing}}, {A}, nothing, 5, {"pause " + A}},
        {"of two, only the one that paused is resumed",
         {{A, Status::playing}, {B, Status::playing}},
         {B},
         nothing,
         5,
         {"pause " + A, "pause " + B, "play " + A}},
        {"a player that quits during the take", {{A, Status::playing}}, {}, [](FakeMediaControl& m) { m.remove(A); },
         5, {"pause " + A}},
        {"a player that stops instead of pausing", {{A, Status::playing}}, {A},
         [](FakeMediaControl& m) { m.set(A, Status::stopped); }, 5, {"pause " + A}},
        {"a slow player that pauses late", {{A, Status::playing}}, {A},
         [](FakeMediaControl& m) { m.set(A, Status::paused); }, 5, {"pause " + A, "play " + A}},
        {"a take shorter than the first look", {{A, Status::playing}}, {}, nothing, -1, {"pause " + A, "play " + A}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.media->table = c.players;
        rig.media->ignoring = c.ignoring;
        rig.start();
        if (c.seconds >= 0) {
            rig.clock.advance(2);
            c.during(*rig.media);
            rig.clock.advance(c.seconds);
        } else {
            rig.clock.advance(0.2);
        }
        rig.end();
        EXPECT_EQ(rig.media->calls, c.calls) << c.what << "\n" << rig.log.join('\n').toStdString();
        EXPECT_FALSE(rig.pause->active()) << c.what;
        EXPECT_FALSE(rig.pause->watching()) << c.what;
    }
}

TEST(MediaPause, WatchGivesUpAfterTenSeconds)
{
    Rig rig;
    rig.media->table = {{A, Status::playing}};
    rig.media->ignoring = {A};
    rig.start();
    rig.clock.advance(9.6);
    EXPECT_TRUE(rig.pause->watching());
    rig.clock.advance(1);
    EXPECT_FALSE(rig.pause->watching());
    EXPECT_TRUE(rig.log.contains(QStringLiteral("media: no visible effect after 10s")));
    // Pausing after the watch ended is not ours to undo.
    rig.media->set(A, Status::paused);
    rig.end();
    EXPECT_EQ(rig.media->calls, QStringList{"pause " + A});
}

TEST(MediaPause, SwitchAndRepeatRules)
{
    {
        Rig rig; // switched off: nothing at all
        rig.pause->enabled = false;
        rig.media->table = {{A, Status::playing}};
        rig.start();
        rig.clock.advance(2);
        rig.end();
        EXPECT_TRUE(rig.media->calls.isEmpty());
        EXPECT_TRUE(rig.log.isEmpty());
    }
    {
        Rig rig; // a second start during a take is ignored
        rig.media->table = {{A, Status::playing}};
        rig.start();
        rig.clock.advance(1);
        rig.media->set(B, Status::playing);
        rig.start();
        EXPECT_EQ(rig.pause->before(), QSet<QString>{A});
        rig.media->remove(B);
        rig.end();
        EXPECT_EQ(rig.media->calls, (QStringList{"pause " + A, "play " + A}));
        rig.end(); // a second end does nothing
        EXPECT_EQ(rig.media->calls.size(), 2);
    }
    {
        Rig rig; // switching off during a take still restores at its end
        rig.media->table = {{A, Status::playing}};
        rig.start();
        rig.clock.advance(1);
        rig.pause->enabled = false;
        rig.end();
        EXPECT_EQ(rig.media->calls, (QStringList{"pause " + A, "play " + A}));
    }
}

TEST(MediaPause, LogLines)
{
    Rig rig;
    rig.media->table = {{B, Status::playing}, {A, Status::playing}};
    rig.start();
    rig.clock.advance(1);
    rig.end();
    EXPECT_EQ(rig.log, (QStringList{"media: pressing pause; playing [" + A + ", " + B + "]", "media: paused " + A,
                                    "media: paused " + B, "media: resuming " + A, "media: resuming " + B}));
}

// Players answer over D-Bus and may take their time: the start and the end
// of a take return while every player hangs, and the players hear what they
// were to hear, in order, once they answer.
TEST(MediaPause, HungPlayersNeverHoldTheMainThread)
{
    platform::QtScheduler threads;
    auto control = std::make_unique<FakeMediaControl>();
    FakeMediaControl& media = *control;
    media.table = {{A, Status::playing}};
    testing_support::HungPeer peer;
    media.onCall = [&] { peer.enter(); };
    auto pause = std::make_unique<MediaPause>(std::move(control), threads);
    pause->enabled = true;

    peer.hang();
    pause->takeStarted();
    pause->takeEnded();
    EXPECT_EQ(peer.answered(), 0) << "both returned while the players hung";
    peer.release();
    pause.reset(); // what was handed over runs out
    EXPECT_EQ(media.calls, (QStringList{"pause " + A, "play " + A}));
    EXPECT_EQ(peer.onMain(), 0);
}
