// Damaged and hostile speech model files against the engine library: each
// is refused by pellix_engine_load (NULL, nothing printed) before
// whisper.cpp reads it, and a refused load keeps no memory. The files are
// the whisper test model and a random-weight tiny.en model, cut or changed
// where the loader trusted them.
#include "engine/ModelCheck.h"
#include "engine/pellix_engine.h"

#include "support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Where the test model's parts begin.
constexpr qsizetype kFtype = 44;
constexpr qsizetype kAudioState = 12;
constexpr qsizetype kMels = 48;
constexpr qsizetype kTokenCount = 48 + 8 + 80 * 201 * 4;

QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray withField(QByteArray file, qsizetype at, qint32 value)
{
    file.replace(at, 4, le32(value));
    return file;
}

QByteArray record(const QByteArray& name, qint32 type, const QList<qint32>& dims, qsizetype dataBytes)
{
    QByteArray r = le32(qint32(dims.size())) + le32(qint32(name.size())) + le32(type);
    for (qint32 d : dims)
        r += le32(d);
    return r + name + QByteArray(dataBytes, '\0');
}

// The test model with the one-byte token " " spelt "!".
QByteArray withoutSpaceToken(QByteArray file)
{
    qsizetype at = kTokenCount + 4;
    const qint32 count = qFromLittleEndian<qint32>(file.constData() + kTokenCount);
    for (qint32 i = 0; i < count; ++i) {
        const quint32 length = qFromLittleEndian<quint32>(file.constData() + at);
        if (length == 1 && file[at + 4] == ' ')
            file[at + 4] = '!';
        at += 4 + qsizetype(length);
    }
    return file;
}

std::string reason(const QByteArray& file)
{
    pellix_engine::MemorySource source(reinterpret_cast<const unsigned char*>(file.constData()), size_t(file.size()));
    return pellix_engine::checkModel(source);
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class ModelFileCheck : public ::testing::Test {
protected:
    void* load(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("model.bin"));
        testing_support::writeFile(path, bytes);
        return pellix_engine_load(QFile::encodeName(path).constData());
    }

    QTemporaryDir dir;
    const QByteArray test = testing_support::readFile(testing_support::fixture("for-tests-ggml-tiny.en.bin"));
};

// The large-v3 header with its filter bank and a vocabulary of one token,
// and no weights: 103 KB that whisper.cpp would run as an empty test model,
// a minute and a gigabyte for a second of audio.
QByteArray largeWithoutWeights()
{
    QByteArray file = le32(0x67676d6c);
    for (qint32 v : {51866, 1500, 1280, 20, 32, 448, 1280, 20, 32, 128, 1})
        file += le32(v);
    file += le32(128) + le32(201) + QByteArray(128 * 201 * 4, '\0');
    return file + le32(1) + le32(1) + " ";
}

// A header of the next shape up: state 512, 8 heads, 6 layers, in the
// encoder and the decoder alike.
QByteArray inBaseShape(QByteArray file)
{
    for (qsizetype part : {kAudioState, kAudioState + 16})
        file = withField(withField(withField(file, part, 512), part + 4, 8), part + 8, 6);
    return file;
}

} // namespace

TEST_F(ModelFileCheck, DamagedFilesAreRefusedBeforeTheLoaderReadsThem)
{
    ASSERT_EQ(reason(test), "") << "whisper.cpp's test models, tiny without weights, pass";
    ASSERT_EQ(reason(testing_support::readFile(testing_support::fixture("for-tests-ggml-tiny.bin"))), "");
    QByteArray header = test.left(48) + le32(0) + le32(0) + le32(0);  // no filters, no tokens
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        // 188 bytes: a tensor record claiming 29 dimensions (the loader had room for 4).
        {"many dimensions", header + le32(29) + le32(4) + le32(0) + QByteArray(29 * 4, 'A')},
        {"many dimensions after a whole vocabulary", test + le32(64) + le32(22) + le32(0) + QByteArray(64 * 4, 'A')
                                                         + "encoder.ln_post.weight"},
        {"a token 4 GB long", withField(test, kTokenCount + 4, qint32(0xFFFFFFF0))},
        {"a negative token count", withField(test, kTokenCount, -1)},
        {"more tokens than the header's vocabulary", withField(test, kTokenCount, 60000)},
        {"no space token", withoutSpaceToken(test)},
        {"an unknown weight type", withField(test, kFtype, 100)},
        {"all-F32 weights", withField(test, kFtype, 0)},
        {"a shape no whisper model has", withField(test, kAudioState, 383)},
        {"a filter bank of another size", withField(test, kMels, 81)},
        {"cut in the header", test.left(30)},
        {"cut in the vocabulary", test.left(kTokenCount + 5000)},
        {"bytes after the last record", test + "junk"},
        {"an unknown tensor", test + record("encoder.extra", 0, {384}, 384 * 4)},
        {"a tensor of the wrong shape", test + record("encoder.ln_post.weight", 0, {383}, 383 * 4)},
        {"a tensor of the wrong type", test + record("encoder.ln_post.weight", 7, {384}, 384 * 4)},
        {"a tensor whose data is cut", test + record("encoder.ln_post.weight", 0, {384}, 100)},
        {"one tensor of many", test + record("encoder.ln_post.weight", 0, {384}, 384 * 4)},
        {"a tensor twice", test + record("encoder.ln_post.weight", 0, {384}, 384 * 4)
                               + record("encoder.ln_post.weight", 0, {384}, 384 * 4)},
        {"not a model", QByteArray("hello")},
        {"the large-v3 header without weights", largeWithoutWeights()},
        {"the test model in the base shape, without weights", inBaseShape(test)},
    };
    for (const auto& c : cases) {
        EXPECT_NE(reason(c.file), "") << c.name;
        void* ctx = load(c.file);
        EXPECT_EQ(ctx, nullptr) << c.name;
        pellix_engine_free(ctx);
    }
    EXPECT_EQ(cases[0].file.size(), 188);
    EXPECT_EQ(reason(largeWithoutWeights()), "the file holds no weights");
}

TEST_F(ModelFileCheck, AWholeModelLoadsAndACutOneIsRefusedWithoutKeepingMemory)
{
    const QString made = dir.filePath(QStringLiteral("random-tiny.en.bin"));
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(QStringLiteral(PELLIX_RANDOM_MODEL), {QStringLiteral("tiny.en"), made});
    ASSERT_TRUE(make.waitForFinished(600000) && make.exitCode() == 0) << "make-random-model needs python3-numpy";
    const QByteArray whole = testing_support::readFile(made);
    ASSERT_EQ(reason(whole), "");
    void* ctx = load(whole);
    ASSERT_NE(ctx, nullptr);
    pellix_engine_free(ctx);

    // Cut in its weights: the loader used to allocate every weight, fail at
    // the end of the file and keep the allocation.
    const QByteArray cut = whole.left(whole.size() * 6 / 10);
    EXPECT_NE(reason(cut), "");
    EXPECT_EQ(load(cut), nullptr);
    const long before = residentKiB();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(load(cut), nullptr);
    EXPECT_LT(residentKiB() - before, 40 * 1024) << "five refused loads of a 78 MB model kept its weights";
}
