// Every store of the support folder on a disk that fills up: a save that
// cannot be written whole leaves the file as it was, says so, and the next
// save after room comes back works.
#include "foundation/Analytics.h"
#include "foundation/MakerService.h"
#include "foundation/Meter.h"
#include "foundation/OwnerControls.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "platform/Crypto.h"
#include "platform/FakeSecretStore.h"
#include "platform/SystemLog.h"

#include "support/FullDisk.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include "LocalHttpServer.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using testing_support::readFile;

namespace {

const platform::crypto::Ed25519KeyPair& keys()
{
    static const auto pair = platform::crypto::ed25519Generate();
    return pair;
}

bool ingestControls(int round)
{
    const QString payload = QStringLiteral(R"({"kind":"controls","issuedAt":"2026-03-01T09:30:0%1Z","minVersion":"%1"})")
                                .arg(round);
    const QString signature =
        QString::fromLatin1(platform::crypto::ed25519Sign(keys().privateKey, payload.toUtf8()).toBase64());
    return OwnerControls::ingest(payload, signature);
}

struct Store {
    const char* name;
    const char* file;
    std::function<void(int round)> change;  // a different content each round
    // Waits for what the first change set going in the background.
    std::function<void()> settle = [] {};
};

class FullDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakerService::setForTesting(QStringLiteral("http://127.0.0.1:9"),
                                    QString::fromLatin1(keys().publicKey.toBase64()));
        Meter::resetForTesting();
        Analytics::resetForTesting();
        OwnerControls::resetForTesting();
        platform::setSystemLogSink([this](const QString& line) { logged << line; });
    }
    void TearDown() override
    {
        platform::setSystemLogSink(nullptr);
        Meter::resetForTesting();
        Analytics::resetForTesting();
        OwnerControls::resetForTesting();
        MakerService::setForTesting();
    }
    // Anything but the store's own files and the disk's filler.
    QStringList leftovers(const QString& own) const
    {
        QStringList out;
        for (const QString& name : QDir(support.path()).entryList(QDir::Files | QDir::Hidden))
            if (name != own && name != QStringLiteral(".filler"))
                out << name;
        return out;
    }

    testing_support::TempSupport support;
    platform::FakeSecretStore secrets;
    QStringList logged;
    testing_support::Installed<platform::SecretStore> withSecrets{secrets};
};

} // namespace

TEST_F(FullDiskTest, EveryStoreKeepsItsFileWhenTheDiskIsFull)
{
    Settings settings = Settings::fallback();
    const Store stores[] = {
        {"settings", "settings.json",
         [&](int round) {
             settings.vocabulary = QStringLiteral("Kubernetes, round %1").arg(round);
             EXPECT_EQ(settings.save(), round != 1) << "a save reports what happened";
         }},
        {"meter", "meter.json", [](int round) { Meter::record(5 + round, 1); },
         [&] {
             // The first load asks the secret store for its copy and saves
             // again once that has answered: the round starts after it did.
             EXPECT_TRUE(testing_support::waitUntil([&] {
                 return !secrets.item(QString::fromLatin1(Meter::kService), QString::fromLatin1(Meter::kAccount))
                             .isEmpty();
             }));
         }},
        {"stats", "stats.json", [](int) { Analytics::recordFeature(Analytics::Feature::correction); }},
        {"owner controls", "controls.json", [](int round) { EXPECT_TRUE(ingestControls(round)); }},
    };
    for (const Store& store : stores) {
        SCOPED_TRACE(store.name);
        testing_support::FullDisk disk(support.path());
        const QString file = support.file(QString::fromLatin1(store.file));
        store.change(0);
        store.settle();
        const QByteArray before = readFile(file);
        ASSERT_FALSE(before.isEmpty());

        disk.fill();
        logged.clear();
        store.change(1);
        EXPECT_EQ(readFile(file), before) << "the old file stays whole";
        EXPECT_TRUE(leftovers(QString::fromLatin1(store.file)).isEmpty()) << leftovers(QString()).join(' ').toStdString();
        EXPECT_FALSE(logged.filter(QString::fromLatin1(store.file)).isEmpty()) << logged.join('\n').toStdString();

        disk.free();
        store.change(2);
        EXPECT_NE(readFile(file), before) << "room again: the next save goes through";
        EXPECT_FALSE(readFile(file).isEmpty());
        // The meter's secret-store copy answers in its own time and saves
        // again when it does: a new run of the meter makes sure no late
        // answer of this round writes into the next store's round.
        Meter::resetForTesting();
        QFile::remove(file);
    }
}

// A file that cannot be read is kept aside before defaults take over; on a
// full disk the copy cannot be made, and no empty copy stands in for it.
TEST_F(FullDiskTest, NoEmptyCopyIsKeptAsideOnAFullDisk)
{
    testing_support::FullDisk disk(support.path());
    const QString file = support.file(QStringLiteral("settings.json"));
    testing_support::writeFile(file, QByteArray(3000, '{'));
    disk.fill();
    EXPECT_TRUE(Settings::load() == Settings::fallback());
    for (const QString& name : QDir(support.path()).entryList({QStringLiteral("settings.json*")}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(readFile(support.file(name)), QByteArray(3000, '{'));
    }
}

TEST(UserDefaultsFile, IsReadableByTheUserAlone)
{
    testing_support::TempSupport support;
    const QString file = support.file(QStringLiteral("defaults.ini"));
    // A file an earlier version left readable by others is narrowed too.
    testing_support::writeFile(file, "[General]\nold=1\n");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed);
        if (!existed)
            QFile::remove(file);
        UserDefaults::set(QStringLiteral("lastNoteID"), QStringLiteral("Buy milk.md"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(UserDefaults::string(QStringLiteral("lastNoteID")), QStringLiteral("Buy milk.md"));
    }
}
