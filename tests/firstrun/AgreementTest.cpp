#include "firstrun/Agreement.h"

#include "foundation/MakerSite.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/SystemLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::readFile;
using testing_support::writeFile;

namespace {

QByteArray doc(const QByteArray& version, const QByteArray& blocks = R"([{"t":"p","runs":[{"s":"Hi"}]}])")
{
    return R"({"kind":"terms","title":"T","version":")" + version + R"(","updated":"today","blocks":)" + blocks + "}";
}

// A legal folder, a support folder and a clean cache for one test, with the
// system log captured.
class AgreementTest : public testing::Test {
protected:
    void SetUp() override
    {
        Agreement::setFolderForTesting(legal.path());
        Agreement::clearCacheForTesting();
        platform::setSystemLogSink([this](const QString& line) { log << line; });
    }
    void TearDown() override
    {
        platform::setSystemLogSink({});
        Agreement::setFolderForTesting({});
        Agreement::clearCacheForTesting();
    }
    void ship(const QByteArray& bytes, const char* kind = "terms")
    {
        writeFile(legal.path() + "/" + kind + ".json", bytes);
        Agreement::clearCacheForTesting();
    }
    static Settings agreedTo(const QString& version)
    {
        Settings s;
        s.privacy.termsVersion = version;
        return s;
    }
    static QDateTime at(int minute) { return QDateTime(QDate(2026, 12, 14), QTime(9, minute), Qt::UTC); }

    QTemporaryDir legal;
    testing_support::TempSupport support;
    QStringList log;
};

} // namespace

TEST_F(AgreementTest, AsksExactlyWhenTheStoredVersionDiffersFromShippedTerms)
{
    struct Case { const char* what; std::optional<QByteArray> terms; QString stored; bool asks; };
    const Case cases[] = {
        {"never agreed", doc("1.0"), "", true},
        {"older version", doc("2.0"), "1.0", true},
        {"newer version", doc("1.0"), "2.0", true},
        {"same version", doc("1.0"), "1.0", false},
        {"version with a trailing blank", doc("1.0 "), "1.0", true},
        {"no terms shipped", std::nullopt, "", false},
        {"terms not JSON", QByteArray("{not json"), "", false},
        {"empty version", doc(""), "", false},
        {"no blocks", doc("1.0", "[]"), "", false},
        {"version of another type", QByteArray(R"({"kind":"terms","title":"T","version":1,"updated":"","blocks":[{"t":"p"}]})"), "", false},
        {"run without text", doc("1.0", R"([{"t":"p","runs":[{"b":true}]}])"), "", false},
    };
    for (const Case& c : cases) {
        QFile::remove(legal.path() + "/terms.json");
        if (c.terms)
            ship(*c.terms);
        Agreement::clearCacheForTesting();
        EXPECT_EQ(Agreement::needsAsking(agreedTo(c.stored)), c.asks) << c.what;
    }
}

TEST_F(AgreementTest, LoadsOnceWithTheDigestOfTheExactBytes)
{
    const QByteArray bytes = doc("1.0");
    ship(bytes);
    const auto first = Agreement::load(Agreement::Kind::terms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sha256, QString::fromLatin1(platform::crypto::sha256(bytes).toHex()));
    EXPECT_EQ(first->sha256.size(), 64);
    EXPECT_EQ(first->doc.title, "T");

    // Replaced on disk: the process keeps what it read.
    writeFile(legal.path() + "/terms.json", doc("2.0"));
    EXPECT_EQ(Agreement::load(Agreement::Kind::terms)->doc.version, "1.0");

    // Re-indenting changes the digest, not the decision.
    ship("\n  " + bytes + "\n");
    const auto reindented = Agreement::load(Agreement::Kind::terms);
    EXPECT_NE(reindented->sha256, first->sha256);
    EXPECT_FALSE(Agreement::needsAsking(agreedTo("1.0")));
}

TEST_F(AgreementTest, AFailedLoadIsLoggedOnEveryCall)
{
    EXPECT_FALSE(Agreement::load(Agreement::Kind::privacy));
    EXPECT_FALSE(Agreement::load(Agreement::Kind::privacy));
    EXPECT_EQ(log, QStringList({"Pellix: the bundled privacy could not be read",
                                "Pellix: the bundled privacy could not be read"}));
    ship(doc("1.0"), "privacy");
    EXPECT_TRUE(Agreement::load(Agreement::Kind::privacy));
}

TEST_F(AgreementTest, DecodesEveryBlockField)
{
    const auto d = Agreement::decodeDoc(doc("3", R"([
        {"t":"li","level":2,"runs":[{"s":"a","b":true,"i":true,"a":"https://x.test/"}]},
        {"t":"row","cells":[[{"s":"k"}],[{"s":"v"}]]},
        {"t":"p","runs":[{"s":"n","a":null}],"extra":1}])"));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->blocks.size(), 3);
    EXPECT_EQ(d->blocks[0].level, 2);
    EXPECT_TRUE(d->blocks[0].runs->at(0).b);
    EXPECT_TRUE(d->blocks[0].runs->at(0).i);
    EXPECT_EQ(d->blocks[0].runs->at(0).a, "https://x.test/");
    EXPECT_FALSE(d->blocks[1].runs);
    EXPECT_EQ(d->blocks[1].cells->size(), 2);
    EXPECT_FALSE(d->blocks[2].runs->at(0).a);
    EXPECT_FALSE(Agreement::decodeDoc(doc("3", R"([{"t":"li","level":1.5}])")));
}

TEST_F(AgreementTest, EachAgreementMovesThePreviousOneIntoTheHistory)
{
    ship(doc("1.0"));
    const auto first = Agreement::record("setup", at(1));
    ASSERT_TRUE(first.saved) << first.error.toStdString();
    EXPECT_EQ(first.acceptance.termsVersion, "1.0");
    EXPECT_EQ(first.acceptance.termsSha256, Agreement::load(Agreement::Kind::terms)->sha256);
    EXPECT_TRUE(first.acceptance.ageConfirmed);
    EXPECT_EQ(first.acceptance.method, "setup");

    auto record = Agreement::decodeRecord(readFile(support.file("agreement.json")));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->history.isEmpty());
    EXPECT_EQ(record->current, first.acceptance);

    Agreement::record("re-ask", at(2));
    Agreement::record("re-ask", at(3));
    const QByteArray bytes = readFile(support.file("agreement.json"));
    record = Agreement::decodeRecord(bytes);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->history.size(), 2);
    EXPECT_EQ(record->history[0].acceptedAt, at(1));
    EXPECT_EQ(record->history[1].acceptedAt, at(2));
    EXPECT_EQ(record->current.acceptedAt, at(3));
    // Pretty-printed with sorted keys; dates in whole seconds UTC.
    EXPECT_LT(bytes.indexOf("\"current\""), bytes.indexOf("\"history\""));
    EXPECT_TRUE(bytes.contains("\"acceptedAt\": \"2026-12-14T09:03:00Z\""));
    EXPECT_LT(bytes.indexOf("\"acceptedAt\""), bytes.indexOf("\"termsVersion\""));
}

TEST_F(AgreementTest, MissingTermsStillRecordAnAcceptanceWithEmptyFields)
{
    const auto r = Agreement::record("re-ask", at(1));
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.acceptance.termsVersion, "");
    EXPECT_EQ(r.acceptance.termsSha256, "");
}

TEST_F(AgreementTest, AnUnreadableRecordIsKeptAsideBeforeItIsReplaced)
{
    ship(doc("1.0"));
    struct Case { const char* what; QByteArray bytes; };
    const Case cases[] = {
        {"not JSON", "{broken"},
        {"acceptance lacks appBuild",
         R"({"current":{"acceptedAt":"2026-01-01T00:00:00Z","ageConfirmed":true,"appVersion":"1","method":"setup","termsSha256":"","termsVersion":"1"},"history":[]})"},
        {"no history", R"({"current":{"acceptedAt":"2026-01-01T00:00:00Z","ageConfirmed":true,"appBuild":"","appVersion":"1","method":"setup","termsSha256":"","termsVersion":"1"}})"},
    };
    int minute = 10;
    for (const Case& c : cases) {
        const QString path = support.file("agreement.json");
        writeFile(path, c.bytes);
        const QDateTime now = at(minute++);
        const auto r = Agreement::record("re-ask", now);
        EXPECT_TRUE(r.saved) << c.what;
        const QString aside = path + ".unreadable-" + QString::number(platform::files::minutesSince1970(now));
        EXPECT_EQ(readFile(aside), c.bytes) << c.what;
        const auto record = Agreement::decodeRecord(readFile(path));
        ASSERT_TRUE(record) << c.what;
        EXPECT_TRUE(record->history.isEmpty()) << c.what;
    }
}

TEST_F(AgreementTest, AFailedWriteIsReportedAsAFailure)
{
    ship(doc("1.0"));
    // The support folder's place is taken by a file, so nothing can be written there.
    QDir(support.path()).removeRecursively();
    writeFile(support.path(), "not a folder");
    const auto r = Agreement::record("re-ask", at(2));
    EXPECT_FALSE(r.saved);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(r.acceptance.termsVersion, "1.0");
    EXPECT_EQ(readFile(support.path()), "not a folder");
}

TEST_F(AgreementTest, TheShippedDocumentsLoadAndLinkToTheMakersSite)
{
    Agreement::setFolderForTesting({});
    for (const auto kind : {Agreement::Kind::terms, Agreement::Kind::privacy}) {
        const auto loaded = Agreement::load(kind);
        ASSERT_TRUE(loaded) << Agreement::rawName(kind).toStdString();
        EXPECT_EQ(loaded->doc.kind, Agreement::rawName(kind));
        EXPECT_FALSE(loaded->doc.version.isEmpty());
        bool linksSite = false;
        for (const auto& block : loaded->doc.blocks)
            for (const auto& run : block.runs.value_or(QList<Agreement::Run>()))
                linksSite |= run.a && run.a->startsWith(MakerSite::address() + "/");
        EXPECT_TRUE(linksSite);
    }
    EXPECT_TRUE(log.isEmpty());
}
