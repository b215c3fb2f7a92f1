#include "foundation/Analytics.h"
#include "platform/FakeScheduler.h"
#include "platform/Files.h"
#include "platform/SystemLog.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using Analytics::Feature;

namespace {

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Analytics::resetForTesting();
    }
    void TearDown() override
    {
        Analytics::resetForTesting();
    }
    QString file() const { return support.file(QStringLiteral("stats.json")); }

    testing_support::TempSupport support;
    platform::FakeScheduler clock{QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0, 700), Qt::UTC)};
    testing_support::Installed<platform::Scheduler> withClock{clock};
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
    EXPECT_EQ(c.apps, (QMap<QString, qint64>{{"other", 3}, {"org.mozilla.firefox", 1}}));
    EXPECT_EQ(c.features, (QMap<QString, qint64>{{"continuousSession", 1}}));
    EXPECT_EQ(c.since, QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)) << "a period starts on a whole second";
    EXPECT_EQ(Analytics::decode(testing_support::readFile(file())), c);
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
        {"com.apple.Safari", "other"}, // the other system's ids are never sent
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
    QStringList logged;
    platform::setSystemLogSink([&](const QString& line) { logged << line; });
    EXPECT_EQ(Analytics::counts().dictations, 0);
    platform::setSystemLogSink(nullptr);
    // The unreadable file is kept beside itself before the next recording replaces it.
    const QString aside = file() + ".unreadable-" + QString::number(platform::files::minutesSince1970(clock.now()));
    EXPECT_EQ(testing_support::readFile(aside), R"({"dictations": "three"})");
    EXPECT_EQ(logged, QStringList{"Pellix: stats.json unreadable, counting from zero; it is kept beside it as "
                                  + QFileInfo(aside).fileName()});
    Analytics::recordFeature(Feature::correction);
    EXPECT_EQ(Analytics::decode(testing_support::readFile(file()))->features.value("correction"), 1);
}

TEST_F(AnalyticsTest, WhatIsWrittenReadsBackUnchangedEvenAtTheEdges)
{
    constexpr qint64 top = std::numeric_limits<qint64>::max(), bottom = std::numeric_limits<qint64>::min();
    Analytics::Counts c;
    c.dictations = top;
    c.words = bottom;
    c.seconds = 0.25;
    c.apps = {{"other", (qint64(1) << 53) + 1}, {"firefox", bottom}};
    c.features = {{"correction", top}};
    c.since = QDateTime(QDate(2026, 3, 1), QTime(9, 0, 1), Qt::UTC);
    const QByteArray bytes = Analytics::encode(c);
    ASSERT_EQ(Analytics::decode(bytes), c) << bytes.constData();
    EXPECT_EQ(Analytics::encode(*Analytics::decode(bytes)), bytes);

    // A fraction of a second is read as the whole second the file keeps.
    const auto fraction = Analytics::decode(R"({"since": "2026-03-01T09:00:01.75Z"})");
    ASSERT_TRUE(fraction);
    EXPECT_EQ(fraction->since, c.since);
    for (const char* bad : {R"({"apps": {"x": 1e19}})", R"({"apps": {"x": 2.5}})", R"({"words": 9223372036854775808})"})
        EXPECT_FALSE(Analytics::decode(bad)) << bad;
    // A date an offset carries past year 9999 is held at the last second the file can show.
    const auto late = Analytics::decode(R"({"since": "9999-12-31T23:59:59-14:00"})");
    ASSERT_TRUE(late);
    EXPECT_EQ(Analytics::decode(Analytics::encode(*late)), late);

    // Counting on from the top stays at the top.
    testing_support::writeFile(file(), bytes);
    Analytics::recordDictation(top, 1, QStringLiteral("firefox"));
    EXPECT_EQ(Analytics::counts().dictations, top);
    EXPECT_EQ(Analytics::counts().words, -1);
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
                Analytics::recordSessionStart(QStringLiteral("obsidian"));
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
    EXPECT_EQ(c.apps.value("obsidian"), 300);
    EXPECT_EQ(c.features.value("apiCall"), 300);
    EXPECT_EQ(Analytics::decode(testing_support::readFile(file())), c);
}
