#include "foundation/Meter.h"
#include "platform/FakeScheduler.h"
#include "platform/FakeSecretStore.h"
#include "platform/Files.h"
#include "platform/SystemLog.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <condition_variable>
#include <limits>
#include <thread>

namespace {

QDateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

class MeterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Meter::resetForTesting();
        Meter::onCounted = nullptr;
    }
    void TearDown() override
    {
        Meter::onCounted = nullptr;
        Meter::resetForTesting();
    }
    Meter::Totals totals()
    {
        std::lock_guard guard(Meter::lock());
        return Meter::load();
    }
    QByteArray mirror() const { return secrets.item(Meter::kService, Meter::kAccount); }
    QString file() const { return support.file(QStringLiteral("meter.json")); }
    void newRun() { Meter::resetForTesting(); }

    testing_support::TempSupport support;
    platform::FakeScheduler clock{local(2026, 3, 1, 9, 0)};
    platform::FakeSecretStore secrets;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::SecretStore> withSecrets{secrets};
};

Meter::Totals withWords(qint64 words, qint64 dictations, const QDateTime& since)
{
    Meter::Totals t = Meter::Totals::empty();
    t.words = words;
    t.dictations = dictations;
    t.since = since.toUTC();
    return t;
}

} // namespace

TEST_F(MeterTest, BucketKeysFollowTheLocalCalendar)
{
    struct Case {
        QDateTime at;
        const char* month;
        const char* day;
    } cases[] = {
        {local(2025, 12, 31, 23, 59, 59), "2025-12", "2025-12-31"},
        {local(2026, 1, 1, 0, 0, 0), "2026-01", "2026-01-01"},
        {local(2026, 2, 28, 23, 59, 59), "2026-02", "2026-02-28"},
        {local(2028, 2, 29, 8, 0, 0), "2028-02", "2028-02-29"},
        {local(987, 7, 4, 8, 0, 0), "0987-07", "0987-07-04"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Meter::monthKey(c.at), QString::fromLatin1(c.month));
        EXPECT_EQ(Meter::dayKey(c.at), QString::fromLatin1(c.day));
        EXPECT_EQ(Meter::dayKey(c.at.toUTC()), QString::fromLatin1(c.day)) << "a UTC date is read in local time";
    }
}

TEST_F(MeterTest, FirstRecordingStartsTheMeterInBothCopies)
{
    EXPECT_EQ(totals(), Meter::Totals::empty());
    EXPECT_FALSE(QFile::exists(file())) << "empty totals are not written";
    EXPECT_EQ(secrets.writes(), 0);

    Meter::record(5, 2);
    clock.runPending(); // the store answers: nothing there yet
    const Meter::Totals t = totals();
    EXPECT_EQ(t.words, 5);
    EXPECT_EQ(t.seconds, 2);
    EXPECT_EQ(t.since, clock.now());
    EXPECT_EQ(t.months, (QMap<QString, qint64>{{"2026-03", 5}}));
    EXPECT_EQ(t.days, (QMap<QString, qint64>{{"2026-03-01", 5}}));
    const QByteArray bytes = testing_support::readFile(file());
    EXPECT_EQ(mirror(), bytes);
    EXPECT_EQ(Meter::decode(bytes), t);
    EXPECT_TRUE(bytes.contains("\"since\": \"2026-03-01T"));
}

TEST_F(MeterTest, RecordingRules)
{
    struct Case {
        qint64 words;
        double seconds;
        qint64 wordsAfter;
        double secondsAfter;
        bool counted;
    } cases[] = {
        {0, 0, 0, 0, false},
        {-3, -1, 0, 0, false},
        {0, 2.5, 0, 2.5, true},
        {7, -4, 7, 2.5, true},
        {-2, 1, 7, 3.5, true},
    };
    std::vector<std::pair<qint64, qint64>> hook;
    Meter::onCounted = [&](qint64 before, qint64 after) {
        EXPECT_GE(totals().words, after) << "the hook may read the meter";
        hook.emplace_back(before, after);
    };
    qint64 calls = 0;
    for (const Case& c : cases) {
        const qint64 before = totals().words;
        Meter::record(c.words, c.seconds);
        EXPECT_EQ(totals().words, c.wordsAfter) << c.words << "," << c.seconds;
        EXPECT_DOUBLE_EQ(totals().seconds, c.secondsAfter) << c.words << "," << c.seconds;
        if (c.counted) {
            ASSERT_EQ(hook.size(), size_t(++calls));
            EXPECT_EQ(hook.back(), std::make_pair(before, c.wordsAfter));
        }
        EXPECT_EQ(hook.size(), size_t(calls));
    }
    EXPECT_EQ(totals().days.value(QStringLiteral("2026-03-01"), -1), 7) << "seconds alone create the bucket at 0 first";
}

TEST_F(MeterTest, RecordingsAcrossAYearEndFallInTheirOwnBuckets)
{
    clock.setNow(local(2025, 12, 31, 23, 59, 58).toUTC());
    Meter::record(3, 1);
    Meter::recordDictation();
    clock.advance(4);
    Meter::record(4, 1);
    const Meter::Totals t = totals();
    EXPECT_EQ(t.months, (QMap<QString, qint64>{{"2025-12", 3}, {"2026-01", 4}}));
    EXPECT_EQ(t.days, (QMap<QString, qint64>{{"2025-12-31", 3}, {"2026-01-01", 4}}));
    EXPECT_EQ(t.dictations, 1);
    EXPECT_EQ(t.since, local(2025, 12, 31, 23, 59, 58));
}

TEST_F(MeterTest, PruningKeepsTheNewestBuckets)
{
    QMap<QString, qint64> days;
    for (int i = 0; i < 400; ++i)
        days.insert(Meter::dayKey(local(2024, 1, 1).addDays(i)), 1);
    QMap<QString, qint64> months;
    for (int i = 0; i < 1200; ++i)
        months.insert(Meter::monthKey(local(1900, 1, 15).addMonths(i)), 1);
    Meter::Totals stored = withWords(1600, 1, local(1900, 1, 15));
    stored.days = days;
    stored.months = months;
    testing_support::writeFile(file(), Meter::encode(stored));

    Meter::record(2, 1);
    const Meter::Totals t = totals();
    EXPECT_EQ(t.days.size(), 400);
    EXPECT_FALSE(t.days.contains(QStringLiteral("2024-01-01")));
    EXPECT_TRUE(t.days.contains(QStringLiteral("2024-01-02")));
    EXPECT_EQ(t.days.value(QStringLiteral("2026-03-01")), 2);
    EXPECT_EQ(t.months.size(), 1200);
    EXPECT_FALSE(t.months.contains(QStringLiteral("1900-01")));
    EXPECT_EQ(t.months.value(QStringLiteral("2026-03")), 2);

    EXPECT_EQ(Meter::prune({{"b", 1}, {"a", 2}}, 5), (QMap<QString, qint64>{{"b", 1}, {"a", 2}}));
    EXPECT_EQ(Meter::prune({{"2026-01", 1}, {"2025-12", 2}, {"2026-02", 3}}, 2),
              (QMap<QString, qint64>{{"2026-01", 1}, {"2026-02", 3}}));
}

TEST_F(MeterTest, FirstLoadMergesFileAndMirror)
{
    Meter::Totals file = withWords(900, 40, local(2025, 6, 1));
    file.seconds = 50;
    file.days = {{"2026-02-01", 10}, {"2026-02-02", 30}};
    Meter::Totals keychain = withWords(1000, 30, local(2025, 1, 1));
    keychain.seconds = 20;
    keychain.days = {{"2026-02-01", 20}, {"2026-02-03", 5}};
    keychain.months = {{"2026-02", 35}};
    testing_support::writeFile(this->file(), Meter::encode(file));
    secrets.setItem(Meter::kService, Meter::kAccount, Meter::encode(keychain));

    EXPECT_EQ(totals(), file) << "the file serves until the store answers";
    clock.runPending();
    const Meter::Totals t = totals();
    EXPECT_EQ(t.words, 1000);
    EXPECT_EQ(t.dictations, 40);
    EXPECT_EQ(t.seconds, 50);
    EXPECT_EQ(t.since, local(2025, 1, 1));
    EXPECT_EQ(t.days, (QMap<QString, qint64>{{"2026-02-01", 20}, {"2026-02-02", 30}, {"2026-02-03", 5}}));
    EXPECT_EQ(t.months, (QMap<QString, qint64>{{"2026-02", 35}}));
    EXPECT_EQ(Meter::decode(testing_support::readFile(this->file())), t);
    EXPECT_EQ(Meter::decode(mirror()), t);
}

TEST_F(MeterTest, EitherCopyAloneRestoresTheOther)
{
    secrets.setItem(Meter::kService, Meter::kAccount, Meter::encode(withWords(1000, 3, local(2025, 1, 1))));
    EXPECT_EQ(totals().words, 0);
    clock.runPending();
    EXPECT_EQ(totals().words, 1000);
    EXPECT_EQ(Meter::decode(testing_support::readFile(file()))->words, 1000);

    secrets.setItem(Meter::kService, Meter::kAccount, {});
    newRun();
    EXPECT_EQ(totals().words, 1000) << "undecodable mirror, file holds the figures";
    clock.runPending(); // the store is asked for its copy off the caller's thread
    const auto restored = Meter::decode(mirror());
    ASSERT_TRUE(restored) << "the mirror is written again from the file";
    EXPECT_EQ(restored->words, 1000);
}

TEST_F(MeterTest, BrokenFileNeverWipesTotalsTheMirrorStillHolds)
{
    secrets.setItem(Meter::kService, Meter::kAccount, Meter::encode(withWords(1000, 3, local(2025, 1, 1))));
    testing_support::writeFile(file(), "{\"words\": \"many\"}");
    secrets.setAvailable(false); // locked at start-up

    Meter::record(5, 1);
    clock.runPending(); // the store does not answer
    EXPECT_EQ(totals().words, 5);
    EXPECT_EQ(Meter::decode(mirror())->words, 1000) << "the unread mirror is not overwritten";

    secrets.setAvailable(true); // unlocked later in the run
    clock.advance(30);
    Meter::record(5, 1);
    EXPECT_EQ(totals().words, 10) << "a store that did not answer is asked again after a minute";
    clock.advance(30);
    Meter::record(5, 1);
    clock.runPending();
    EXPECT_EQ(totals().words, 1000);
    EXPECT_EQ(totals().dictations, 3);
    EXPECT_EQ(Meter::decode(mirror()), totals());
    EXPECT_EQ(Meter::decode(testing_support::readFile(file())), totals());
}

TEST_F(MeterTest, ABrokenFileIsKeptAsideAndLogged)
{
    testing_support::writeFile(file(), "{\"words\": 1e400");
    QStringList logged;
    platform::setSystemLogSink([&](const QString& line) { logged << line; });
    Meter::record(5, 1);
    platform::setSystemLogSink(nullptr);
    const QString aside = file() + ".unreadable-" + QString::number(platform::files::minutesSince1970(clock.now()));
    EXPECT_EQ(testing_support::readFile(aside), "{\"words\": 1e400");
    EXPECT_EQ(logged, QStringList{"Pellix: meter.json unreadable, counting on from the keychain copy; it is kept "
                                  "beside it as " + QFileInfo(aside).fileName()});
    EXPECT_EQ(Meter::decode(testing_support::readFile(file()))->words, 5);
}

TEST_F(MeterTest, WhatIsWrittenReadsBackUnchangedEvenAtTheEdges)
{
    constexpr qint64 top = std::numeric_limits<qint64>::max(), bottom = std::numeric_limits<qint64>::min();
    Meter::Totals t = withWords(top, bottom, local(2025, 1, 1, 9, 30, 5));
    t.seconds = 12.5;
    t.months = {{"2026-03", (qint64(1) << 53) + 1}, {"2026-02", bottom}};
    t.days = {{"2026-03-01", top}};
    const QByteArray bytes = Meter::encode(t);
    ASSERT_EQ(Meter::decode(bytes), t) << bytes.constData();
    EXPECT_EQ(Meter::encode(*Meter::decode(bytes)), bytes);

    // A fraction of a second is read as the whole second the file keeps.
    const auto fraction = Meter::decode(R"({"since": "2026-03-01T09:15:02.5Z"})");
    ASSERT_TRUE(fraction);
    EXPECT_EQ(fraction->since, QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC));
    // An offset that carries year 1 back past the edge is held there.
    const auto early = Meter::decode(R"({"since": "0001-01-01T00:00:00+01:00"})");
    ASSERT_TRUE(early);
    EXPECT_EQ(early->since, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(Meter::decode(Meter::encode(*early)), early);
    for (const char* bad : {R"({"days": {"2026-03-01": 1e19}})", R"({"months": {"2026-03": -1e19}})",
                            R"({"days": {"2026-03-01": 0.5}})", R"({"dictations": -1e19})"})
        EXPECT_FALSE(Meter::decode(bad)) << bad;

    // Counting on from the top stays at the top, and a new meter starts on a whole second.
    testing_support::writeFile(file(), bytes);
    Meter::record(10, 1);
    Meter::recordDictation();
    EXPECT_EQ(totals().words, top);
    EXPECT_EQ(totals().days.value(Meter::dayKey(clock.now())), top);
    EXPECT_EQ(Meter::sum(bottom, -1), bottom);
    EXPECT_EQ(Meter::difference(top, -1), top);
    EXPECT_EQ(Meter::difference(bottom, 1), bottom);
    EXPECT_EQ(Meter::difference(5, 7), -2);
}

TEST_F(MeterTest, DecodingIsTolerantKeyByKey)
{
    const auto partial = Meter::decode(R"({"words": 12})");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->words, 12);
    EXPECT_EQ(partial->since, Meter::distantFuture());
    for (const char* bad : {R"({"words": "12"})", R"({"days": {"2026-01-01": "x"}})", R"({"since": 5})",
                            R"({"since": "yesterday"})", R"([1])", "not json"})
        EXPECT_FALSE(Meter::decode(bad)) << bad;
}

TEST_F(MeterTest, BackfillOnlyRaisesDayBuckets)
{
    Meter::backfillDays({});
    EXPECT_FALSE(QFile::exists(file()));

    Meter::backfillDays({{local(2026, 2, 1, 8), QStringLiteral("one two  three\n four")},
                         {local(2026, 2, 1, 20), QStringLiteral("   ")},
                         {local(2026, 2, 2, 8), QStringLiteral("alpha\u00a0beta gamma")}});
    Meter::Totals t = totals();
    EXPECT_EQ(t.days, (QMap<QString, qint64>{{"2026-02-01", 4}, {"2026-02-02", 3}}));
    EXPECT_EQ(t.words, 0);
    EXPECT_EQ(t.since, Meter::distantFuture());
    EXPECT_TRUE(testing_support::readFile(file()).contains("4001-01-01T00:00:00Z"));
    clock.runPending();

    Meter::record(10, 1); // today, 2026-03-01
    const int writes = secrets.writes();
    Meter::backfillDays({{local(2026, 3, 1, 8), QStringLiteral("a b c")}, {local(2026, 2, 2, 8), QStringLiteral("x")}});
    EXPECT_EQ(secrets.writes(), writes) << "nothing changed, nothing written";
    EXPECT_EQ(totals().days.value(QStringLiteral("2026-03-01")), 10);
    EXPECT_EQ(totals().since, clock.now());
}

TEST_F(MeterTest, ConcurrentRecordingLosesNoCount)
{
    std::atomic<int> hooks{0};
    Meter::onCounted = [&](qint64, qint64) { ++hooks; };
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([] {
            for (int n = 0; n < 50; ++n) {
                Meter::record(2, 0.5);
                Meter::recordDictation();
            }
        });
    }
    threads.emplace_back([] { Meter::backfillDays({{QDateTime(QDate(2026, 2, 1), QTime(9, 0)), "a b"}}); });
    for (auto& t : threads)
        t.join();
    const Meter::Totals t = totals();
    EXPECT_EQ(t.words, 600);
    EXPECT_EQ(t.dictations, 300);
    EXPECT_DOUBLE_EQ(t.seconds, 150);
    EXPECT_EQ(t.days.value(QStringLiteral("2026-03-01")), 600);
    EXPECT_EQ(hooks.load(), 300);
    newRun();
    EXPECT_EQ(totals(), t) << "the last write holds every count";
}

namespace {

// A secret service that answers only when the test lets it (or after a minute).
class StallingSecretStore final : public platform::SecretStore {
public:
    Read read(const QString& service, const QString& account) override
    {
        std::unique_lock guard(mutex_);
        asked_.notify_all();
        ++reads_;
        answer_.wait_for(guard, std::chrono::seconds(60), [this] { return released_; });
        return inner.read(service, account);
    }
    void write(const QString& service, const QString& account, const QByteArray& data) override
    {
        inner.write(service, account, data);
    }
    void release()
    {
        std::lock_guard guard(mutex_);
        released_ = true;
        answer_.notify_all();
    }
    bool waitForRead()
    {
        std::unique_lock guard(mutex_);
        return asked_.wait_for(guard, std::chrono::seconds(60), [this] { return reads_ > 0; });
    }
    platform::FakeSecretStore inner;

private:
    std::mutex mutex_;
    std::condition_variable answer_;
    std::condition_variable asked_;
    bool released_ = false;
    int reads_ = 0;
};

} // namespace

// A hung secret service holds neither the recording caller nor the meter's
// lock: recordings and readers go on while it is asked, and its copy is
// merged once it answers.
TEST_F(MeterTest, AHungSecretStoreHoldsNothingUp)
{
    StallingSecretStore stalling;
    stalling.inner.setItem(Meter::kService, Meter::kAccount, Meter::encode(withWords(1000, 3, local(2025, 1, 1))));
    const testing_support::Installed<platform::SecretStore> withStalling(stalling);
    testing_support::writeFile(file(), Meter::encode(withWords(900, 1, local(2025, 6, 1))));

    // The store answers only once released below (or after a minute): the
    // bound tells a record that waited for it from one slowed down by a
    // machine with every core and the disk busy.
    QElapsedTimer took;
    took.start();
    Meter::record(5, 1);
    EXPECT_EQ(totals().words, 905);
    EXPECT_LT(took.elapsed(), 20000) << "the first load does not wait for the store";

    std::thread asking([this] { clock.runPending(); }); // the store's queue
    EXPECT_TRUE(stalling.waitForRead());
    took.restart();
    Meter::record(5, 1);
    Meter::recordDictation();
    EXPECT_EQ(totals().words, 910);
    EXPECT_LT(took.elapsed(), 20000) << "the lock is free while the store is asked";
    EXPECT_TRUE(stalling.inner.item(Meter::kService, Meter::kAccount).contains("1000"))
        << "the unread copy is not overwritten";

    stalling.release();
    asking.join();
    const Meter::Totals t = totals();
    EXPECT_EQ(t.words, 1000);
    EXPECT_EQ(t.dictations, 3);
    EXPECT_EQ(Meter::decode(stalling.inner.item(Meter::kService, Meter::kAccount)), t);
    EXPECT_EQ(Meter::decode(testing_support::readFile(file())), t);
}
