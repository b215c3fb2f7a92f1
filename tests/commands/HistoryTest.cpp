#include "commands/History.h"
#include "platform/FakeScheduler.h"
#include "platform/SystemLog.h"
#include "support/FullDisk.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace History;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

const QDateTime t0(QDate(2026, 12, 13), QTime(22, 51, 31), Qt::UTC);

Entry entry(const QString& text, int secondsAfter = 0)
{
    return Entry{t0.addSecs(secondsAfter), text, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

class HistoryStore : public ::testing::Test {
protected:
    QList<Entry> readLocked()
    {
        std::lock_guard guard(lock());
        return read();
    }
    QStringList asideFiles() const
    {
        return QDir(support.path()).entryList({"history.json.unreadable-*"}, QDir::Files | QDir::Dirs);
    }

    testing_support::TempSupport support;
    platform::FakeScheduler clock{t0};
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

} // namespace

TEST_F(HistoryStore, FirstAddCreatesAPrivateFileInAMissingFolder)
{
    ASSERT_FALSE(QFileInfo::exists(support.path()));
    Entry full{t0, "Hello \"there\"\n\té 😀", QString("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), QString("Notes"), 2.5,
               Source::session};
    add(full);
    EXPECT_EQ(readLocked(), QList<Entry>{full});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QJsonArray file = QJsonDocument::fromJson(readFile(path())).array();
    ASSERT_EQ(file.size(), 1);
    const QJsonObject o = file[0].toObject();
    EXPECT_EQ(o["at"].toString(), "2026-12-13T22:51:31Z");
    EXPECT_EQ(o["source"].toString(), "session");
    EXPECT_EQ(o["seconds"].toDouble(), 2.5);
}

TEST_F(HistoryStore, NewestFirstAndAbsentFieldsHaveNoKeys)
{
    add(entry("first"));
    Entry second = entry("second", 10);
    second.source = Source::file;
    add(second);
    add(entry("third", 20));
    const auto entries = readLocked();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].text, "third");
    EXPECT_EQ(entries[1], second);
    EXPECT_EQ(entries[2].text, "first");
    const QJsonObject plain = QJsonDocument::fromJson(readFile(path())).array()[0].toObject();
    EXPECT_EQ(plain.keys(), (QStringList{"at", "text"}));
}

TEST_F(HistoryStore, ReadsWhatOthersWroteAndRefusesBadEntries)
{
    writeFile(path(), R"([{"text":"b","at":"2026-12-13T22:51:31Z","app":null},
                          {"at":"2026-12-13T22:50:00.250Z","text":"a","seconds":1,"source":"take","extra":1}])");
    auto entries = readLocked();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].app, std::nullopt);
    EXPECT_EQ(entries[1].source, Source::take);
    add(entry("c"));
    EXPECT_EQ(readLocked().size(), 3);
    EXPECT_TRUE(asideFiles().isEmpty());

    const QList<QByteArray> bad = {
        R"([{"at":"2026-12-13T22:51:31Z","text":"a","source":"dictation"}])",
        R"([{"text":"a"}])",
        R"([{"at":"2026-12-13T22:51:31Z"}])",
        R"([{"at":"yesterday","text":"a"}])",
        R"([{"at":"2026-12-13T22:51:31Z","text":"a","seconds":"2"}])",
        R"({"at":"2026-12-13T22:51:31Z","text":"a"})",
        "garbage",
    };
    for (const QByteArray& bytes : bad) {
        writeFile(path(), bytes);
        EXPECT_TRUE(readLocked().isEmpty()) << bytes.toStdString();
        QFile::remove(support.file(asideFiles().value(0)));
    }
}

TEST_F(HistoryStore, UndecodableHistoryIsKeptAsideBeforeTheNextAdd)
{
    writeFile(path(), "[]");
    EXPECT_TRUE(readLocked().isEmpty());
    EXPECT_TRUE(asideFiles().isEmpty());

    writeFile(path(), "garbage");
    QStringList logged;
    platform::setSystemLogSink([&](const QString& line) { logged << line; });
    EXPECT_TRUE(readLocked().isEmpty());
    EXPECT_TRUE(readLocked().isEmpty()); // read again: the copy is there, nothing more to say
    platform::setSystemLogSink(nullptr);
    const QString aside = support.file("history.json.unreadable-" + QString::number(t0.toSecsSinceEpoch() / 60));
    EXPECT_EQ(readFile(aside), "garbage");
    EXPECT_EQ(logged, QStringList{"Pellix: history.json unreadable; it is kept beside it as " + QFileInfo(aside).fileName()});

    // Kept aside once per name; the add then starts a new history.
    clock.advance(120);
    writeFile(path(), "garbage two");
    add(entry("new"));
    EXPECT_EQ(readLocked().size(), 1);
    EXPECT_EQ(asideFiles().size(), 2);

    // An empty file is simply replaced.
    writeFile(path(), "");
    add(entry("after empty"));
    EXPECT_EQ(readLocked().size(), 1);
    EXPECT_EQ(asideFiles().size(), 2);
}

TEST_F(HistoryStore, ASecondUndecodableFileInTheSameMinuteIsKeptToo)
{
    writeFile(path(), "first garbage");
    EXPECT_TRUE(readLocked().isEmpty());
    clock.advance(10);
    writeFile(path(), "second garbage");
    add(entry("new"));
    EXPECT_EQ(readLocked().size(), 1);
    QList<QByteArray> kept;
    for (const QString& name : asideFiles())
        kept << readFile(support.file(name));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (QList<QByteArray>{"first garbage", "second garbage"}));
}

TEST_F(HistoryStore, UnreadableHistoryIsKeptAsideNotOverwritten)
{
    // A history the program cannot open (here a folder where the file should be).
    QDir().mkpath(path());
    writeFile(path() + "/inside", "the user's history");
    EXPECT_TRUE(readLocked().isEmpty());
    add(entry("new"));
    EXPECT_EQ(readLocked().size(), 1);
    ASSERT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(readFile(support.file(asideFiles()[0]) + "/inside"), "the user's history");
}

// An offset carries year 1 or 9999 over the edge of what the file can hold;
// the store holds such a date at the edge instead of writing a year it then
// refuses, which would throw the whole history aside.
TEST_F(HistoryStore, DatesAtTheEdgesOfTheCalendarSurviveTheNextAdd)
{
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    writeFile(path(), R"([{"at":"9999-12-31T23:30:00-01:00","text":"late"},
                          {"at":"0001-01-01T00:30:00+01:00","text":"early"}])");
    auto entries = readLocked();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].at, last);
    EXPECT_EQ(entries[1].at, first);

    add(entry("new"));
    Entry beyond = entry("beyond");
    beyond.at = QDateTime(QDate(10000, 1, 1), QTime(0, 30), Qt::UTC);
    add(beyond);
    entries = readLocked();
    ASSERT_EQ(entries.size(), 4) << "the history was thrown aside";
    EXPECT_EQ(entries[0].at, last);
    EXPECT_EQ(entries[2].at, last);
    EXPECT_EQ(entries[3].at, first);
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(HistoryStore, CapKeepsTheNewest)
{
    QJsonArray many;
    for (int i = 0; i < cap; ++i)
        many.append(QJsonObject{{"at", "2026-01-01T00:00:00Z"}, {"text", QString::number(cap - 1 - i)}});
    writeFile(path(), QJsonDocument(many).toJson(QJsonDocument::Compact));
    add(entry("newest"));
    add(entry("newer still", 1));
    auto entries = readLocked();
    ASSERT_EQ(entries.size(), cap);
    EXPECT_EQ(entries[0].text, "newer still");
    EXPECT_EQ(entries[1].text, "newest");
    EXPECT_EQ(entries[2].text, QString::number(cap - 1));
    EXPECT_EQ(entries.last().text, "2");
}

TEST_F(HistoryStore, EditsFromElsewhereAreNotLostByTheNextAdd)
{
    add(entry("one"));
    add(entry("two"));
    writeFile(path(), R"([{"at":"2026-12-13T22:51:31Z","text":"edited"}])");
    add(entry("three"));
    const auto entries = readLocked();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].text, "edited");
    clear();
    EXPECT_FALSE(QFileInfo::exists(path()));
    add(entry("after clear"));
    EXPECT_EQ(readLocked().size(), 1);
    clear();
    clear();  // a missing file is fine
}

// Entries are kept between reads; each change shows in the next read and
// in a new generation, whoever made it.
TEST_F(HistoryStore, KeptEntriesFollowEveryChange)
{
    const auto snap = [] {
        std::lock_guard guard(lock());
        return snapshot();
    };
    const auto texts = [](const Snapshot& s) {
        QStringList out;
        for (const Entry& e : s.entries)
            out << e.text;
        return out;
    };
    keepEntries(true);
    add(entry("one"));
    add(entry("two", 1));
    const Snapshot first = snap();
    EXPECT_EQ(texts(first), (QStringList{"two", "one"}));
    EXPECT_EQ(snap().generation, first.generation);  // nothing changed

    add(entry("three", 2));
    const Snapshot added = snap();
    EXPECT_EQ(texts(added), (QStringList{"three", "two", "one"}));
    EXPECT_NE(added.generation, first.generation);

    // Rewritten from outside at once: the same size (times may not move) and another size.
    QByteArray bytes = readFile(path());
    bytes.replace("\"three\"", "\"THREE\"");
    writeFile(path(), bytes);
    const Snapshot sameSize = snap();
    EXPECT_EQ(texts(sameSize), (QStringList{"THREE", "two", "one"}));
    EXPECT_NE(sameSize.generation, added.generation);
    writeFile(path(), R"([{"at":"2026-12-13T22:51:31Z","text":"edited"}])");
    EXPECT_EQ(texts(snap()), QStringList{"edited"});

    add(entry("four", 3));  // onto the file from outside
    EXPECT_EQ(texts(snap()), (QStringList{"four", "edited"}));
    const quint64 beforeClear = snap().generation;
    EXPECT_TRUE(clear());
    const Snapshot cleared = snap();
    EXPECT_TRUE(cleared.entries.isEmpty());
    EXPECT_NE(cleared.generation, beforeClear);
    add(entry("after", 4));
    EXPECT_EQ(texts(snap()), QStringList{"after"});

    // Not kept: every read is a fresh one, and still right.
    keepEntries(false);
    const Snapshot unkept = snap();
    EXPECT_EQ(texts(unkept), QStringList{"after"});
    EXPECT_NE(snap().generation, unkept.generation);
}

// Adds from other threads while a reader holds the kept entries.
TEST_F(HistoryStore, AddsDuringAReadShowInTheNextOne)
{
    add(entry("first"));
    std::vector<std::thread> writers;
    {
        std::lock_guard guard(lock());
        const QList<Entry> held = read();
        for (int t = 0; t < 3; ++t)
            writers.emplace_back([t] { add(entry(QString("w%1").arg(t), 1 + t)); });
        EXPECT_EQ(held.size(), 1);
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(readLocked().size(), 4);
}

TEST_F(HistoryStore, SplicedAddsWriteTheSameFileAsFullOnes)
{
    Entry b = entry("b \"quoted\"\n  }\n", 5);  // looks like the end of an entry
    b.app = "Notes";
    b.seconds = 0.1;
    add(entry("a"));
    add(b);
    add(entry("c", 9));
    const QByteArray spliced = readFile(path());

    // The same entries written by someone else, then one more add.
    writeFile(path(), QJsonDocument::fromJson(spliced).toJson(QJsonDocument::Compact));
    add(entry("d", 12));
    const QByteArray full = readFile(path());

    writeFile(path(), spliced);
    add(entry("d", 12));
    EXPECT_EQ(readFile(path()), full);
    {
        std::lock_guard guard(lock());
        EXPECT_EQ(read().size(), 4);
    }
    add(entry("e", 13));  // after a read
    EXPECT_EQ(readLocked()[1].text, "d");
    EXPECT_EQ(readLocked()[3], b);
}

TEST_F(HistoryStore, ConcurrentAddsKeepEveryEntry)
{
    constexpr int threads = 6, each = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < each; ++i)
                add(entry(QStringLiteral("%1-%2").arg(t).arg(i)));
        });
    for (auto& w : workers)
        w.join();
    const auto entries = readLocked();
    ASSERT_EQ(entries.size(), threads * each);
    QSet<QString> seen;
    for (const Entry& e : entries)
        seen.insert(e.text);
    EXPECT_EQ(seen.size(), threads * each);
    // Each writer's entries stay in the order it added them.
    for (int t = 0; t < threads; ++t) {
        int previous = each;
        for (const Entry& e : entries) {
            if (!e.text.startsWith(QString::number(t) + "-"))
                continue;
            const int i = e.text.section('-', 1).toInt();
            EXPECT_LT(i, previous);
            previous = i;
        }
    }
}

// A full disk: the add reports that the words were not kept, and the file
// holds every earlier entry; once there is room the next add goes through.
TEST_F(HistoryStore, AnAddOnAFullDiskKeepsTheFileAndSaysSo)
{
    testing_support::FullDisk disk(support.path());
    ASSERT_TRUE(add(entry("first")));
    ASSERT_TRUE(add(entry("second", 1)));
    const QByteArray before = readFile(support.file("history.json"));
    disk.fill();
    EXPECT_FALSE(add(entry("lost", 2)));
    EXPECT_EQ(readFile(support.file("history.json")), before);
    disk.free();
    EXPECT_TRUE(add(entry("third", 3)));
    EXPECT_EQ(readLocked(), (QList<Entry>{entry("third", 3), entry("second", 1), entry("first")}));
}

// A writer that claimed to write more than reached the disk (nothing, or a
// part) must not send the next add down the splicing road: it would copy
// bytes that are not in the file.
TEST_F(HistoryStore, AFileShorterThanWrittenIsNeverSplicedOnto)
{
    for (const qsizetype kept : {qsizetype(0), qsizetype(2), qsizetype(40)}) {
        SCOPED_TRACE(kept);
        clear();
        ASSERT_TRUE(add(entry("first")));
        setWriterForTesting([kept](const QString& file, const QByteArray& bytes) {
            writeFile(file, bytes.left(kept));
            return true;
        });
        add(entry("second", 1));
        setWriterForTesting({});
        ASSERT_TRUE(add(entry("third", 2)));
        const QList<Entry> after = readLocked();
        EXPECT_EQ(after, QList<Entry>{entry("third", 2)}) << readFile(support.file("history.json")).toStdString();
    }
}

TEST(HistoryGroups, SessionsTimeAndApps)
{
    const auto at = [](const QString& text, int s, std::optional<QString> session = {}, std::optional<QString> app = {}) {
        return Entry{t0.addSecs(s), text, session, app, 1.5, std::nullopt};
    };
    // Newest first, as read.
    const QList<Entry> entries = {
        at("nine", 2100, {}, QString("Mail")),   // another app
        at("eight", 1900, {}, QString("Notes")),
        at("seven", 1700, {}, {}),               // no app joins any app
        at("six", 1500, {}, QString("Notes")),   // 5 minutes after five
        at("five", 1200, {}, QString("Notes")),  // 6 minutes after four
        at("four", 840),
        at("three", 600),                        // no session after a session
        at("two", 600, QString("s1")),
        at("one", 0, QString("s1")),
    };
    const auto g = groups(entries);
    ASSERT_EQ(g.size(), 4);
    EXPECT_EQ(g[3].text(), "one\ntwo");  // same session, 10 minutes apart
    EXPECT_EQ(g[2].text(), "three\nfour");
    EXPECT_EQ(g[1].text(), "five\nsix\nseven\neight");
    EXPECT_EQ(g[1].apps(), QStringList{"Notes"});
    EXPECT_EQ(g[1].seconds(), 6.0);
    EXPECT_EQ(g[0].text(), "nine");

    const QList<Entry> close = {at("second", 10), at("  ", 5), at(" first ", 0)};
    EXPECT_EQ(groups(close)[0].text(), "first second");
    const QList<Entry> apart = {at("second", 40), at("first", 0)};
    EXPECT_EQ(groups(apart)[0].text(), "first\nsecond");
    EXPECT_TRUE(groups({}).isEmpty());
}

// Words said before a clear that reach the history only after it stay out;
// words said since go in.
TEST_F(HistoryStore, WordsSaidBeforeAClearAreNotKeptAfterIt)
{
    const quint64 before = clears();
    add(entry("said first"));
    EXPECT_TRUE(clear());
    bool cleared = false;
    EXPECT_FALSE(add(entry("said before the clear"), before, &cleared));
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(add(entry("said after it"), clears(), &cleared));
    EXPECT_FALSE(cleared);
    ASSERT_EQ(readLocked().size(), 1);
    EXPECT_EQ(readLocked().first().text, "said after it");
}

TEST_F(HistoryStore, ClearLeavesNothingReadableBehind)
{
    add(entry("secret words"));
    // A copy kept aside earlier holds dictated text too.
    writeFile(path() + ".unreadable-100", "[{\"text\":\"older secret\"}]");
    writeFile(path() + ".unreadable-100-2", "more");
    EXPECT_TRUE(clear());
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(asideFiles().isEmpty());
    EXPECT_TRUE(clear()); // nothing left is fine

    // A file that cannot be removed (its folder is read-only) is emptied.
    add(entry("stuck words"));
    QFile::setPermissions(support.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool gone = clear();
    QFile::setPermissions(support.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(!QFileInfo::exists(path()) || readFile(path()).isEmpty());
    EXPECT_TRUE(readLocked().isEmpty());
}
