#include "platform/Files.h"

#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace files = platform::files;
using testing_support::readFile;
using testing_support::writeFile;

TEST(Files, AtomicWriteCreatesPrivateFileAndFolders)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a/b/state.json";
    ASSERT_TRUE(files::writeAtomically(path, "one"));
    ASSERT_TRUE(files::writeAtomically(path, "two"));
    EXPECT_EQ(readFile(path), "two");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/a").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Files, FailedWriteLeavesOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/state.json";
    ASSERT_TRUE(files::writeAtomically(path, "old"));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool wrote = files::writeAtomically(path, "new");
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0)
        EXPECT_FALSE(wrote);
    EXPECT_TRUE(readFile(path) == "old" || (wrote && readFile(path) == "new"));
}

// A save that cannot be written whole (a full disk: writes stop short, then
// fail) never replaces the file; one that fits still does.
TEST(Files, FullDiskLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/data";
    testing_support::FullDisk disk(folder);
    const QString path = folder + "/state.json";
    const QByteArray old(4000, 'o');
    ASSERT_TRUE(files::writeAtomically(path, old));
    disk.fill();
    for (const qsizetype size : {qsizetype(10), qsizetype(5000), qsizetype(3) << 20}) {
        SCOPED_TRACE(size);
        QString error;
        EXPECT_FALSE(files::writeAtomically(path, QByteArray(size, 'n'), true, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("pellix-tmp")), QStringList())
            << "no temporary file is left";
    }
    disk.free();
    EXPECT_TRUE(files::writeAtomically(path, "new"));
    EXPECT_EQ(readFile(path), "new");
}

namespace {

void touch(const QString& path, qint64 secondsSinceEpoch)
{
    const struct timeval times[2] = {{secondsSinceEpoch, 0}, {secondsSinceEpoch, 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
}

} // namespace

// A kill in the middle of a write leaves its temporary beside the file;
// the sweep a start makes removes it and every temporary of a write by the
// program, whatever the file, and nothing else: never a file of the user's
// that merely looks like one, nor one an earlier version's temporaries
// looked like.
TEST(Files, TheSweepRemovesWhatAKilledWriteLeftAndNothingOfTheUsers)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.json";
    const QByteArray big(16 << 20, 'h');
    ASSERT_TRUE(files::writeAtomically(path, "whole"));
    QStringList left;
    for (int attempt = 0; attempt < 50 && left.isEmpty(); ++attempt) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;)
                files::writeAtomically(path, big);
        }
        ::usleep(20000 + 7000 * attempt % 50000);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (files::isTemporaryOf(name, "history.json"))
                left << name;
    }
    ASSERT_FALSE(left.isEmpty()) << "no kill landed inside a write";
    const QByteArray before = readFile(path);
    EXPECT_TRUE(before == "whole" || before == big) << "the file itself is never torn";

    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(1);
    // Temporaries of other files, and one dated ahead of the clock (it was set back since).
    const QStringList ours{".settings.json.pellix-tmp-x9Y8z7", ".Buy milk.md.pellix-tmp-Ab12Cd"};
    for (const QString& name : ours)
        writeFile(dir.path() + "/" + name, "cut short");
    const QString ahead = dir.path() + "/.stats.json.pellix-tmp-QwErTy";
    writeFile(ahead, "from before the clock went back");
    touch(ahead, QDateTime::currentSecsSinceEpoch() + 3600);
    // Kept: the user's own files of every shape, an earlier version's
    // temporary (it cannot be told from them), a copy set aside, and what is
    // not a plain file.
    const QStringList kept{"settings.json.backup", "notes.txt.backup", "report.2026.Dec16a", "history.json.Ab12Cd",
                           "history.json.unreadable-29410000", ".history.json.pellix-tmp-Ab12C", "history.Ab12Cd",
                           ".link.json.pellix-tmp-Ab12Cd", ".folder.json.pellix-tmp-Ab12Cd"};
    for (const QString& name : kept.mid(0, kept.size() - 2))
        writeFile(dir.path() + "/" + name, "the user's");
    ASSERT_TRUE(QFile::link(path, dir.path() + "/" + kept[kept.size() - 2]));
    ASSERT_TRUE(QDir(dir.path()).mkdir(kept.last()));
    // Written after the start: a write of this run, still going on.
    const QString late = dir.path() + "/.stats.json.pellix-tmp-Zz9Yy8";
    writeFile(late, "late");
    touch(late, start.toSecsSinceEpoch() + 5);

    const QStringList removed = files::sweepTemporaries(dir.path(), start);
    EXPECT_EQ(removed.size(), left.size() + ours.size() + 1) << removed.join(", ").toStdString();
    for (const QString& name : left + ours)
        EXPECT_FALSE(QFile::exists(dir.path() + "/" + name)) << name.toStdString();
    EXPECT_FALSE(QFile::exists(ahead));
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo(dir.path() + "/" + name).exists() || QFileInfo(dir.path() + "/" + name).isSymLink())
            << name.toStdString();
    EXPECT_TRUE(QFile::exists(late));
    EXPECT_EQ(readFile(path), before);
    if (::geteuid() == 0) {
        const QString others = dir.path() + "/.settings.json.pellix-tmp-Ab12Cd";
        writeFile(others, "theirs");
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
        files::sweepTemporaries(dir.path(), start);
        EXPECT_TRUE(QFile::exists(others)) << "another user's file is left alone";
    }
}

// A file whose name leaves no room for the temporary's mark is still
// written, through a temporary that is known for one and can be removed.
TEST(Files, ALongFileNameIsWrittenThroughATemporaryOfItsOwn)
{
    QTemporaryDir dir;
    const QString name = QString(120, QChar(0x00e9)) + ".md"; // 243 bytes of UTF-8
    ASSERT_TRUE(files::writeAtomically(dir.path() + "/" + name, "words"));
    EXPECT_EQ(readFile(dir.path() + "/" + name), "words");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});

    // What a kill would leave of it: found by its mark, and removed.
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;)
            files::writeAtomically(dir.path() + "/" + name, QByteArray(16 << 20, 'w'));
    }
    QStringList left;
    for (int i = 0; i < 2000 && left.isEmpty(); ++i) {
        ::usleep(1000);
        for (const QString& entry : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (entry != name)
                left << entry;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_FALSE(left.isEmpty());
    EXPECT_LE(QFile::encodeName(left.first()).size(), 255);
    EXPECT_TRUE(files::temporaryOf(left.first()).has_value()) << left.first().toStdString();
    EXPECT_TRUE(files::isTemporaryOf(left.first(), name));
    files::removeTemporaries(dir.path());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

// An empty file holds nothing to keep: no empty copy is made of it, and it
// counts as safe to replace.
TEST(Files, AnEmptyFileIsNeverKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.json";
    writeFile(path, "");
    const QDateTime t(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC);
    EXPECT_TRUE(files::keepAside(path, t).isEmpty());
    QString made;
    EXPECT_TRUE(files::keptAside(path, t, true, &made));
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});
}

TEST(Files, KeepAsideOncePerMinute)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    writeFile(path, "{broken");
    const QDateTime t(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC);
    const QString copy = files::keepAside(path, t);
    EXPECT_EQ(copy, path + ".unreadable-" + QString::number(t.toSecsSinceEpoch() / 60));
    EXPECT_EQ(readFile(copy), "{broken");
    EXPECT_TRUE(files::keepAside(path, t.addSecs(30)).isEmpty() || t.addSecs(30).toSecsSinceEpoch() / 60 != t.toSecsSinceEpoch() / 60);
    EXPECT_FALSE(files::keepAside(path, t.addSecs(120)).isEmpty());
    EXPECT_EQ(readFile(path), "{broken");
    EXPECT_TRUE(files::keepAside(dir.path() + "/missing.json", t).isEmpty());
}

// A second, different unreadable file in the same minute is kept under its
// own name: a copy is never taken for another file's bytes.
TEST(Files, KeepAsideNeverMistakesAnotherFilesCopyForThis)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.json";
    const QDateTime t(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC);
    const QString first = path + ".unreadable-" + QString::number(t.toSecsSinceEpoch() / 60);
    writeFile(path, "first garbage");
    EXPECT_TRUE(files::keptAside(path, t, false));
    writeFile(path, "second garbage");
    EXPECT_EQ(files::keepAside(path, t.addSecs(10)), first + "-2");
    EXPECT_TRUE(files::keptAside(path, t.addSecs(20), false));
    EXPECT_TRUE(files::keepAside(path, t.addSecs(20)).isEmpty()) << "the same bytes are kept once";
    EXPECT_EQ(readFile(first), "first garbage");
    EXPECT_EQ(readFile(first + "-2"), "second garbage");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(Files, DateEncodings)
{
    const QDateTime t(QDate(2026, 3, 1), QTime(9, 15, 2, 250), Qt::UTC);
    EXPECT_DOUBLE_EQ(files::toReferenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1), Qt::UTC)), 1.0);
    EXPECT_EQ(files::fromReferenceSeconds(files::toReferenceSeconds(t)), t);
    EXPECT_EQ(files::isoSeconds(t), "2026-03-01T09:15:02Z");
    EXPECT_EQ(files::minutesSince1970(QDateTime(QDate(1970, 1, 1), QTime(0, 2, 59), Qt::UTC)), 2);

    struct Case { const char* text; bool ok; };
    for (Case c : {Case{"2025-03-01T09:30:00.250Z", true}, Case{"2025-03-01T09:30:00Z", true},
                   Case{"2025-03-01T09:30:00+01:00", true}, Case{"2025-03-01T09:30:00", false},
                   Case{"2025-03-01 09:30:00Z", false}, Case{"yesterday", false}}) {
        EXPECT_EQ(files::parseIso(c.text).has_value(), c.ok) << c.text;
    }
    EXPECT_EQ(files::parseIso("2025-03-01T09:30:00+01:00")->toUTC().time(), QTime(8, 30));
}

TEST(Files, JsonReaderDefaultsAndTypeErrors)
{
    auto obj = QJsonDocument::fromJson(R"({"b": true, "n": 2.5, "i": 3, "s": "x", "l": ["a","b"], "bad": "1"})").object();
    files::JsonReader r(obj);
    EXPECT_TRUE(r.boolean("b", false));
    EXPECT_EQ(r.number("n", 0), 2.5);
    EXPECT_EQ(r.integer("i", 0), 3);
    EXPECT_EQ(r.string("s"), "x");
    EXPECT_EQ(r.strings("l"), (QStringList{"a", "b"}));
    EXPECT_EQ(r.integer("missing", 7), 7);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.number("bad", 1.0), 1.0);
    EXPECT_FALSE(r.ok());

    files::JsonReader frac(QJsonDocument::fromJson(R"({"i": 2.5})").object());
    frac.integer("i", 0);
    EXPECT_FALSE(frac.ok());
}

TEST(Files, PrettyJsonSortsKeys)
{
    QJsonObject o{{"zeta", 1}, {"alpha", QJsonObject{{"y", 1}, {"b", 2}}}};
    const QByteArray out = files::prettyJson(o);
    EXPECT_LT(out.indexOf("alpha"), out.indexOf("zeta"));
    EXPECT_LT(out.indexOf("\"b\""), out.indexOf("\"y\""));
    EXPECT_TRUE(out.contains('\n'));
}
