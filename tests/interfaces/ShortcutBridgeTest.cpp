// Files other programs hand in: the staged name's extension, the failures
// and what is left behind.
#include "session/ShortcutBridge.h"

#include "audio/ModelStore.h"
#include "commands/History.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

TEST(ShortcutBridge, KeepsOnlyASafeExtensionOfTheLastPathComponent)
{
    const QList<std::pair<QString, QString>> cases{
        {"memo.m4a", "m4a"},       {"memo", "audio"},           {"a.b/memo", "audio"},
        {"../../x.wav", "wav"},    {"x.w/../../etc", "audio"}, {"x.ogg;rm -rf", "oggrmrf"},
        {"x.é🙂", "audio"},        {"x.", "audio"},             {"x.abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"},
    };
    for (const auto& [name, extension] : cases)
        EXPECT_EQ(AudioUpload::extension(name), extension) << name.toStdString();
}

TEST(ShortcutBridge, TranscribesAFileOnceAndCleansUp)
{
    testing_support::TempSupport support;
    testing_support::writeFile(ModelStore::model("clear").url(), "GGML");
    QString staged;
    QFile::Permissions stagedPermissions;
    const AudioUpload::Transcribe run = [&](const QString& wav, const QString&, const QString&,
                                            const QList<Spelling::Rule>&, bool) {
        staged = wav;
        for (const QFileInfo& info : QDir(support.file("scratch")).entryInfoList(QDir::Files))
            if (info.fileName().contains("-in."))
                stagedPermissions = info.permissions();
        return Transcriber::Result{"hello there", {}};
    };
    const QString memo = support.root() + "/voice memo.WAV";
    QFile::copy(testing_support::fixture("jfk.wav"), memo);
    const auto result = ShortcutBridge::transcribe(memo, Settings::fallback(), run);
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_EQ(std::get<QString>(result), QString("hello there"));
    EXPECT_TRUE(staged.endsWith(".wav"));
    // Written for the user alone, and gone afterwards.
    EXPECT_EQ(stagedPermissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_TRUE(QDir(support.file("scratch")).isEmpty());
    {
        std::lock_guard guard(History::lock());
        EXPECT_EQ(History::read().size(), 1);
    }

    // Silence gives "" and no history line; an empty file, no audio.
    const AudioUpload::Transcribe silent = [](auto&&...) { return Transcriber::Result{}; };
    EXPECT_EQ(std::get<QString>(ShortcutBridge::transcribe(memo, Settings::fallback(), silent)), QString());
    {
        std::lock_guard guard(History::lock());
        EXPECT_EQ(History::read().size(), 1);
    }
    const QString empty = support.root() + "/empty.m4a";
    testing_support::writeFile(empty, {});
    EXPECT_EQ(std::get<ShortcutBridge::Failure>(ShortcutBridge::transcribe(empty, Settings::fallback(), run)),
              ShortcutBridge::Failure::of(ShortcutBridge::Failure::Kind::noAudio));
    const AudioUpload::Transcribe broken = [](auto&&...) {
        return Transcriber::Result{{}, Transcriber::Failure{"Pellix", 3, "The engine stopped."}};
    };
    EXPECT_EQ(std::get<ShortcutBridge::Failure>(ShortcutBridge::transcribe(memo, Settings::fallback(), broken)),
              ShortcutBridge::Failure::engine("The engine stopped."));
    EXPECT_TRUE(QDir(support.file("scratch")).isEmpty());

    // No speech model: said plainly, under its own name, and nothing is run.
    QFile::remove(ModelStore::model("clear").url());
    const auto noModel = std::get<ShortcutBridge::Failure>(ShortcutBridge::transcribe(memo, Settings::fallback(), broken));
    EXPECT_EQ(noModel.name(), QString("NoModel"));
    EXPECT_EQ(noModel.errorDescription(), QString("No speech model: add one in Settings → Model"));
    EXPECT_TRUE(QDir(support.file("scratch")).isEmpty());
}

TEST(ShortcutBridge, RefusesWhatIsNotARegularFileWithoutWaitingOnIt)
{
    testing_support::TempSupport support;
    const QString fifo = support.root() + "/memo.wav";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socket = support.root() + "/memo.sock";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socket).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    bool ran = false;
    const AudioUpload::Transcribe run = [&](auto&&...) {
        ran = true;
        return Transcriber::Result{"never", {}};
    };
    const ShortcutBridge::Failure refused = ShortcutBridge::Failure::engine(
        "Only an audio file can be transcribed, not a pipe, device or socket.");
    for (const QString& path : {fifo, socket, QString("/dev/zero"), support.root()}) {
        auto result = std::async(std::launch::async, [&] { return ShortcutBridge::transcribe(path, Settings::fallback(), run); });
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let a reader stuck on the pipe go before failing.
            QFile writer(fifo);
            writer.open(QIODevice::WriteOnly);
            ADD_FAILURE() << path.toStdString() << " was waited on";
            result.wait();
            continue;
        }
        const auto answer = result.get();
        ASSERT_TRUE(std::holds_alternative<ShortcutBridge::Failure>(answer)) << path.toStdString();
        EXPECT_EQ(std::get<ShortcutBridge::Failure>(answer), refused) << path.toStdString();
    }
    ::close(listening);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QDir(support.file("scratch")).isEmpty());
}
