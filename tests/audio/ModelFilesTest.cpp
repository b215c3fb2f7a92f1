// Model files checked before anything reads them: a catalogue file's digest
// is taken once per version of the file and remembered across starts, and
// a damaged file reaches neither the engine library nor whisper-cli; one
// put in its place is taken up.
#include "EngineFolder.h"

#include "audio/Engine.h"
#include "audio/ModelFiles.h"
#include "audio/ModelStore.h"
#include "audio/Transcriber.h"
#include "foundation/Paths.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace audio_tests;

namespace {

QString clearFile() { return ModelStore::model(QStringLiteral("clear")).url(); }

// Says the catalogue's digest of clear's file is that of `bytes`.
void expectClear(const QByteArray& bytes)
{
    const QByteArray kept = testing_support::readFile(clearFile());
    testing_support::placeModelFile(clearFile(), bytes);
    testing_support::writeFile(clearFile(), kept);
}

} // namespace

TEST(ModelFiles, ADigestIsTakenOncePerVersionOfTheFileAndRemembered)
{
    testing_support::TempSupport support;
    ModelFiles::resetForTesting();
    testing_support::placeModelFile(clearFile(), "SCRIPTED clear");
    EXPECT_EQ(ModelFiles::known(clearFile()), ModelFiles::Verdict::unknown);
    EXPECT_EQ(ModelFiles::problem(clearFile()), std::nullopt);
    EXPECT_EQ(ModelFiles::known(clearFile()), ModelFiles::Verdict::fit);

    // The next start reads the remembered digest, not the file: a record
    // doctored for this very version of the file is believed.
    const QString record = support.file("model-digests.json");
    QJsonObject files = QJsonDocument::fromJson(testing_support::readFile(record)).object();
    ASSERT_TRUE(files.contains(clearFile()));
    QJsonObject entry = files.value(clearFile()).toObject();
    entry.insert("sha256", QString(64, '0'));
    files.insert(clearFile(), entry);
    testing_support::writeFile(record, QJsonDocument(files).toJson());
    ModelFiles::resetForTesting();
    EXPECT_NE(ModelFiles::problem(clearFile()), std::nullopt);

    // Another version of the file is read again.
    testing_support::placeModelFile(clearFile(), "SCRIPTED clear, again");
    EXPECT_EQ(ModelFiles::problem(clearFile()), std::nullopt);
    EXPECT_EQ(ModelFiles::known(clearFile()), ModelFiles::Verdict::fit);
}

TEST(ModelFiles, ADamagedFileReachesNeitherTheLibraryNorTheToolUntilReplaced)
{
    EngineFolder folder;
    const QString wav = folder.file("take.wav");
    testing_support::writeFile(wav, engineWav(QList<qint16>(16000, 100)));
    const QString cliLog = folder.file("cli.txt");
    qputenv("PELLIX_FAKE_CLI_LOG", QFile::encodeName(cliLog));
    folder.script("From the library.\n");

    // Clear's file, one byte off what was downloaded.
    testing_support::writeFile(clearFile(), "SCRIPTED cleaR");
    expectClear("SCRIPTED clear");
    EXPECT_EQ(Engine::transcribe(wav, clearFile(), QString(), 4), std::nullopt);
    const Transcriber::Result result = Transcriber::run(wav, "", clearFile(), {}, true);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.failure->message.startsWith("model damaged at " + clearFile())) << result.failure->message.toStdString();
    EXPECT_FALSE(QFile::exists(cliLog)) << "whisper-cli ran on the damaged file";
    EXPECT_TRUE(folder.calls().filter("load").isEmpty());
    EXPECT_EQ(folder.log().filter("is damaged").size(), 1) << folder.log().join('\n').toStdString();
    EXPECT_EQ(ModelFiles::known(clearFile()), ModelFiles::Verdict::damaged);

    // A file in the GGML format whose records are wrong, outside the catalogue.
    const QString odd = folder.file("ggml-odd.bin");
    testing_support::writeFile(odd, QByteArray("lmgg") + QByteArray(100, '\x7f'));
    EXPECT_FALSE(Transcriber::run(wav, "", odd, {}, false).ok());
    EXPECT_FALSE(QFile::exists(cliLog));

    // whisper.cpp's test model made over into the base shape: a header and
    // a vocabulary without weights, which the tool would run for as long as
    // a real model of that shape.
    QByteArray base = testing_support::readFile(testing_support::fixture("for-tests-ggml-tiny.en.bin"));
    for (const auto& [at, value] : {std::pair{12, 512}, {16, 8}, {20, 6}, {28, 512}, {32, 8}, {36, 6}})
        qToLittleEndian<qint32>(value, base.data() + at);
    const QString empty = folder.file("ggml-base-without-weights.bin");
    testing_support::writeFile(empty, base);
    const Transcriber::Result refused = Transcriber::run(wav, "", empty, {}, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.failure->message.endsWith("the file holds no weights")) << refused.failure->message.toStdString();
    EXPECT_FALSE(QFile::exists(cliLog));

    // Downloaded again: the new file is used at once.
    testing_support::writeFile(clearFile(), "SCRIPTED clear");
    EXPECT_EQ(Transcriber::run(wav, "", clearFile(), {}, true).text, "From the library.");
    EXPECT_EQ(folder.calls().filter("load").size(), 1);
    qunsetenv("PELLIX_FAKE_CLI_LOG");
}

// The look taken as a take starts: a file whose header already shows it is
// damaged is called so at once (and stays known so); one that looks whole
// is left to the full check; each verdict it gives, the full check gives too.
TEST(ModelFiles, AQuickLookAtTheHeaderFindsACutOrForeignFile)
{
    testing_support::TempSupport support;
    ModelFiles::resetForTesting();
    const QByteArray tiny = testing_support::readFile(testing_support::fixture("for-tests-ggml-tiny.en.bin"));
    // The base shape's header and vocabulary with no weights after them.
    QByteArray base = tiny;
    for (const auto& [at, value] : {std::pair{12, 512}, {16, 8}, {20, 6}, {28, 512}, {32, 8}, {36, 6}})
        qToLittleEndian<qint32>(value, base.data() + at);
    // A download cut short of the tiny shape: the vocabulary, then a tensor
    // record and the first of its data.
    QByteArray tensorStart;
    const QByteArray name = "encoder.positional_embedding";
    for (const qint32 field : {qint32(2), qint32(name.size()), qint32(0), qint32(384), qint32(1500)}) {
        char le[4];
        qToLittleEndian<qint32>(field, le);
        tensorStart.append(le, 4);
    }
    tensorStart += name + QByteArray(4096, '\0');
    struct Case {
        const char* what;
        QByteArray bytes;
        ModelFiles::Verdict glance;
    } cases[] = {
        {"whisper.cpp's tiny test model", tiny, ModelFiles::Verdict::unknown},
        {"a base model cut after its vocabulary", base, ModelFiles::Verdict::damaged},
        {"a tiny model cut in its vocabulary", tiny.left(tiny.size() / 2), ModelFiles::Verdict::damaged},
        {"a tiny model cut in its first tensor", tiny + tensorStart, ModelFiles::Verdict::damaged},
        {"a GGML file of no known shape", QByteArray("lmgg") + QByteArray(100, '\x7f'), ModelFiles::Verdict::damaged},
        {"a small file of another kind", "not a model", ModelFiles::Verdict::damaged},
        {"a large file of another kind", QByteArray(2 * 1024 * 1024, 'x'), ModelFiles::Verdict::damaged},
    };
    for (const Case& c : cases) {
        testing_support::placeModelFile(clearFile(), "SCRIPTED");
        testing_support::writeFile(clearFile(), c.bytes);
        EXPECT_EQ(ModelFiles::glance(clearFile()), c.glance) << c.what;
        EXPECT_EQ(ModelFiles::known(clearFile()), c.glance) << c.what << ": remembered";
        if (c.glance == ModelFiles::Verdict::damaged)
            EXPECT_NE(ModelFiles::problem(clearFile()), std::nullopt) << c.what << ": the full check agrees";
    }
    // The catalogue's own file, small and whole, passes.
    testing_support::placeModelFile(clearFile(), "SCRIPTED clear");
    EXPECT_EQ(ModelFiles::glance(clearFile()), ModelFiles::Verdict::fit);
}
