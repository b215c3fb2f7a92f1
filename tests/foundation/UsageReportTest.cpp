#include "foundation/Account.h"
#include "foundation/MakerService.h"
#include "platform/FakeScheduler.h"
#include "platform/Http.h"

#include "LocalHttpServer.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

#include <atomic>

using testing_support::LocalHttpServer;
using testing_support::waitUntil;

namespace {

Analytics::Counts counts(qint64 dictations, qint64 words, double seconds, QMap<QString, qint64> apps = {},
                         QMap<QString, qint64> features = {}, QDateTime since = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC))
{
    return {dictations, words, seconds, features, apps, since};
}

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// Counts the requests started, so a test knows at once when none was.
class CountingClient final : public platform::HttpClient {
public:
    void send(platform::HttpRequest request, std::function<void(platform::HttpResponse)> done) override
    {
        ++started;
        real.send(std::move(request), std::move(done));
    }
    platform::HttpClient& real = platform::HttpClient::shared();
    int started = 0;
};

class UsageReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Analytics::resetForTesting();
        MakerService::setForTesting(server.address(), QStringLiteral("unused"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.3"));
        consent.privacy.asked = true;
        consent.privacy.shareUsage = true;
    }
    void TearDown() override
    {
        MakerService::setForTesting();
        QCoreApplication::setApplicationVersion({});
        Analytics::resetForTesting();
    }

    // Sends a report and waits for its answer; false when nothing was sent.
    bool send(const Settings& settings)
    {
        const int before = client.started;
        std::atomic<bool> finished{false};
        Account::sendUsage(settings, [&](bool) { finished = true; });
        if (client.started == before)
            return false;
        return waitUntil([&] { return finished.load(); });
    }
    QJsonObject lastCounts() const
    {
        return QJsonDocument::fromJson(server.requests.last().body).object().value(QLatin1String("counts")).toObject();
    }
    QString baselinePath() const { return support.file(QStringLiteral("usage-sent.json")); }

    testing_support::TempSupport support;
    // A clock between two whole seconds: the counting period must survive a restart.
    platform::FakeScheduler clock{QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0, 700), Qt::UTC)};
    LocalHttpServer server;
    CountingClient client;
    Settings consent;
    testing_support::Installed<platform::HttpClient> withClient{client};
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

} // namespace

TEST(UsageGrowth, IsTheGrowthSinceTheLastAcceptedReport)
{
    constexpr qint64 top = std::numeric_limits<qint64>::max(), bottom = std::numeric_limits<qint64>::min();
    const auto baseline = [](qint64 dictations, qint64 words, double seconds, QMap<QString, qint64> apps,
                             const QDateTime& since) {
        return UsageBaseline{dictations, words, seconds, std::move(apps), {}, since};
    };
    const Analytics::Counts first = counts(3, 40, 12.7, {{"thunderbird", 2}, {"other", 1}}, {{"continuousSession", 2}});
    struct Case {
        const char* what;
        Analytics::Counts now;
        UsageBaseline before;
        const char* expected; // nullptr: nothing is sent
    } cases[] = {
        {"first report", first, UsageBaseline::zero(),
         R"({"dictations":3,"words":40,"seconds":12,"apps":{"thunderbird":2,"other":1},"features":{"continuousSession":2}})"},
        {"no new dictation", counts(3, 55, 20, {{"other", 3}}), UsageBaseline::of(first), nullptr},
        {"one new dictation", counts(4, 55, 20.9, {{"thunderbird", 2}, {"other", 2}, {"obsidian", 0}}, {{"continuousSession", 2}}),
         UsageBaseline::of(first), R"({"dictations":1,"words":15,"seconds":8,"apps":{"other":1},"features":{}})"},
        {"counts lower than the baseline", counts(4, 10, 1, {}, {}), UsageBaseline::of(first),
         R"({"dictations":1,"words":0,"seconds":0,"apps":{},"features":{}})"},
        {"names the settings window does not list go as other", counts(5, 40, 12.7, {{"com.example.tracker", 4}, {"other", 1}, {"firefox", 2}}),
         UsageBaseline::zero(), R"({"dictations":5,"words":40,"seconds":12,"apps":{"other":5,"firefox":2},"features":{}})"},
        {"counts at the edges of the range", counts(top, top, 1e308, {{"other", top}}, {}), baseline(bottom, bottom, -1e308, {{"other", bottom}}, first.since),
         R"({"dictations":9223372036854775807,"words":9223372036854775807,"seconds":0,"apps":{"other":9223372036854775807},"features":{}})"},
        {"new period starts from zero",
         counts(2, 9, 3.2, {{"thunderbird", 1}}, {}, QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC)),
         UsageBaseline::of(first), R"({"dictations":2,"words":9,"seconds":3,"apps":{"thunderbird":1},"features":{}})"},
    };
    for (const Case& c : cases) {
        const auto growth = Account::growth(c.now, c.before);
        ASSERT_EQ(growth.has_value(), c.expected != nullptr) << c.what;
        if (growth)
            EXPECT_EQ(*growth, json(c.expected)) << c.what;
    }
}

TEST_F(UsageReportTest, NothingIsSentWithoutConsent)
{
    Analytics::recordSessionStart(std::nullopt);
    testing_support::writeFile(baselinePath(), "not json");
    struct Case {
        bool asked;
        bool share;
    } cases[] = {{false, false}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        Settings settings;
        settings.privacy.asked = c.asked;
        settings.privacy.shareUsage = c.share;
        EXPECT_FALSE(send(settings)) << c.asked << c.share;
    }
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(testing_support::readFile(baselinePath()), "not json");
}

TEST_F(UsageReportTest, ABuildWithoutTheServiceSendsNothing)
{
    Analytics::recordSessionStart(std::nullopt);
    for (const auto& [endpoint, key] : {std::pair{"", "key"}, std::pair{"http://127.0.0.1:9", ""}, std::pair{"not a url", "key"}}) {
        MakerService::setForTesting(QString::fromLatin1(endpoint), QString::fromLatin1(key));
        EXPECT_FALSE(send(consent)) << endpoint << " / " << key;
    }
}

TEST_F(UsageReportTest, BaselineMovesOnlyWhenTheServiceAccepts)
{
    Analytics::recordSessionStart(QStringLiteral("thunderbird"));
    Analytics::recordWords(40, 12.7);
    ASSERT_TRUE(send(consent));
    const testing_support::ReceivedRequest& request = server.requests.last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/usage");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value(QLatin1String("appVersion")).toString(), QStringLiteral("1.3"));
    EXPECT_EQ(body.value(QLatin1String("osVersion")).toString(), Account::osVersion());
    EXPECT_EQ(lastCounts(), json(R"({"dictations":1,"words":40,"seconds":12,"apps":{"thunderbird":1},"features":{}})"));
    EXPECT_EQ(UsageBaseline::read(), UsageBaseline::of(Analytics::counts()));

    EXPECT_FALSE(send(consent)) << "no new dictation";

    for (int status : {500, 0}) {
        server.status = status;
        Analytics::recordDictation(5, 2, std::nullopt);
        const QByteArray kept = testing_support::readFile(baselinePath());
        ASSERT_TRUE(send(consent));
        EXPECT_EQ(testing_support::readFile(baselinePath()), kept) << status;
    }
    server.status = 204;
    ASSERT_TRUE(send(consent));
    EXPECT_EQ(lastCounts(), json(R"({"dictations":2,"words":10,"seconds":4,"apps":{"other":2},"features":{}})"));
    EXPECT_EQ(UsageBaseline::read(), UsageBaseline::of(Analytics::counts()));
}

TEST_F(UsageReportTest, EveryClearIsNoticedByTheNextReport)
{
    Analytics::recordSessionStart(std::nullopt);
    Analytics::recordSessionStart(std::nullopt);
    ASSERT_TRUE(send(consent));
    for (int round = 0; round < 2; ++round) {
        Analytics::clear();
        Analytics::recordSessionStart(std::nullopt);
        ASSERT_TRUE(send(consent)) << round;
        EXPECT_EQ(lastCounts().value(QLatin1String("dictations")).toInt(), 1) << round;
    }
    // After a restart the counters come back from their file in the same period.
    Analytics::resetForTesting();
    EXPECT_FALSE(send(consent));
}

TEST_F(UsageReportTest, AnUnusableBaselineCountsAsNoEarlierReport)
{
    Analytics::recordSessionStart(std::nullopt);
    Analytics::recordSessionStart(std::nullopt);
    testing_support::writeFile(baselinePath(), R"({"dictations":1,"words":0,"seconds":0,"apps":{},"since":0})");
    ASSERT_TRUE(send(consent));
    EXPECT_EQ(lastCounts().value(QLatin1String("dictations")).toInt(), 2);
    const QJsonObject saved = QJsonDocument::fromJson(testing_support::readFile(baselinePath())).object();
    EXPECT_TRUE(saved.value(QLatin1String("since")).isDouble()) << "seconds since 2001 as a number";
}
