// The main-loop watch tells when the main thread stops turning, names what
// holds it, and tells when it turns again.
#include "platform/MainLoopWatch.h"

#include <QEventLoop>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

// Outside any namespace and not inlined, so the watch can name it.
__attribute__((noinline)) void holdTheMainThreadForTheWatch(int ms)
{
    QThread::msleep(ms);
    asm volatile("");
}

namespace {

// Lets the event loop turn for a while.
void turnFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The watch reports from its own thread for the rest of the process.
struct Lines {
    std::mutex mutex;
    QStringList lines;
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};

} // namespace

TEST(MainLoopWatch, NamesWhatHoldsTheMainThreadAndWhenItTurnsAgain)
{
    static Lines* seen = new Lines;
    platform::MainLoopWatch::start(
        [](const QString& line) {
            std::lock_guard lock(seen->mutex);
            seen->lines << line;
        },
        0.5);
    turnFor(900);
    EXPECT_TRUE(seen->taken().isEmpty()) << "a turning loop is not reported";

    holdTheMainThreadForTheWatch(1500);
    turnFor(700);
    const QStringList lines = seen->taken();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("the main thread has not turned for ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("holdTheMainThreadForTheWatch")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("the main thread turns again after ")) << lines[1].toStdString();
}
