// The speech-model catalogue: look-up, the model actually used, removal and
// the free-space test.
#include "EngineFolder.h"

#include "audio/ModelStore.h"
#include "foundation/Paths.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace audio_tests;

TEST(ModelStore, CatalogueAndLookUp)
{
    QStringList ids;
    for (const auto& m : ModelStore::models())
        ids << m.id;
    EXPECT_EQ(ids, (QStringList{"quick", "clear", "sharp", "precise"}));
    EXPECT_EQ(ModelStore::model("sharp").file, "ggml-large-v3-turbo.bin");
    EXPECT_EQ(ModelStore::model("sharp").badge, QString("Best for most people"));
    EXPECT_EQ(ModelStore::model("turbo").id, "clear");
    EXPECT_EQ(ModelStore::model("").id, "clear");
    for (const auto& m : ModelStore::models()) {
        EXPECT_EQ(m.bundled, m.id == "quick");
        // Every model downloads, Quick too, so every one carries its digest.
        ASSERT_TRUE(m.sha256.has_value()) << m.id.toStdString();
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(*m.sha256).hasMatch());
    }
    EXPECT_EQ(ModelStore::model("quick").sha256, "921e4cf8686fdd993dcd081a5da5b6c365bfde1162e72b08d75ac75289920b1f");
    EXPECT_EQ(ModelStore::model("clear").bytes, 487'614'201);
}

TEST(ModelStore, ResolvesToWhatIsOnDisk)
{
    EngineFolder folder;
    const QString models = Paths::modelsDir();
    // Without the shipped model in the resources the quick model lives in the models folder.
    EXPECT_EQ(ModelStore::model("quick").url(), models + "/ggml-tiny.en.bin");
    EXPECT_EQ(ModelStore::model("clear").url(), models + "/ggml-small.en.bin");

    EXPECT_EQ(ModelStore::resolved("precise").id, "quick");  // nothing on disk at all
    testing_support::writeFile(folder.file("share/pellix/models/ggml-tiny.en.bin"), "tiny");
    EXPECT_EQ(ModelStore::model("quick").url(), folder.file("share/pellix/models/ggml-tiny.en.bin"));
    for (const char* id : {"quick", "clear", "sharp", "precise", "unknown"})
        EXPECT_EQ(ModelStore::resolved(id).id, "quick") << id;

    testing_support::writeFile(models + "/ggml-small.en.bin", "small");
    EXPECT_EQ(ModelStore::resolved("precise").id, "clear");
    EXPECT_EQ(ModelStore::resolved("quick").id, "quick");
    testing_support::writeFile(models + "/ggml-large-v3.bin", "large");
    EXPECT_EQ(ModelStore::resolved("precise").id, "precise");
}

TEST(ModelStore, RemovesOnlyDownloadedFiles)
{
    EngineFolder folder;
    const QString models = Paths::modelsDir();
    testing_support::writeFile(models + "/ggml-tiny.en.bin", "tiny");
    testing_support::writeFile(models + "/ggml-small.en.bin", "small");
    EXPECT_FALSE(ModelStore::remove(ModelStore::model("quick")));
    EXPECT_TRUE(QFile::exists(models + "/ggml-tiny.en.bin"));
    EXPECT_TRUE(ModelStore::remove(ModelStore::model("clear")));
    EXPECT_FALSE(QFile::exists(models + "/ggml-small.en.bin"));
    EXPECT_FALSE(ModelStore::remove(ModelStore::model("clear")));
    EXPECT_FALSE(ModelStore::remove(ModelStore::model("sharp")));
}

TEST(ModelStore, NeedsTheModelPlusHalfAGigabyteFree)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto& clear = ModelStore::model("clear");
    EXPECT_EQ(ModelStore::spaceProblem(clear, 900'000'000), "This needs 487.6 MB and you have 900 MB free.");
    EXPECT_EQ(ModelStore::spaceProblem(clear, 987'614'200), "This needs 487.6 MB and you have 987.6 MB free.");
    EXPECT_EQ(ModelStore::spaceProblem(clear, 987'614'201), std::nullopt);
    EXPECT_EQ(ModelStore::spaceProblem(clear, std::nullopt), std::nullopt);
    EXPECT_EQ(ModelStore::spaceProblem(ModelStore::model("precise"), 2'000'000'000),
              "This needs 3.1 GB and you have 2 GB free.");

    struct Case {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},          {1, "1 byte"},           {999, "999 bytes"},
                 {1'000, "1 KB"},         {77'704'715, "77.7 MB"}, {1'624'555'275, "1.62 GB"},
                 {1'000'000'000, "1 GB"}, {2'500'000'000'000, "2.5 TB"}};
    for (const auto& c : cases)
        EXPECT_EQ(ModelStore::byteCount(c.bytes), c.text) << c.bytes;
    QLocale::setDefault(QLocale::system());

    // The real question about the support folder's volume answers something sensible.
    EngineFolder folder;
    const auto tooBig = ModelStore::Model{"x", "X", "", std::nullopt, "x.bin", qint64(1) << 60, std::nullopt, false};
    EXPECT_TRUE(ModelStore::spaceProblem(tooBig).has_value());
    EXPECT_EQ(ModelStore::spaceProblem(ModelStore::Model{"y", "Y", "", std::nullopt, "y.bin", -500'000'000,
                                                         std::nullopt, false}),
              std::nullopt);
}
