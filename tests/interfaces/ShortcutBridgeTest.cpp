// Files other programs hand in: the staged name's extension, the failures
// and what is left behind.
#include "session/ShortcutBridge.h"

#include "audio/ModelStore.h"
#include "commands/History.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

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
    const QByteArray audio = testing_support::readFile(testing_support::fixture("jfk.wav"));
    const auto result = ShortcutBridge::transcribe(audio, "/somewhere/voice memo.WAV", Settings::fallback(), run);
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

    // Silence gives "" and no history line; no bytes, no audio.
    const AudioUpload::Transcribe silent = [](auto&&...) { return Transcriber::Result{}; };
    EXPECT_EQ(std::get<QString>(ShortcutBridge::transcribe(audio, "x", Settings::fallback(), silent)), QString());
    {
        std::lock_guard guard(History::lock());
        EXPECT_EQ(History::read().size(), 1);
    }
    EXPECT_EQ(std::get<ShortcutBridge::Failure>(ShortcutBridge::transcribe({}, "x.wav", Settings::fallback(), run)),
              ShortcutBridge::Failure::of(ShortcutBridge::Failure::Kind::noAudio));
    const AudioUpload::Transcribe broken = [](auto&&...) {
        return Transcriber::Result{{}, Transcriber::Failure{"Pellix", 3, "The engine stopped."}};
    };
    EXPECT_EQ(std::get<ShortcutBridge::Failure>(ShortcutBridge::transcribe(audio, "x", Settings::fallback(), broken)),
              ShortcutBridge::Failure::engine("The engine stopped."));
    EXPECT_TRUE(QDir(support.file("scratch")).isEmpty());

    // No speech model: said plainly, under its own name, and nothing is run.
    QFile::remove(ModelStore::model("clear").url());
    const auto noModel = std::get<ShortcutBridge::Failure>(ShortcutBridge::transcribe(audio, "x", Settings::fallback(), broken));
    EXPECT_EQ(noModel.name(), QString("NoModel"));
    EXPECT_EQ(noModel.errorDescription(), QString("No speech model: add one in Settings → Model"));
    EXPECT_TRUE(QDir(support.file("scratch")).isEmpty());
}
