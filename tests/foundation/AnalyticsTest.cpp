#include "foundation/Analytics.h"
#include "platform/FakeScheduler.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

using Analytics::Feature;

namespace {

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Scheduler::install(&clock);
        Analytics::resetForTesting();
    }
    void TearDown() override
    {
        Analytics::resetForTesting();
        platform::Scheduler::install(nullptr);
    }
    QString file() const { return support.file(QStringLiteral("stats.json")); }

    testing_support::TempSupport support;
    platform::FakeScheduler clock{QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0, 700), Qt::UTC)};
};

} // namespace

TEST_F(AnalyticsTest, CountsSessionsTakesAndSegments)
{
    Analytics::recordFeature(Feature::continuousSession);
    Analytics::recordSessionStart(QStringLiteral("com.apple.Safari"));
    Analytics::recordWords(12, 3.5);
    Analytics::recordWords(0, 0);
    Analytics::recordWords(0, 1.5);
    Analytics::recordWords(4, -2);
    Analytics::recordDictation(6, 2, QStringLiteral("com.apple.safari"));
    Analytics::recordDictation(1, -1, std::nullopt);
    Analytics::recordDictation(2, 1, QStringLiteral("org.mozilla.firefox"));

    const Analytics::Counts c = Analytics::counts();
    EXPECT_EQ(c.dictations, 4);
    EXPECT_EQ(c.words, 25);
    EXPECT_DOUBLE_EQ(c.seconds, 8);
    EXPECT_EQ(c.apps, (QMap<QString, qint64>{{"com.apple.Safari", 1}, {"other", 2}, {"org.mozilla.firefox", 1}}));
    EXPECT_EQ(c.features, (QMap<QString, qint64>{{"continuousSession", 1}}));
    EXPECT_EQ(c.since, QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)) << "a period starts on a whole second";
    EXPECT_EQ(Analytics::decode(testing_support::readFile(file())), c);
    EXPECT_EQ(Analytics::allowSet().size(), 61);
}

TEST(AnalyticsKeys, LinuxApplicationsAreCountedByTheirOwnIds)
{
    const QList<std::pair<QString, QString>> cases = {
        {"thunderbird", "thunderbird"},
        {"Thunderbird", "thunderbird"}, // WM_CLASS
        {"org.gnome.Evolution", "org.gnome.evolution"},
        {"libreoffice-writer.desktop", "libreoffice-writer"},
        {"firefox-esr", "firefox-esr"},
        {"Google-chrome", "google-chrome"},
        {"org.gnome.TextEditor", "org.gnome.texteditor"},
        {"org.gnome.Terminal", "org.gnome.terminal"},
        {"com.apple.Safari", "com.apple.Safari"},
        {"com.apple.safari", "other"}, // bundle ids compare exactly
        {"my-own-tool", "other"},
        {"", "other"},
    };
    for (const auto& [id, key] : cases)
        EXPECT_EQ(Analytics::appKey(id), key) << id.toStdString();
}

TEST_F(AnalyticsTest, EmptySegmentWritesNothing)
{
    Analytics::recordWords(0, 0);
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(AnalyticsTest, EveryFeatureHasItsKey)
{
    for (Feature f : {Feature::apiCall, Feature::modelSwitch, Feature::correction, Feature::continuousSession,
                      Feature::vocabularyEdit})
        Analytics::recordFeature(f);
    EXPECT_EQ(Analytics::counts().features,
              (QMap<QString, qint64>{{"apiCall", 1}, {"modelSwitch", 1}, {"correction", 1}, {"continuousSession", 1},
                                     {"vocabularyEdit", 1}}));
    EXPECT_EQ(Analytics::counts().dictations, 0);
}

TEST_F(AnalyticsTest, ReadsTheFileTolerantly)
{
    testing_support::writeFile(file(), R"({"dictations": 3, "apps": {"other": 3}})");
    Analytics::recordWords(2, 1);
    Analytics::Counts c = Analytics::counts();
    EXPECT_EQ(c.dictations, 3);
    EXPECT_EQ(c.words, 2);
    EXPECT_EQ(c.since, QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)) << "a missing since is the moment of reading";
    EXPECT_TRUE(testing_support::readFile(file()).contains("2026-03-01T09:00:00Z"));

    testing_support::writeFile(file(), R"({"dictations": "three"})");
    Analytics::resetForTesting();
    EXPECT_EQ(Analytics::counts().dictations, 0);
    EXPECT_TRUE(QFile::exists(file())) << "an unreadable file is left alone until the next recording";
    Analytics::recordFeature(Feature::correction);
    EXPECT_EQ(Analytics::decode(testing_support::readFile(file()))->features.value("correction"), 1);
}

TEST_F(AnalyticsTest, EachClearStartsANewPeriod)
{
    Analytics::recordSessionStart(std::nullopt);
    const QDateTime first = Analytics::counts().since;
    Analytics::clear();
    EXPECT_FALSE(QFile::exists(file()));
    const Analytics::Counts cleared = Analytics::counts();
    EXPECT_EQ(cleared.dictations, 0);
    EXPECT_GT(cleared.since, first);

    Analytics::recordSessionStart(std::nullopt);
    Analytics::clear(); // a second clear within the same second
    EXPECT_GT(Analytics::counts().since, cleared.since);
    EXPECT_EQ(Analytics::counts().dictations, 0);
}

TEST_F(AnalyticsTest, ConcurrentRecordingLosesNoCount)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([] {
            for (int n = 0; n < 50; ++n) {
                Analytics::recordSessionStart(QStringLiteral("md.obsidian"));
                Analytics::recordWords(3, 1);
                Analytics::recordFeature(Feature::apiCall);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    const Analytics::Counts c = Analytics::counts();
    EXPECT_EQ(c.dictations, 300);
    EXPECT_EQ(c.words, 900);
    EXPECT_EQ(c.apps.value("md.obsidian"), 300);
    EXPECT_EQ(c.features.value("apiCall"), 300);
    EXPECT_EQ(Analytics::decode(testing_support::readFile(file())), c);
}
