// Model downloads against a real HTTP server of the test's own on 127.0.0.1,
// serving files where whisper.cpp's model repository has them: a whole
// download, pause and resume, a dropped connection resumed (also behind a
// redirect), bytes that fail the check, server errors, too little space, the
// file check, and the setup's fetch of Quick then Clear.
#include "audio/ModelDownloads.h"
#include "audio/ModelFetch.h"
#include "foundation/Paths.h"
#include "platform/Crypto.h"
#include "support/RangeServer.h"
#include "support/TestSupport.h"

#include "../foundation/LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdlib>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using State = ModelDownloads::State;
using Kind = ModelDownloads::State::Kind;
using testing_support::RangeServer;
using testing_support::waitUntil;

namespace {

// The path layout of the default address.
const QByteArray kLayout = "/ggerganov/whisper.cpp/resolve/main/";

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// A small volume of its own as the support folder, for as long as it lives;
// mounted() is false where no tmpfs can be mounted.
class SupportVolume {
public:
    SupportVolume(const char* size, QString support) : support_(std::move(support))
    {
        const QByteArray where = QFile::encodeName(dir_.path());
        mounted_ = std::system(("mount -t tmpfs -o size=" + QByteArray(size) + " tmpfs " + where + " 2>/dev/null").constData()) == 0;
        if (mounted_)
            Paths::setSupportForTesting(dir_.path() + "/Pellix");
    }
    ~SupportVolume()
    {
        if (!mounted_)
            return;
        Paths::setSupportForTesting(support_);
        std::system(("umount " + QFile::encodeName(dir_.path())).constData());
    }
    bool mounted() const { return mounted_; }

private:
    QTemporaryDir dir_;
    QString support_;
    bool mounted_ = false;
};

ModelStore::Model modelOf(const QString& id, const QByteArray& body)
{
    ModelStore::Model model;
    model.id = id;
    model.name = id;
    model.file = id + QStringLiteral(".bin");
    model.bytes = body.size();
    model.sha256 = QString::fromLatin1(platform::crypto::sha256(body).toHex());
    return model;
}

class ModelDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModelDownloads::setServerForTesting(server.address() + QString::fromLatin1(kLayout));
        store.spaceProblem = [](const ModelStore::Model&) { return std::nullopt; };
        store.downloadsAllowed = [] { return true; };
        store.addObserver([this](const State& state) { seen.push_back(state); });
    }
    void TearDown() override { ModelDownloads::setServerForTesting(std::nullopt); }

    void serve(const ModelStore::Model& model, const QByteArray& body)
    {
        server.files.insert(kLayout + model.file.toUtf8(), body);
    }
    bool waitFor(Kind kind, int ms = testing_support::kHangMs)
    {
        return waitUntil([&] { return !seen.empty() && seen.back().kind == kind; }, ms);
    }
    bool waitForReceived(qint64 bytes)
    {
        return waitUntil([&] { return !seen.empty() && seen.back().kind == Kind::downloading && seen.back().received >= bytes; });
    }
    QByteArray placed(const ModelStore::Model& model) { return testing_support::readFile(model.url()); }
    // Nothing is left behind in the staging folder once a download ended.
    QStringList staged()
    {
        QStringList names;
        QDir root(support.file("Staging"));
        names += root.entryList(QDir::Files | QDir::Hidden);
        for (const QString& dir : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            names += QDir(root.filePath(dir)).entryList(QDir::Files | QDir::Hidden);
        return names;
    }
    qint64 stagedBytes()
    {
        qint64 bytes = 0;
        for (const QFileInfo& info : QDir(support.file("Staging")).entryInfoList(QDir::Files))
            bytes += info.size();
        return bytes;
    }

    testing_support::TempSupport support;
    RangeServer server;
    platform::QtScheduler scheduler;
    ModelDownloads store{scheduler};
    std::vector<State> seen;
    const QByteArray body = randomBytes(600 * 1024, 7);
    const ModelStore::Model model = modelOf("clear", body);
};

} // namespace

TEST_F(ModelDownloadsTest, DownloadsChecksAndPlacesTheModel)
{
    serve(model, body);
    store.start(model);
    EXPECT_EQ(store.activeID(), QString("clear"));
    ASSERT_TRUE(waitFor(Kind::done));

    EXPECT_EQ(placed(model), body);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].path, kLayout + "clear.bin");
    EXPECT_FALSE(server.requests[0].headers.contains("range"));
    EXPECT_TRUE(staged().isEmpty());
    // The observers saw the changes in order: downloading from 0 upwards, then done.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), State::downloading(0, body.size()));
    qint64 last = 0;
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        ASSERT_EQ(seen[i].kind, Kind::downloading);
        EXPECT_GE(seen[i].received, last);
        EXPECT_EQ(seen[i].total, body.size());
        last = seen[i].received;
    }
    EXPECT_EQ(store.state(), State::done());
}

TEST_F(ModelDownloadsTest, AModelWithItsOwnAddressComesFromThereWithoutAServer)
{
    // The language model comes from its own repository, whatever the server.
    ModelDownloads::setServerForTesting(QString());
    ModelStore::Model own = modelOf("language", body);
    own.file = QStringLiteral("language.gguf");
    own.address = server.address() + QStringLiteral("/repo/resolve/language.gguf");
    server.files.insert("/repo/resolve/language.gguf", body);
    EXPECT_TRUE(ModelDownloads::available(own));
    EXPECT_FALSE(ModelDownloads::available(model));
    store.start(own);
    ASSERT_TRUE(waitFor(Kind::done));
    EXPECT_EQ(placed(own), body);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].path, "/repo/resolve/language.gguf");
}

TEST_F(ModelDownloadsTest, WithoutALengthTheCatalogueSizeIsTheTotal)
{
    server.omitLength = true;
    serve(model, body);
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::done));
    for (const State& state : seen)
        if (state.kind == Kind::downloading)
            EXPECT_EQ(state.total, model.bytes);

    // A body that ends short of the catalogue size is cut, never the model.
    ModelStore::Model bigger = model;
    bigger.id = bigger.name = "bigger";
    bigger.file = "bigger.bin";
    bigger.bytes = body.size() * 2;
    serve(bigger, body);
    seen.clear();
    store.start(bigger);
    ASSERT_TRUE(waitFor(Kind::failed));
    EXPECT_EQ(seen.back().message, ModelDownloads::stoppedText());
    EXPECT_FALSE(QFile::exists(bigger.url()));
}

TEST_F(ModelDownloadsTest, PauseKeepsTheBytesAndResumeContinuesTheSameTransfer)
{
    const qint64 stall = body.size() * 2 / 5;
    server.stallAt = stall;
    serve(model, body);
    store.start(model);
    ASSERT_TRUE(waitForReceived(stall));

    store.pause();
    ASSERT_TRUE(waitFor(Kind::paused));
    EXPECT_EQ(seen.back(), State::paused(stall));
    server.closeAll();

    seen.clear();
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::done));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[1].headers.value("range"), "bytes=" + QByteArray::number(stall) + "-");
    EXPECT_EQ(server.requests[1].headers.value("if-range"), server.etag);
    // The first progress after resuming reports more than was kept.
    EXPECT_EQ(seen.front(), State::downloading(stall, body.size()));
    EXPECT_GT(seen.at(1).received, stall);
    EXPECT_EQ(placed(model), body);
}

TEST_F(ModelDownloadsTest, ADroppedConnectionFailsAndTheNextStartResumes)
{
    server.cutAt = body.size() / 2;
    serve(model, body);
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::failed));
    EXPECT_EQ(seen.back().message, ModelDownloads::stoppedText());

    store.start(model);
    ASSERT_TRUE(waitFor(Kind::done));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests[1].headers.value("range").startsWith("bytes="));
    EXPECT_NE(server.requests[1].headers.value("range"), "bytes=0-");
    EXPECT_EQ(placed(model), body);
}

TEST_F(ModelDownloadsTest, AServerThatSendsAnotherSizeIsStoppedAtTheCatalogueSize)
{
    serve(model, body);
    const struct {
        const char* name;
        qint64 claim;
        bool omit;
        qint64 extra;
    } cases[] = {
        {"a length of a terabyte", 1'000'000'000'000, false, 0},
        {"a length one byte over", body.size() + 1, false, 0},
        {"an endless body without a length", -1, true, 40 * 1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.claimLength = c.claim;
        server.omitLength = c.omit;
        server.extraBytes = c.extra;
        seen.clear();
        store.start(model);
        ASSERT_TRUE(waitFor(Kind::failed));
        EXPECT_EQ(seen.back().message, ModelDownloads::wrongSizeText());
        for (const State& state : seen)
            EXPECT_LE(state.received, body.size());
        EXPECT_FALSE(QFile::exists(model.url()));
        EXPECT_EQ(stagedBytes(), 0) << "nothing of a wrong file is kept to resume";
        server.closeAll();
    }
}

TEST_F(ModelDownloadsTest, ADownloadStartedAgainAfterARestartContinuesWhereItStopped)
{
    // Under a catalogue name: the start-up sweep keeps only those.
    ModelStore::Model model = this->model;
    model.file = ModelStore::model("clear").file;
    server.cutAt = body.size() / 2;
    serve(model, body);
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::failed));
    const qint64 kept = stagedBytes() - QFileInfo(support.file("Staging/pellix-" + model.file + ".part.json")).size();
    ASSERT_GT(kept, 0);

    // Another run of the program: a store of its own, the start-up sweep first.
    ModelDownloads::sweepStaging();
    ModelDownloads later{scheduler};
    later.spaceProblem = [](const ModelStore::Model&) { return std::nullopt; };
    later.downloadsAllowed = [] { return true; };
    bool done = false;
    later.addObserver([&](const State& state) { done = done || state.kind == Kind::done; });
    later.start(model);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[1].headers.value("range"), "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_EQ(server.requests[1].headers.value("if-range"), server.etag);
    EXPECT_EQ(placed(model), body);
    EXPECT_TRUE(staged().isEmpty());
}

// The start removes what transfers left behind, and only that: its own
// plain files under the names a transfer gives them.
TEST_F(ModelDownloadsTest, TheStartSweepKeepsOnlyWhatCanBeResumed)
{
    const QString staging = support.file("Staging");
    const ModelStore::Model& clear = ModelStore::model("clear");
    const QString part = staging + "/pellix-" + clear.file + ".part";
    const QString outside = support.file("elsewhere/notes.txt");
    QStringList kept{
        part,
        part + ".json",
        staging + "/settings.json.backup",
        staging + "/notes/pellix-ggml-small.en.bin.part",              // a folder of the user's
        staging + "/models-a1B2c3/notes.txt",                         // put in an earlier run's folder
        staging + "/models-x9Y8z7/pellix-ggml-small.en.bin.txt",
        outside,
    };
    const QStringList left{
        staging + "/models-a1B2c3/pellix-ggml-small.en.bin.part",  // an earlier version's run folder
        staging + "/models-d4E5f6/pellix-ggml-small.en.bin",
        staging + "/pellix-" + ModelStore::model("sharp").file,   // staged, killed while checked
        staging + "/pellix-" + ModelStore::model("precise").file + ".part",  // no resume record
        staging + "/pellix-other.bin.part",
        staging + "/pellix-other.bin.part.json",
        staging + "/.pellix-other.bin.part.json.pellix-tmp-Ab12Cd",  // the record's write, cut short
    };
    for (const QString& path : kept + left)
        testing_support::writeFile(path, "bytes");
    // A link under a transfer's name, to a file of the user's, and a pipe.
    const QString link = staging + "/pellix-" + ModelStore::model("quick").file + ".part";
    ASSERT_TRUE(QFile::link(outside, link));
    const QString pipe = staging + "/pellix-fifo.bin.part";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    kept << pipe;
    // Another user's file, where this test may give one away.
    const QString foreign = staging + "/pellix-foreign.bin.part";
    testing_support::writeFile(foreign, "theirs");
    if (::chown(QFile::encodeName(foreign).constData(), 4242, 4242) == 0)
        kept << foreign;
    else
        QFile::remove(foreign);

    ModelDownloads::sweepStaging();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays";
    EXPECT_EQ(testing_support::readFile(outside), "bytes") << "what it points to is untouched";
    for (const QString& path : left)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(QDir(staging + "/models-d4E5f6").exists()) << "an earlier run's emptied folder goes";
}

TEST_F(ModelDownloadsTest, StopsWhenTheDiskComesDownToItsMargin)
{
    PELLIX_NEEDS_ROOT();
    SupportVolume volume("3m", support.path());
    if (!volume.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QByteArray big = randomBytes(2 * 1024 * 1024, 3);
    const ModelStore::Model bigModel = modelOf("big", big);
    serve(bigModel, big);
    // Below the margin from the first check on, however the body arrives.
    store.keepFree = 2560 * 1024;
    store.start(bigModel);
    ASSERT_TRUE(waitFor(Kind::failed));
    EXPECT_EQ(seen.back().message, ModelDownloads::lowSpaceText());
    EXPECT_FALSE(QFile::exists(bigModel.url()));
}

// A disk that fills up during the transfer: the user is told it is full and
// how much more the download needs, and what arrived is kept to resume.
TEST_F(ModelDownloadsTest, ADiskThatFillsSaysHowMuchIsNeeded)
{
    PELLIX_NEEDS_ROOT();
    SupportVolume volume("2m", support.path());
    if (!volume.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QByteArray big = randomBytes(3 * 1024 * 1024, 4);
    const ModelStore::Model bigModel = modelOf("big", big);
    serve(bigModel, big);
    store.keepFree = 0;  // only the full disk stops it
    store.start(bigModel);
    ASSERT_TRUE(waitFor(Kind::failed));
    const QString said = seen.back().message;
    const QString full = QStringLiteral("The disk is full, so the download stopped. It needs ");
    ASSERT_TRUE(said.startsWith(full)) << said.toStdString();
    // Over a megabyte of the file could not be written.
    const QString amount = said.mid(full.size()).section(QLatin1Char(' '), 0, 1);
    EXPECT_TRUE(amount.endsWith(QStringLiteral("MB"))) << said.toStdString();
    EXPECT_GE(amount.section(QLatin1Char(' '), 0, 0).toDouble(), 1.0) << said.toStdString();
    EXPECT_FALSE(QFile::exists(bigModel.url()));
}

TEST_F(ModelDownloadsTest, AServerThatIgnoresTheRangeStartsTheFileOver)
{
    server.cutAt = body.size() / 2;
    serve(model, body);
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::failed));
    server.ignoreRange = true;
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::done));
    EXPECT_EQ(placed(model), body);
}

TEST_F(ModelDownloadsTest, BadBytesNeverReplaceTheModelInPlace)
{
    QByteArray corrupt = body;
    corrupt[1000] = char(corrupt[1000] ^ 0x01);
    serve(model, corrupt);
    const QByteArray older = "an older good model";
    testing_support::writeFile(model.url(), older);

    store.start(model);
    ASSERT_TRUE(waitFor(Kind::failed));
    EXPECT_EQ(seen.back().message, ModelDownloads::notIntactText());
    EXPECT_EQ(placed(model), older);
    EXPECT_TRUE(staged().isEmpty());
    EXPECT_EQ(QDir(Paths::modelsDir()).entryList(QDir::Files), QStringList{"clear.bin"});

    // A good download then replaces the older file, from the start.
    serve(model, body);
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::done));
    EXPECT_FALSE(server.requests.last().headers.contains("range"));
    EXPECT_EQ(placed(model), body);
}

TEST_F(ModelDownloadsTest, ServerErrorsAndNoConnectionFailWithTheirMessages)
{
    serve(model, body);
    for (int status : {404, 500, 503}) {
        server.status = status;
        seen.clear();
        store.start(model);
        ASSERT_TRUE(waitFor(Kind::failed)) << status;
        EXPECT_EQ(seen.back().message, ModelDownloads::stoppedText()) << status;
        EXPECT_FALSE(QFile::exists(model.url()));
    }

    // Nothing listens at the address any more.
    quint16 port = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    ModelDownloads::setServerForTesting(QStringLiteral("http://127.0.0.1:%1").arg(port));
    seen.clear();
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::failed));
    EXPECT_EQ(seen.back().message, ModelDownloads::noConnectionText());

    // Pellix works without the optional language model, and says so.
    const ModelStore::Model language = modelOf(ModelStore::languageModel().id, body);
    seen.clear();
    store.start(language);
    ASSERT_TRUE(waitFor(Kind::failed));
    EXPECT_EQ(seen.back().message, ModelDownloads::noConnectionText(language));
    EXPECT_FALSE(seen.back().message.contains(QStringLiteral("needs this one download")));
    EXPECT_TRUE(seen.back().message.startsWith(QStringLiteral("No connection.")));
}

TEST_F(ModelDownloadsTest, StartsThatCannotRunMakeNoRequest)
{
    serve(model, body);
    store.spaceProblem = [](const ModelStore::Model& m) { return ModelStore::spaceProblem(m, m.bytes); };
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::failed));
    EXPECT_EQ(seen.back().message, *ModelStore::spaceProblem(model, model.bytes));
    EXPECT_TRUE(seen.back().message.startsWith("This needs "));

    store.spaceProblem = [](const ModelStore::Model&) { return std::nullopt; };
    store.downloadsAllowed = [] { return false; };
    store.start(model);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), State::failed(ModelDownloads::pausedByOwnerText()));

    store.downloadsAllowed = [] { return true; };
    ModelDownloads::setServerForTesting(QString());
    store.start(model);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen.back(), State::failed(ModelDownloads::unavailableText(model)));
    EXPECT_TRUE(seen.back().message.contains("clear.bin"));
    EXPECT_TRUE(seen.back().message.contains(QDir::toNativeSeparators(Paths::modelsDir())));
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(ModelDownloadsTest, KeptBytesBelongToOneModel)
{
    const QByteArray otherBody = randomBytes(300 * 1024, 11);
    const ModelStore::Model other = modelOf("sharp", otherBody);
    server.stallAt = body.size() / 2;
    serve(model, body);
    serve(other, otherBody);

    store.start(model);
    ASSERT_TRUE(waitForReceived(body.size() / 2));
    store.pause();
    ASSERT_TRUE(waitFor(Kind::paused));
    server.closeAll();

    // Another model starts from its own first byte, never from the first one's bytes.
    store.start(other);
    EXPECT_EQ(store.activeID(), QString("sharp"));
    ASSERT_TRUE(waitFor(Kind::done));
    EXPECT_FALSE(server.requests.last().headers.contains("range"));
    EXPECT_EQ(placed(other), otherBody);

    store.start(model);
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 3 && seen.back().kind == Kind::done; }));
    EXPECT_FALSE(server.requests.last().headers.contains("range"));
    EXPECT_EQ(placed(model), body);
}

TEST_F(ModelDownloadsTest, AStartWhileOneRunsIsIgnored)
{
    server.stallAt = 1000;
    serve(model, body);
    store.start(model);
    ASSERT_TRUE(waitForReceived(1000));
    store.start(modelOf("sharp", body));
    EXPECT_EQ(store.activeID(), QString("clear"));
    store.pause();
    ASSERT_TRUE(waitFor(Kind::paused));
    EXPECT_EQ(server.requests.size(), 1);
    server.closeAll();
}

TEST(ModelDownloadsVerify, ChecksDigestOrMagicAndSize)
{
    testing_support::TempSupport support;
    const QString path = support.root() + "/model.bin";
    const QByteArray body = randomBytes(4096, 3);
    const ModelStore::Model withDigest = modelOf("clear", body);

    testing_support::writeFile(path, body);
    EXPECT_TRUE(ModelDownloads::verify(path, withDigest));
    QByteArray flipped = body;
    flipped[4095] = char(flipped[4095] ^ 0x80);
    testing_support::writeFile(path, flipped);
    EXPECT_FALSE(ModelDownloads::verify(path, withDigest));
    EXPECT_FALSE(ModelDownloads::verify(support.root() + "/missing.bin", withDigest));

    ModelStore::Model plain = withDigest;
    plain.sha256.reset();
    plain.bytes = 1001; // 95 % is 950.95, rounded toward zero: 950
    const QByteArray magic("\x6C\x6D\x67\x67", 4);
    const struct {
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {magic + QByteArray(960 - 4, 'x'), true},
        {magic + QByteArray(951 - 4, 'x'), true},
        {magic + QByteArray(950 - 4, 'x'), false},
        {"lmgf" + QByteArray(996, 'x'), false},
        {"lm", false},
    };
    for (const auto& c : cases) {
        testing_support::writeFile(path, c.bytes);
        EXPECT_EQ(ModelDownloads::verify(path, plain), c.ok) << c.bytes.size();
    }
}

TEST(ModelDownloadsAddress, ComesFromWhisperCppsRepositoryByDefault)
{
    // Tests otherwise point every download at a closed port on this computer.
    const QByteArray test = qgetenv("PELLIX_MODEL_SERVER_URL");
    qunsetenv("PELLIX_MODEL_SERVER_URL");
    EXPECT_EQ(ModelDownloads::serverAddress(), "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/");
    EXPECT_EQ(ModelDownloads::fileAddress(ModelStore::model("quick")),
              QUrl("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-tiny.en.bin"));
    // An address in the environment counts only on this computer.
    qputenv("PELLIX_MODEL_SERVER_URL", "https://elsewhere.example/models");
    EXPECT_EQ(ModelDownloads::serverAddress(), "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/");
    qputenv("PELLIX_MODEL_SERVER_URL", test);

    // A mirror's own layout: the file name follows the address given.
    ModelDownloads::setServerForTesting(QStringLiteral("https://mirror.example/whisper"));
    EXPECT_EQ(ModelDownloads::fileAddress(ModelStore::model("clear")),
              QUrl("https://mirror.example/whisper/ggml-small.en.bin"));
    ModelDownloads::setServerForTesting(std::nullopt);
}

TEST(ModelDownloadsAddress, FollowsOnlyRedirectsThatStaySafe)
{
    const struct {
        const char* from;
        const char* to;
        bool followed;
    } cases[] = {
        {"https://huggingface.co/a.bin", "https://cdn-lfs.example/a.bin?sig=1", true},
        {"http://127.0.0.1:8000/a.bin", "https://cdn.example/a.bin", true},
        {"http://127.0.0.1:8000/a.bin", "http://127.0.0.1:8001/a.bin", true},
        {"http://localhost:8000/a.bin", "http://[::1]:8001/a.bin", true},
        {"https://huggingface.co/a.bin", "http://cdn.example/a.bin", false},   // down to plain HTTP
        {"https://huggingface.co/a.bin", "http://127.0.0.1/a.bin", false},     // even on this computer
        {"http://127.0.0.1:8000/a.bin", "http://cdn.example/a.bin", false},    // plain HTTP off this computer
        {"http://mirror.example/a.bin", "http://other.example/a.bin", false},
        {"https://huggingface.co/a.bin", "ftp://files.example/a.bin", false},
        {"https://huggingface.co/a.bin", "/relative/a.bin", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::redirectAllowed(QUrl(c.from), QUrl(c.to)), c.followed) << c.from << " -> " << c.to;
}

TEST_F(ModelDownloadsTest, ResumesBehindARedirectWithItsRange)
{
    // The repository answers 302 with its content network's address, as the real one does.
    RangeServer cdn;
    cdn.files.insert("/cdn/clear.bin", body);
    cdn.cutAt = body.size() / 2;
    server.redirects.insert(kLayout + "clear.bin", cdn.address().toUtf8() + "/cdn/clear.bin");

    store.start(model);
    ASSERT_TRUE(waitFor(Kind::failed));
    store.start(model);
    ASSERT_TRUE(waitFor(Kind::done));

    EXPECT_EQ(placed(model), body);
    ASSERT_EQ(server.requests.size(), 2);
    ASSERT_EQ(cdn.requests.size(), 2);
    const QByteArray range = cdn.requests[1].headers.value("range");
    EXPECT_TRUE(range.startsWith("bytes=") && range != "bytes=0-") << range.constData();
    EXPECT_EQ(cdn.requests[1].headers.value("if-range"), cdn.etag);
}

TEST_F(ModelDownloadsTest, TheSmallestRunningDownloadIsWhatATakeSays)
{
    EXPECT_EQ(ModelDownloads::noModelText(), "No speech model: add one in Settings → Model");
    server.stallAt = body.size() * 2 / 5;
    serve(model, body);
    store.start(model);
    ASSERT_TRUE(waitForReceived(body.size() * 2 / 5));
    EXPECT_EQ(ModelDownloads::noModelText(), "No speech model yet: downloading clear, 40%");
    EXPECT_EQ(ModelDownloads::handling("clear", nullptr), &store);

    // Another store leaves the model to the one already fetching it.
    platform::QtScheduler otherClock;
    ModelDownloads other(otherClock);
    other.spaceProblem = [](const ModelStore::Model&) { return std::nullopt; };
    other.downloadsAllowed = [] { return true; };
    other.start(model);
    EXPECT_EQ(other.state(), State::idle());
    EXPECT_EQ(ModelDownloads::handling("clear", &other), &store);

    store.pause();
    ASSERT_TRUE(waitFor(Kind::paused));
    server.closeAll();
    EXPECT_EQ(ModelDownloads::noModelText(), "No speech model: add one in Settings → Model");
}

namespace {

// The setup's fetch over a store of the test's own, the catalogue's Quick and
// Clear served with digests of the test's bodies (taken from the environment,
// as they only are for a server on this computer).
class ModelFetchTest : public ModelDownloadsTest {
protected:
    void SetUp() override
    {
        ModelDownloadsTest::SetUp();
        for (const char* id : {"quick", "clear"}) {
            const ModelStore::Model& m = ModelStore::model(id);
            const QByteArray bytes = randomBytes(200 * 1024 + (m.id == "quick" ? 0 : 1), m.id == "quick" ? 5 : 6);
            server.files.insert(kLayout + m.file.toUtf8(), bytes);
            bodies[m.id] = bytes;
            digests << m.file + "=" + QString::fromLatin1(platform::crypto::sha256(bytes).toHex());
        }
        qputenv("PELLIX_TEST_MODEL_SHA256", digests.join(',').toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("PELLIX_TEST_MODEL_SHA256");
        ModelDownloadsTest::TearDown();
    }
    QByteArray onDisk(const char* id) { return testing_support::readFile(ModelStore::model(id).url()); }
    QList<QByteArray> paths() const
    {
        QList<QByteArray> out;
        for (const auto& request : server.requests)
            out << request.path;
        return out;
    }

    QMap<QString, QByteArray> bodies;
    QStringList digests;
    ModelFetch fetch{store, {QStringLiteral("quick"), QStringLiteral("clear")}};
};

} // namespace

TEST_F(ModelFetchTest, GetsQuickFirstThenClear)
{
    const qint64 stall = bodies["quick"].size() * 2 / 5;
    server.stallAt = stall;
    fetch.start();
    ASSERT_TRUE(waitForReceived(stall));
    EXPECT_EQ(fetch.line(), "Downloading Quick, your speech model: 40%");
    EXPECT_EQ(ModelDownloads::noModelText(), "No speech model yet: downloading Quick, 40%");

    // A pause holds the fetch; the transfer resumed goes on to Clear by itself.
    store.pause();
    ASSERT_TRUE(waitFor(Kind::paused));
    server.closeAll();
    EXPECT_EQ(fetch.line(), "Quick’s download is paused; resume it in Settings → Model.");
    store.start(ModelStore::model("quick"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ModelStore::model("clear").url()) && store.state() == State::done(); }));

    EXPECT_EQ(onDisk("quick"), bodies["quick"]);
    EXPECT_EQ(onDisk("clear"), bodies["clear"]);
    EXPECT_EQ(paths(), (QList<QByteArray>{kLayout + "ggml-tiny.en.bin", kLayout + "ggml-tiny.en.bin",
                                          kLayout + "ggml-small.en.bin"}));
    EXPECT_EQ(fetch.line(), "Quick and Clear are ready.");
}

TEST_F(ModelFetchTest, SkipsWhatIsOnDiskAndHaltsOnAFailure)
{
    testing_support::writeFile(ModelStore::model("quick").url(), bodies["quick"]);
    server.status = 500;
    fetch.start();
    ASSERT_TRUE(waitFor(Kind::failed));
    QCoreApplication::processEvents();
    EXPECT_EQ(paths(), QList<QByteArray>{kLayout + "ggml-small.en.bin"});
    EXPECT_EQ(fetch.line(), "Quick is ready. Clear didn’t finish downloading. That download stopped. Try again in "
                            "Settings → Model.");

    // Halted: a change elsewhere does not send it back to the server...
    server.status = 0;
    platform::QtScheduler otherClock;
    ModelDownloads other(otherClock);
    other.spaceProblem = [](const ModelStore::Model&) { return QStringLiteral("No room."); };
    other.start(ModelStore::model("sharp"));
    ASSERT_TRUE(waitUntil([&] { return other.state().kind == Kind::failed; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests.size(), 1);
    // ...but starting it again does.
    fetch.start();
    ASSERT_TRUE(waitFor(Kind::done));
    EXPECT_EQ(onDisk("clear"), bodies["clear"]);
}

TEST_F(ModelFetchTest, ADigestThatDoesNotMatchPlacesNothing)
{
    server.files[kLayout + "ggml-tiny.en.bin"][10] ^= 0x01;
    fetch.start();
    ASSERT_TRUE(waitFor(Kind::failed));
    EXPECT_EQ(seen.back().message, ModelDownloads::notIntactText());
    EXPECT_FALSE(QFile::exists(ModelStore::model("quick").url()));
    EXPECT_EQ(fetch.line(), "Quick didn’t finish downloading. That download didn't arrive intact. Try again in "
                            "Settings → Model.");
    EXPECT_EQ(server.requests.size(), 1) << "Clear waits for a fetch that is halted";
}

// A server that answers 200 with nothing: the setup asks once, as the model
// row does, and says why; a progress notice told just before the failure
// never starts it again.
TEST_F(ModelDownloadsTest, TheSetupsFetchAsksAnEmptyServerOnceAndSaysWhy)
{
    server.status = 200;
    ModelFetch fetch(store, {QStringLiteral("quick")});
    fetch.start();
    ASSERT_TRUE(waitFor(Kind::failed));
    // Every notice queued so far is told; a start they made would show here.
    ASSERT_TRUE(waitUntil([&] { return seen.back().kind == Kind::failed && store.state().kind == Kind::failed; }))
        << server.requests.size() << " requests so far";
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(store.state().kind, Kind::failed);
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(seen.back().message, ModelDownloads::stoppedText());
    EXPECT_EQ(fetch.line(), "Quick didn’t finish downloading. That download stopped. Try again in Settings → Model.");

    // Opening the setup again asks once more, and only once.
    fetch.start();
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 2 && store.state().kind == Kind::failed; }));
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.requests.size(), 2);
}

// The model another store was fetching failed there: the setup does not ask
// the server itself at once, it says what that store was told, and picks up
// again when that store tries again.
TEST_F(ModelFetchTest, AFailureOfTheTransferWaitedForIsNotAskedAgainAtOnce)
{
    platform::QtScheduler otherClock;
    ModelDownloads other(otherClock);
    other.spaceProblem = [](const ModelStore::Model&) { return std::nullopt; };
    other.downloadsAllowed = [] { return true; };
    const ModelStore::Model& quick = ModelStore::model("quick");
    server.stallAt = bodies["quick"].size() / 2;
    other.start(quick);
    ASSERT_TRUE(waitUntil([&] { return other.state().kind == Kind::downloading && other.state().received > 0; }));
    fetch.start();
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests.size(), 1) << "the setup waits for the other store";

    server.closeAll();
    ASSERT_TRUE(waitUntil([&] { return other.state().kind == Kind::failed; }));
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.requests.size(), 1) << "no request of the setup's own right after the failure";
    EXPECT_EQ(store.state(), State::idle());
    EXPECT_EQ(other.state().message, ModelDownloads::stoppedText());
    EXPECT_EQ(fetch.line(), "Quick didn’t finish downloading. That download stopped. Try again in Settings → Model.");

    // "Try again" in that store's row: it finishes Quick, and the setup goes on to Clear.
    other.start(quick);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ModelStore::model("clear").url()) && store.state() == State::done(); }));
    EXPECT_EQ(onDisk("quick"), bodies["quick"]);
    EXPECT_EQ(onDisk("clear"), bodies["clear"]);
}
