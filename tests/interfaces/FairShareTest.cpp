// Sharing connection slots between clients: who gives way when they are
// full, in fixed cases and over seeded runs of clients opening, moving along
// and letting go of connections.
#include "session/FairShare.h"

#include <QHash>

#include <gtest/gtest.h>

#include <random>

using FairShare::Holder;
using FairShare::Stage;

TEST(FairShare, TheClientHoldingTheMostGivesWay)
{
    struct Case {
        const char* name;
        QList<Holder> holders;
        QString newcomer;
        std::optional<quint64> givesWay;
    };
    const QList<Case> cases{
        {"a crowd's oldest attempt makes room for a script",
         {{1, "crowd", Stage::header, 5}, {2, "crowd", Stage::header, 3}, {3, "script", Stage::header, 1}},
         "script", 2},
        {"the crowd's newcomer replaces its own oldest attempt",
         {{1, "crowd", Stage::header, 5}, {2, "crowd", Stage::header, 3}, {3, "script", Stage::header, 1}},
         "crowd", 2},
        {"with nothing of its own still starting, the crowd's newcomer is turned away",
         {{1, "crowd", Stage::body, 5}, {2, "crowd", Stage::waiting, 3}, {3, "script", Stage::header, 1}},
         "crowd", std::nullopt},
        {"a client holding as many as the newcomer's would gives way",
         {{1, "a", Stage::body, 5}, {2, "b", Stage::header, 9}}, "c", 2},
        {"among those holding the most, what came least far goes",
         {{1, "a", Stage::body, 1}, {2, "a", Stage::body, 2}, {3, "b", Stage::answer, 8}, {4, "b", Stage::waiting, 0}},
         "c", 3},
        {"a reply not taken goes before a body",
         {{1, "a", Stage::body, 1}, {2, "a", Stage::answer, 9}}, "b", 2},
        {"the body silent longest goes first",
         {{1, "a", Stage::body, 7}, {2, "a", Stage::body, 4}, {3, "a", Stage::waiting, 1}}, "b", 2},
        {"of requests waiting for their answer, the newest goes",
         {{1, "a", Stage::waiting, 2}, {2, "a", Stage::waiting, 6}, {3, "a", Stage::waiting, 4}}, "b", 2},
        {"one client alone with the newcomer: its oldest attempt",
         {{1, "a", Stage::header, 2}, {2, "a", Stage::header, 1}}, "a", 2},
        {"an attempt accepted a moment ago goes after everything else of its client's",
         {{1, "a", Stage::header, 9, true}, {2, "a", Stage::waiting, 1}, {3, "a", Stage::header, 5}}, "b", 3},
        {"clients holding one each (connections that could not be named): a script's new attempt stays",
         {{1, "script", Stage::header, 9, true}, {2, "c1", Stage::body, 4}, {3, "c2", Stage::waiting, 2}}, "c3", 2},
        {"only new attempts: the oldest of them",
         {{1, "a", Stage::header, 9, true}, {2, "b", Stage::header, 8, true}}, "c", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FairShare::giveWay(c.holders, c.newcomer), c.givesWay) << c.name;
}

// Every choice over thousands of seeded runs: the slot comes from a client
// holding the most, counting the newcomer with its own, and never from one
// that would then hold fewer than the newcomer's; a newcomer is turned away
// only when its own client would hold strictly the most and has no older
// attempt still sending its header block. Within the client that gives way,
// nothing of it comes less far than what goes.
TEST(FairShare, NoClientGivesWayToOneThatWouldHoldMore)
{
    const auto rank = [](const Holder& h) { return h.stage == Stage::header && h.fresh ? 4 : int(h.stage); };
    for (unsigned seed = 1; seed <= 4000; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const int limit = 1 + pick(8);
        const int clients = 1 + pick(4);
        QList<Holder> held;
        quint64 next = 0;
        for (int step = 1; step <= 150; ++step) {
            const int action = pick(100);
            if (action < 20 && !held.isEmpty()) {
                held.removeAt(pick(int(held.size())));
                continue;
            }
            if (action < 45 && !held.isEmpty()) {
                Holder& moved = held[pick(int(held.size()))];
                moved.stage = Stage(pick(4));
                moved.since = step;
                moved.fresh = moved.stage == Stage::header && pick(2) == 0;
                continue;
            }
            const QString client = QString::number(pick(clients));
            const Holder newcomer{++next, client, Stage::header, double(step), pick(2) == 0};
            if (held.size() < limit) {
                held << newcomer;
                continue;
            }
            QHash<QString, int> counts;
            for (const Holder& h : held)
                ++counts[h.client];
            const int mine = counts.value(client) + 1;
            int most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.key() != client)
                    most = std::max(most, it.value());
            const bool ownAttempt = std::any_of(held.cbegin(), held.cend(), [&](const Holder& h) {
                return h.client == client && h.stage == Stage::header;
            });
            const std::optional<quint64> victim = FairShare::giveWay(held, client);
            if (!victim) {
                ASSERT_GT(mine, most);
                ASSERT_FALSE(ownAttempt);
                continue;
            }
            const auto at = std::find_if(held.cbegin(), held.cend(), [&](const Holder& h) { return h.id == *victim; });
            ASSERT_NE(at, held.cend());
            const Holder gone = *at;
            if (gone.client == client) {
                ASSERT_GT(mine, most);
                ASSERT_EQ(gone.stage, Stage::header);
            } else {
                ASSERT_EQ(counts.value(gone.client), most);
                ASSERT_GE(most, mine);
            }
            for (const Holder& h : held) {
                if (h.client != gone.client || h.id == gone.id)
                    continue;
                if (gone.client == client && h.stage != Stage::header)
                    continue;
                ASSERT_LE(rank(gone), rank(h)) << "what came further went first";
                if (rank(gone) == rank(h) && gone.stage == Stage::waiting)
                    ASSERT_GE(gone.since, h.since);
                else if (rank(gone) == rank(h))
                    ASSERT_LE(gone.since, h.since);
            }
            held.removeAt(at - held.cbegin());
            held << newcomer;
        }
    }
}
