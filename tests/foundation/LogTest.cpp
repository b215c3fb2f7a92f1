#include "foundation/Permissions.h"
#include "platform/FakeScheduler.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using testing_support::readFile;

TEST(Log, AppendsExactLinesAndSwallowsMissingFolder)
{
    testing_support::TempSupport support;
    platform::FakeScheduler clock(QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC));
    const testing_support::Installed<platform::Scheduler> withClock(clock);

    Permissions::log("hotkeys: event tap up");  // folder missing: nothing, no crash
    EXPECT_FALSE(QFile::exists(support.file("hotkeys.log")));

    QDir().mkpath(support.path());
    Permissions::log("hotkeys: event tap up — taken");
    Permissions::log("");
    Permissions::log("two\nlines");
    EXPECT_EQ(QString::fromUtf8(readFile(support.file("hotkeys.log"))),
              "2026-03-01T09:15:02Z permissions: hotkeys: event tap up — taken\n"
              "2026-03-01T09:15:02Z permissions: \n"
              "2026-03-01T09:15:02Z permissions: two\nlines\n");
}

TEST(Log, ConcurrentLinesStayWhole)
{
    testing_support::TempSupport support;
    QDir().mkpath(support.path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                Permissions::log(QStringLiteral("engine: thread %1 line %2 %3").arg(t).arg(i).arg(QString(200, 'x')));
        });
    for (auto& th : threads)
        th.join();
    const auto lines = QString::fromUtf8(readFile(support.file("hotkeys.log"))).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 800);
    for (const auto& line : lines)
        EXPECT_TRUE(line.endsWith(QString(200, 'x'))) << line.toStdString();
}
