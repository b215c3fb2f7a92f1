// A second launch reaching the running copy: only the one request counts,
// callers that say something else or nothing at all are let go, and asking
// where nobody listens fails at once.
#include "platform/ReopenChannel.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ReopenChannel, ComesForwardOnlyWhenAsked)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("pellix.socket"));
    // A socket left by a copy that crashed is replaced.
    testing_support::writeFile(path, "stale");
    int asked = 0;
    auto channel = platform::ReopenChannel::listen(path, [&] { ++asked; });
    ASSERT_TRUE(channel);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions()) << "the socket is its owner's alone";

    EXPECT_TRUE(platform::ReopenChannel::askToReopen(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, testing_support::kHangMs));

    // Other words, and a caller that never finishes, change nothing; the
    // silent one is hung up on.
    QLocalSocket other;
    other.connectToServer(path);
    ASSERT_TRUE(other.waitForConnected(30000));
    other.write("quit!!\n");
    other.flush();
    QLocalSocket silent;
    silent.connectToServer(path);
    ASSERT_TRUE(silent.waitForConnected(30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }, testing_support::kHangMs));
    EXPECT_EQ(asked, 1);

    EXPECT_TRUE(platform::ReopenChannel::askToReopen(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 2; }, testing_support::kHangMs));

    channel.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    // Not held waiting: time spent waiting for a core on a busy machine is
    // not the channel's.
    testing_support::OwnClock clock;
    EXPECT_FALSE(platform::ReopenChannel::askToReopen(path));
    EXPECT_LT(clock.elapsed(), 500) << "nobody listening is told at once";
}

} // namespace
