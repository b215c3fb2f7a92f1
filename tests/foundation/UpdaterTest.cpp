// Updates: the signed feed against a server of the test's own, the relaunch
// held while the program is busy, and the once-a-day minimum-version reminder.
#include "foundation/MakerService.h"
#include "foundation/OwnerControls.h"
#include "foundation/Updater.h"
#include "platform/Crypto.h"
#include "platform/FakeScheduler.h"

#include "LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::LocalHttpServer;
using testing_support::waitUntil;

namespace {

const platform::crypto::Ed25519KeyPair& keys()
{
    static const auto pair = platform::crypto::ed25519Generate();
    return pair;
}
QString publicKey() { return QString::fromLatin1(keys().publicKey.toBase64()); }

QByteArray feed(const QString& payload, bool tamper = false)
{
    const QByteArray signature = platform::crypto::ed25519Sign(keys().privateKey, payload.toUtf8());
    QString served = payload;
    if (tamper)
        served.replace("9.1.0", "9.1.1");
    return QJsonDocument(QJsonObject{{"payload", served}, {"signature", QString::fromLatin1(signature.toBase64())}})
        .toJson();
}

const QString kRelease = R"({"version":"9.1.0","displayVersion":"9.1","url":"https://example.org/pellix"})";

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(support.path());
        Updater::resetForTesting();
        Updater::present = [this](const Updater::Alert& alert) { alerts.push_back(alert); };
        Updater::openPage = [this](const QString& url) { opened << url; };
        QCoreApplication::setApplicationVersion("1.0.0");
    }
    void TearDown() override
    {
        Updater::resetForTesting();
        MakerService::setForTesting();
        OwnerControls::resetForTesting();
        QCoreApplication::setApplicationVersion({});
    }
    QStringList updaterLog() const
    {
        QStringList lines;
        for (const QString& line : QString::fromUtf8(testing_support::readFile(support.file("hotkeys.log"))).split('\n'))
            if (line.contains("updater: "))
                lines << line.mid(line.indexOf("updater: "));
        return lines;
    }

    testing_support::TempSupport support;
    std::vector<Updater::Alert> alerts;
    QStringList opened;
};

} // namespace

TEST_F(UpdaterTest, FeedMustBeSignedAndPointAtHttps)
{
    EXPECT_EQ(Updater::parseFeed(feed(kRelease), publicKey()),
              (Updater::Release{"9.1.0", "9.1", "https://example.org/pellix"}));
    EXPECT_FALSE(Updater::parseFeed(feed(kRelease, true), publicKey()));
    EXPECT_FALSE(Updater::parseFeed(feed(kRelease), QString::fromLatin1(platform::crypto::ed25519Generate().publicKey.toBase64())));
    EXPECT_FALSE(Updater::parseFeed(feed(R"({"version":"9.1.0","url":"http://example.org/pellix"})"), publicKey()));
    EXPECT_FALSE(Updater::parseFeed(feed(R"({"version":"9.1.0","url":"file:///bin/sh"})"), publicKey()));
    EXPECT_FALSE(Updater::parseFeed("not json", publicKey()));
}

TEST_F(UpdaterTest, ChecksTheFeedOnRequest)
{
    LocalHttpServer server;
    Updater::setFeedForTesting(server.address() + "/feed.json", publicKey());

    server.reply = feed(kRelease);
    Updater::checkNow();
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_EQ(alerts[0].message, "Pellix 9.1 is available");
    EXPECT_TRUE(alerts[0].informative.contains("https://example.org/pellix"));
    alerts[0].answered(0);
    EXPECT_EQ(opened, QStringList{"https://example.org/pellix"});
    EXPECT_EQ(server.requests.last().path, "/feed.json");

    // A tampered feed is refused and logged; the user who asked hears of it.
    server.reply = feed(kRelease, true);
    Updater::checkNow();
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 2; }));
    EXPECT_EQ(alerts[1].message, "Couldn’t check for updates");

    server.status = 500;
    Updater::checkNow();
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 3; }));

    // Nothing newer: the user is told, nothing is logged.
    server.status = 200;
    QCoreApplication::setApplicationVersion("9.1.0");
    server.reply = feed(kRelease);
    Updater::checkNow();
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 4; }));
    EXPECT_EQ(alerts[3].message, "Pellix is up to date");
    EXPECT_EQ(updaterLog(), (QStringList{"updater: aborted feed -2", "updater: aborted feed 500"}));
}

TEST_F(UpdaterTest, WithoutAFeedNothingIsAsked)
{
    Updater::setFeedForTesting(QString(), QString());
    Updater::checkNow();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Updates come from your package manager");
}

TEST_F(UpdaterTest, RelaunchIsHeldWhileBusy)
{
    platform::FakeScheduler clock;
    bool busy = true;
    int relaunched = 0;
    Updater::isBusy = [&] { return busy; };
    EXPECT_TRUE(UpdateDriver::shared().hold([&] { ++relaunched; }, clock));
    clock.advance(2);
    EXPECT_EQ(relaunched, 0);
    busy = false;
    clock.advance(0.5);
    EXPECT_EQ(relaunched, 1);
    clock.advance(5);
    EXPECT_EQ(relaunched, 1);
    EXPECT_EQ(updaterLog(), (QStringList{"updater: install held, a take is running", "updater: idle again, installing"}));

    EXPECT_FALSE(UpdateDriver::shared().hold([&] { ++relaunched; }, clock)); // idle: at once
    EXPECT_EQ(relaunched, 2);
}

TEST_F(UpdaterTest, RemindsBelowTheMinimumOnceADay)
{
    MakerService::setForTesting("http://127.0.0.1:9", publicKey());
    OwnerControls::resetForTesting();
    const QString payload = R"({"kind":"controls","issuedAt":"2026-03-01T09:30:00Z","minVersion":"2.0"})";
    ASSERT_TRUE(OwnerControls::ingest(payload, QString::fromLatin1(
                                                   platform::crypto::ed25519Sign(keys().privateKey, payload.toUtf8()).toBase64())));
    ASSERT_TRUE(OwnerControls::belowMinimum());

    platform::FakeScheduler clock;
    bool busy = true;
    Updater::isBusy = [&] { return busy; };
    Updater::enforceMinimum(clock);
    EXPECT_TRUE(alerts.empty()); // busy: skipped, not queued
    busy = false;
    Updater::enforceMinimum(clock);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Please update Pellix");
    EXPECT_EQ(alerts[0].informative, "This version of Pellix needs an update. Dictation keeps working either way.");
    EXPECT_EQ(alerts[0].buttons, (QStringList{"Update", "Later"}));
    clock.advance(86400); // exactly a day: not yet
    Updater::enforceMinimum(clock);
    EXPECT_EQ(alerts.size(), 1u);
    clock.advance(1);
    Updater::enforceMinimum(clock);
    EXPECT_EQ(alerts.size(), 2u);

    EXPECT_EQ(Updater::reminderText("Security fix.", true),
              "Security fix.\n\nSome extras are paused until you update. Dictation keeps working either way.");
}
