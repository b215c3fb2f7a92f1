#include "foundation/Permissions.h"
#include "platform/FakeScheduler.h"
#include "platform/Grants.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class PermissionsTest : public ::testing::Test {
protected:
    PermissionsTest()
    {
        QDir().mkpath(support.path());
        watch.onChange = [this](Permissions::State s) { changes.push_back(s); };
        watch.onNeedsRelaunch = [this] { ++relaunchOffers; };
    }
    ~PermissionsTest() override
    {
    }

    // The diagnostic lines written so far, without their times.
    QStringList logLines() const
    {
        QStringList out;
        const QString text = QString::fromUtf8(testing_support::readFile(support.file("hotkeys.log")));
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
            out << line.section(" permissions: ", 1);
        return out;
    }
    void changeStore() { grants.changedAt = clock.now(); }

    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeGrants grants;
    Permissions watch;
    std::vector<Permissions::State> changes;
    int relaunchOffers = 0;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::Grants> withGrants{grants};
};

} // namespace

TEST_F(PermissionsTest, GrantSeenInProcessNeedsNoRestart)
{
    grants.microphone = true;
    watch.start();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (Permissions::State{true, false}));
    EXPECT_TRUE(logLines().value(0).startsWith("launch trusted=false system="));

    clock.advance(3);
    EXPECT_EQ(changes.size(), 1u) << "nothing changed, nothing reported";
    grants.accessibility = true;
    changeStore();
    clock.advance(1);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], (Permissions::State{true, true}));
    clock.advance(10);
    EXPECT_EQ(relaunchOffers, 0);
    EXPECT_EQ(logLines().mid(1), QStringList{"accessibility changed in-process → true"});
}

TEST_F(PermissionsTest, InvisibleGrantOffersOneRestartAfterSixSeconds)
{
    watch.start();
    clock.advance(2);
    changeStore(); // the user granted it, but this process keeps reading false
    clock.advance(1);
    EXPECT_EQ(logLines().last(), "permission database changed; watching for the grant");
    clock.advance(5);
    EXPECT_EQ(relaunchOffers, 0);
    clock.advance(1);
    EXPECT_EQ(relaunchOffers, 1);
    EXPECT_EQ(logLines().last(), "grant not visible after 6s; offering a restart");
    changeStore();
    clock.advance(20);
    EXPECT_EQ(relaunchOffers, 1) << "one offer per run";
}

TEST_F(PermissionsTest, GrantLandingDuringTheWaitCancelsTheOffer)
{
    watch.start();
    clock.advance(1);
    changeStore();
    clock.advance(1);
    clock.advance(3);
    grants.accessibility = true;
    clock.advance(1);
    clock.advance(10);
    EXPECT_EQ(relaunchOffers, 0);
    EXPECT_EQ(logLines().last(), "grant landed without a relaunch");
}

TEST_F(PermissionsTest, RevocationRearmsButIgnoresItsOwnStoreChange)
{
    grants.accessibility = true;
    watch.start();
    clock.advance(1);
    grants.accessibility = false;
    changeStore(); // the revocation itself
    clock.advance(1);
    EXPECT_EQ(logLines().last(), "accessibility changed in-process → false");
    EXPECT_EQ(changes.back(), (Permissions::State{false, false}));
    clock.advance(1);
    changeStore(); // still inside the 3 seconds
    clock.advance(1);
    EXPECT_EQ(logLines().last(), "accessibility changed in-process → false") << "no wait starts";
    clock.advance(2);
    changeStore();
    clock.advance(1);
    EXPECT_EQ(logLines().last(), "permission database changed; watching for the grant");
    clock.advance(6);
    EXPECT_EQ(relaunchOffers, 1);
}

TEST_F(PermissionsTest, RefusedRecordingHoldsTheMicrophoneOffUntilOneWorks)
{
    grants.accessibility = true;
    watch.start();
    watch.microphoneFailed(); // not authorised: marked
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes.back().microphone);
    grants.microphone = true; // the user allows it
    clock.advance(3);
    EXPECT_FALSE(watch.state.microphone) << "stays off in the poll";
    EXPECT_EQ(changes.size(), 2u);
    watch.microphoneWorked();
    EXPECT_TRUE(watch.state.microphone);
    EXPECT_EQ(changes.size(), 3u);

    watch.microphoneFailed(); // authorised: changes nothing, calls nothing
    watch.microphoneWorked();
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_TRUE(watch.state.microphone);
}

// The settings buttons start the desktop's own settings program on the
// matching page; an address with no known page starts nothing.
TEST(PermissionsOpen, StartsTheSettingsProgramForThePage)
{
    QTemporaryDir bin;
    const QString said = bin.filePath("said");
    testing_support::writeFile(bin.filePath("pavucontrol"),
                               QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(said).toUtf8());
    QFile::setPermissions(bin.filePath("pavucontrol"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());

    Permissions::open(Permissions::accessibilityPane); // no accessibility settings program here
    Permissions::open(Permissions::privacyPanes + "Privacy_Reminders");
    Permissions::open("not an address");
    Permissions::open(Permissions::microphonePane);
    qputenv("PATH", path);

    QDeadlineTimer deadline(30000);
    while (!testing_support::readFile(said).endsWith('\n') && !deadline.hasExpired())
        QThread::msleep(20);
    QThread::msleep(100); // a second start would have written by now
    EXPECT_EQ(testing_support::readFile(said), "--tab=4\n");
}
