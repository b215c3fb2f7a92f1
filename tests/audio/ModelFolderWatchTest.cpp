// The models folder is watched: a file copied in by hand is told once it has
// settled, not at every piece the copy writes; a removal is told too.
#include "audio/ModelFolderWatch.h"

#include "support/TestSupport.h"

#include "../foundation/LocalHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::waitUntil;

TEST(ModelFolderWatch, ACopyIsToldOnceItSettledAndARemovalToo)
{
    QTemporaryDir root;
    const QString folder = root.filePath("Pellix/models");
    int told = 0;
    qint64 toldAt = -1;
    QElapsedTimer clock;
    clock.start();
    // The pieces come 100 ms apart; the settling time is far longer, so a
    // busy machine that holds this thread a while between two of them still
    // writes them well within it.
    constexpr int settle = 1500;
    ModelFolderWatch watch(folder, [&] { ++told; toldAt = clock.elapsed(); }, settle);
    EXPECT_TRUE(QDir(folder).exists()) << "made when missing";

    // A copy that writes its file in pieces, 100 ms apart.
    QFile copy(folder + "/ggml-small.en.bin");
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    qint64 lastWrite = 0;
    for (int i = 0; i < 5; ++i) {
        copy.write(QByteArray(64 * 1024, 'm'));
        copy.flush();
        lastWrite = clock.elapsed();
        waitUntil([] { return false; }, 100);
    }
    copy.close();
    lastWrite = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    waitUntil([] { return false; }, 2 * settle);
    EXPECT_EQ(told, 1);
    EXPECT_GE(toldAt, lastWrite);

    QFile::remove(folder + "/ggml-small.en.bin");
    EXPECT_TRUE(waitUntil([&] { return told == 2; }));
}
