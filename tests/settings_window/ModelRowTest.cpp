// The model row: what each state shows, and a user's clicks driving a real
// download from a server of the test's own.
#include "settings_window/ModelRow.h"
#include "audio/ModelDownloads.h"
#include "audio/ModelFiles.h"
#include "foundation/Paths.h"
#include "platform/Crypto.h"
#include "presentation/kit/FakeDialogs.h"
#include "support/RangeServer.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include "../foundation/LocalHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QTextLayout>

#include <gtest/gtest.h>

using State = ModelDownloads::State;
using Look = ModelRow::Look;
using testing_support::waitUntil;

namespace {

Look withAction(const QString& title)
{
    Look look;
    look.actionTitle = title;
    return look;
}

} // namespace

TEST(ModelRow, LooksByState)
{
    const ModelStore::Model quick = ModelStore::model("quick");
    const ModelStore::Model sharp = ModelStore::model("sharp");
    const std::optional<QString> none;
    const std::optional<QString> sharpActive = QStringLiteral("sharp");

    Look inUse;
    inUse.action = false;
    inUse.inUse = true;
    Look use = withAction("Use");
    Look useRemovable = use;
    useRemovable.remove = true;
    Look downloading = withAction("Pause");
    downloading.progress = downloading.progressLabel = true;
    downloading.fraction = 0.405;
    downloading.progressText = "41%";
    Look paused = withAction("Resume");
    paused.progress = paused.progressLabel = true;
    paused.fraction = 0.25;
    paused.progressText = "Paused";
    Look failed = withAction("Try again");
    failed.progressLabel = true;
    failed.progressText = "Didn’t finish";
    failed.note = "x";  // the failure's own words
    Look unavailable;
    unavailable.action = false;
    unavailable.progressLabel = true;
    unavailable.progressText = "Not in this build";
    unavailable.note = ModelDownloads::unavailableText(sharp);

    const qint64 quarter = sharp.bytes / 4;
    const struct {
        const char* name;
        ModelStore::Model model;
        bool onDisk, active;
        std::optional<QString> activeID;
        State state;
        bool available;
        Look expected;
    } cases[] = {
        {"on disk, in use", sharp, true, true, sharpActive, State::idle(), true, inUse},
        {"shipped, not in use", quick, true, false, none, State::idle(), true, use},
        {"downloaded, not in use", sharp, true, false, none, State::idle(), true, useRemovable},
        {"downloading", sharp, false, false, sharpActive, State::downloading(405, 1000), true, downloading},
        {"no total", sharp, false, false, sharpActive, State::downloading(405, 0), true,
         [] { Look l = withAction("Pause"); l.progress = l.progressLabel = true; l.progressText = "0%"; return l; }()},
        {"paused", sharp, false, false, sharpActive, State::paused(quarter), true, paused},
        {"failed", sharp, false, false, sharpActive, State::failed("x"), true, failed},
        {"done but gone", sharp, false, false, sharpActive, State::done(), true, withAction("Download")},
        {"another model active", sharp, false, false, QStringLiteral("clear"), State::downloading(5, 10), true,
         withAction("Download")},
        {"unavailable build", sharp, false, false, none, State::idle(), false, unavailable},
        {"unavailable build, on disk", sharp, true, false, none, State::idle(), false, useRemovable},
    };
    for (const auto& c : cases) {
        Look got = ModelRow::look(c.model, c.onDisk, c.active, c.activeID, c.state, c.available);
        if (c.expected.progress)
            EXPECT_NEAR(got.fraction, c.expected.fraction, 1e-6) << c.name;
        got.fraction = c.expected.fraction;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Wherever the note's lines end, never inside a model file's name ("ggml-"
// at the end of one line, the rest on the next).
TEST(ModelRow, AFileNameNeverWrapsInside)
{
    testing_support::TempSupport support;
    for (const char* id : {"quick", "clear", "sharp", "precise"}) {
        const ModelStore::Model model = ModelStore::model(id);
        const QString text = ModelDownloads::byHandText(model);
        // Where the file's name lies in the text: no line may end inside it
        // (the folder's path around it may wrap where it likes).
        const qsizetype from = text.indexOf(QString(model.file).replace(u'-', QStringLiteral("-\u2060")));
        ASSERT_GE(from, 0) << text.toStdString();
        const qsizetype to = from + model.file.size() + model.file.count(u'-');
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WordWrap);
        for (int width = 40; width <= 600; width += 2) {
            QTextLayout layout(text, QFont());
            layout.setTextOption(wrapping);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                const qsizetype end = line.textStart() + line.textLength();
                EXPECT_FALSE(end > from && end < to)
                    << width << ": " << text.mid(line.textStart(), line.textLength()).toStdString();
            }
            layout.endLayout();
        }
    }
}

TEST(ModelRow, SaysWhyADownloadFailedAndWhatElseThereIs)
{
    testing_support::TempSupport support;
    const ModelStore::Model sharp = ModelStore::model("sharp");
    const std::optional<QString> sharpActive = QStringLiteral("sharp");
    const QString byHand = ModelDownloads::byHandText(sharp);
    EXPECT_TRUE(QString(byHand).remove(QChar(0x2060)).contains(sharp.file) && byHand.contains(Paths::modelsDir()))
        << byHand.toStdString();

    Look offline = withAction("Try again");
    offline.progressLabel = true;
    offline.progressText = "Didn’t finish";
    offline.note = ModelDownloads::noConnectionText() + " " + byHand;
    Look retried = offline;
    retried.note = "Tried again just now. " + offline.note;
    Look stopped = offline;
    stopped.note = ModelDownloads::stoppedText();
    Look damaged = withAction("Download again");
    damaged.progressLabel = damaged.remove = true;
    damaged.progressText = "Damaged";
    damaged.note = ModelRow::damagedNote(sharp, true);
    Look damagedAgain = withAction("Pause");
    damagedAgain.progress = damagedAgain.progressLabel = true;
    damagedAgain.fraction = 0.5;
    damagedAgain.progressText = "50%";
    // The failed download does not hide what is on disk.
    Look damagedFailed = damaged;
    damagedFailed.note = ModelRow::damagedNote(sharp, true) + " " + offline.note;
    Look damagedRetried = damaged;
    damagedRetried.note = ModelRow::damagedNote(sharp, true) + " Tried again just now. " + ModelDownloads::stoppedText();
    Look damagedNoDownloads = damaged;
    damagedNoDownloads.action = false;
    damagedNoDownloads.actionTitle.clear();
    damagedNoDownloads.note = ModelRow::damagedNote(sharp, false) + " " + byHand;

    const struct {
        const char* name;
        bool onDisk, damaged, retried, available;
        State state;
        Look expected;
    } cases[] = {
        {"offline", false, false, false, true, State::failed(ModelDownloads::noConnectionText()), offline},
        {"offline, tried again", false, false, true, true, State::failed(ModelDownloads::noConnectionText()), retried},
        {"cut", false, false, false, true, State::failed(ModelDownloads::stoppedText()), stopped},
        {"damaged file", true, true, false, true, State::idle(), damaged},
        {"damaged file, in use", true, true, false, true, State::idle(), damaged},
        {"damaged file downloading again", true, true, false, true, State::downloading(5, 10), damagedAgain},
        {"damaged file, no downloads", true, true, false, false, State::idle(), damagedNoDownloads},
        {"damaged file, download failed", true, true, false, true, State::failed(ModelDownloads::noConnectionText()),
         damagedFailed},
        {"damaged file, download tried again", true, true, true, true, State::failed(ModelDownloads::stoppedText()),
         damagedRetried},
    };
    for (const auto& c : cases) {
        const bool active = std::string(c.name).find("in use") != std::string::npos;
        EXPECT_EQ(ModelRow::look(sharp, c.onDisk, active, sharpActive, c.state, c.available, c.damaged, c.retried),
                  c.expected)
            << c.name;
    }
}

// A damaged file's row, note, pill and voice offer the same: a download
// when the row has one, "Remove" when the row has it, and reinstalling for
// the copy a package installed, which nothing in the row replaces.
TEST(ModelRow, ADamagedFileIsOfferedWhatItsRowHas)
{
    testing_support::TempSupport support;
    QTemporaryDir install;
    const ModelStore::Model quick = ModelStore::model("quick");
    const ModelStore::Model sharp = ModelStore::model("sharp");
    const struct {
        const char* name;
        ModelStore::Model model;
        bool shipped, downloads;
        bool download, remove, reinstall;
    } cases[] = {
        {"Sharp", sharp, false, true, true, true, false},
        {"Sharp, no downloads", sharp, false, false, false, true, false},
        {"Quick in the data folder", quick, false, true, true, false, false},
        {"Quick in the data folder, no downloads", quick, false, false, false, false, false},
        {"Quick from a package", quick, true, true, false, false, true},
        {"Quick from a package, no downloads", quick, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        Paths::setExecutableDirForTesting(install.filePath(c.shipped ? "bin" : "elsewhere/bin"));
        if (c.shipped)
            testing_support::writeFile(install.filePath("share/pellix/models/ggml-tiny.en.bin"), "not a model");
        ModelDownloads::setServerForTesting(c.downloads ? QStringLiteral("https://models.example/") : QString());
        ASSERT_EQ(ModelStore::shipped(c.model), c.shipped) << c.name;

        const Look look = ModelRow::look(c.model, true, true, std::nullopt, State::idle(), c.downloads, true);
        EXPECT_EQ(look.progressText, "Damaged") << c.name;
        EXPECT_EQ(look.action && look.actionTitle == "Download again", c.download) << c.name;
        EXPECT_EQ(look.action, c.download) << c.name;
        EXPECT_EQ(look.remove, c.remove) << c.name;
        const QString pill = ModelFiles::damagedText(c.model);
        const QString spoken = ModelFiles::damagedSpoken(c.model);
        EXPECT_TRUE(pill.startsWith(c.model.name + "’s file is damaged. ")) << c.name;
        EXPECT_EQ(pill.contains("Download it again"), c.download) << c.name << ": " << pill.toStdString();
        EXPECT_EQ(look.note.contains("Download it again"), c.download) << c.name << ": " << look.note.toStdString();
        EXPECT_EQ(spoken.contains("Download it again"), c.download) << c.name << ": " << spoken.toStdString();
        EXPECT_EQ(pill.contains("remove it", Qt::CaseInsensitive), c.remove) << c.name << ": " << pill.toStdString();
        EXPECT_EQ(look.note.contains("remove it", Qt::CaseInsensitive), c.remove) << c.name;
        EXPECT_EQ(pill.contains("Reinstall Pellix"), c.reinstall) << c.name;
        EXPECT_EQ(look.note.contains("reinstall Pellix"), c.reinstall) << c.name;
        EXPECT_EQ(spoken.contains("Reinstall Pellix"), c.reinstall) << c.name;
        // With nothing to click, the note says where a good copy goes.
        EXPECT_EQ(look.note.contains(ModelDownloads::byHandText(c.model)), !c.download && !c.reinstall) << c.name;
        QFile::remove(install.filePath("share/pellix/models/ggml-tiny.en.bin"));
    }
    EXPECT_EQ(ModelFiles::damagedText(sharp), "Sharp’s file is damaged. Remove it in Settings → Model, or replace it by hand.");
    ModelDownloads::setServerForTesting(std::nullopt);
    Paths::setExecutableDirForTesting({});
}

class ModelRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModelDownloads::setServerForTesting(server.address());
        store.downloadsAllowed = [] { return true; };
        store.spaceProblem = [this](const ModelStore::Model&) { return space; };
        model.id = "clear";
        model.name = "Clear";
        model.file = "clear-test.bin";
        model.bytes = body.size();
        model.sha256 = QString::fromLatin1(platform::crypto::sha256(body).toHex());
        server.files.insert("/clear-test.bin", body);
    }
    void TearDown() override
    {
        ModelDownloads::setServerForTesting(std::nullopt);
    }
    const Kit::Question& asked(std::size_t i) const { return alerts.asked.at(i).question; }

    std::unique_ptr<ModelRow> row(bool active = false)
    {
        return std::make_unique<ModelRow>(model, store, active, [this](const ModelStore::Model& m) { removed << m.id; },
                                          [this](const QString& id) { used << id; });
    }

    testing_support::TempSupport support;
    testing_support::RangeServer server;
    platform::QtScheduler scheduler;
    ModelDownloads store{scheduler};
    QByteArray body = QByteArray(400 * 1024, 'm');
    ModelStore::Model model;
    std::optional<QString> space;
    Kit::FakeAlerts alerts;
    QStringList used, removed;
    testing_support::Installed<Kit::Alerts> withAlerts{alerts};
};

TEST_F(ModelRowTest, DownloadPauseResumeUseAndRemove)
{
    auto r = row();
    EXPECT_EQ(r->shown().actionTitle, "Download");

    // Cancelling the confirmation starts nothing.
    r->actionButton()->click();
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].from, r.get());
    EXPECT_EQ(asked(0).message, "Download Clear?");
    EXPECT_EQ(asked(0).informative, "This is a " + ModelStore::byteCount(body.size())
                                        + " download. Once it’s on this computer it works without the internet.");
    EXPECT_EQ(asked(0).buttons, (QStringList{"Download", "Cancel"}));
    alerts.answer(1);
    EXPECT_FALSE(store.activeID());

    server.stallAt = body.size() / 2;
    r->tapped();
    alerts.answer(0);
    ASSERT_TRUE(waitUntil([&] { return r->shown().actionTitle == "Pause" && r->shown().progressText == "50%"; }));
    r->actionButton()->click(); // pause
    ASSERT_TRUE(waitUntil([&] { return r->shown().progressText == "Paused"; }));
    EXPECT_EQ(r->shown().actionTitle, "Resume");
    EXPECT_NEAR(r->shown().fraction, 0.5, 1e-9);
    server.closeAll();

    r->actionButton()->click(); // resume, without asking again
    EXPECT_EQ(alerts.asked.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return store.state() == State::done() && r->shown().actionTitle == "Use"; }));
    EXPECT_EQ(testing_support::readFile(model.url()), body);
    EXPECT_TRUE(r->shown().remove);
    EXPECT_EQ(server.requests.size(), 2);

    r->actionButton()->click();
    EXPECT_EQ(used, QStringList{"clear"});

    r->removeButton()->click();
    ASSERT_EQ(alerts.asked.size(), 3u);
    EXPECT_EQ(asked(2).message, "Remove Clear?");
    EXPECT_EQ(asked(2).informative,
              "Dictation carries on as normal, and you can download Clear again whenever you want it.");
    EXPECT_EQ(asked(2).buttons, (QStringList{"Remove", "Cancel"}));
    EXPECT_TRUE(removed.isEmpty());
    alerts.answer(0);
    EXPECT_EQ(removed, QStringList{"clear"});

    // The settings window removes the file and rebuilds: the new row offers the download again.
    ModelStore::remove(model);
    auto rebuilt = row();
    EXPECT_EQ(rebuilt->shown().actionTitle, "Download");
    EXPECT_FALSE(rebuilt->shown().progress);
}

TEST_F(ModelRowTest, TooLittleSpaceOnlySaysSo)
{
    space = QStringLiteral("This needs 1 GB and you have 2 MB free.");
    auto r = row();
    r->tapped();
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(asked(0).informative, *space);
    EXPECT_EQ(asked(0).buttons, QStringList{"OK"});
    alerts.answer(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.activeID());
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(ModelRowTest, AFailedDownloadRetriesWithoutAsking)
{
    server.status = 500;
    auto r = row();
    r->tapped();
    alerts.answer(0);
    ASSERT_TRUE(waitUntil([&] { return r->shown().progressText == "Didn’t finish"; }));
    EXPECT_EQ(r->shown().actionTitle, "Try again");
    server.status = 0;
    r->tapped();
    EXPECT_EQ(alerts.asked.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return r->shown().actionTitle == "Use"; }));
}

TEST_F(ModelRowTest, InUseShowsOnlyThePill)
{
    testing_support::writeFile(model.url(), body);
    auto r = row(true);
    r->show();
    EXPECT_TRUE(r->shown().inUse);
    EXPECT_FALSE(r->actionButton()->isVisible());
    EXPECT_FALSE(r->removeButton()->isVisible());
}

TEST_F(ModelRowTest, ShowsAndDrivesTheSetupsTransferOfItsModel)
{
    platform::QtScheduler setupClock;
    ModelDownloads setup(setupClock);
    setup.downloadsAllowed = [] { return true; };
    setup.spaceProblem = [](const ModelStore::Model&) { return std::nullopt; };
    server.stallAt = body.size() / 2;
    setup.start(model);
    auto r = row();
    ASSERT_TRUE(waitUntil([&] { return r->shown().actionTitle == "Pause" && r->shown().progressText == "50%"; }));

    r->actionButton()->click(); // pauses the setup's transfer, not a new one
    ASSERT_TRUE(waitUntil([&] { return r->shown().actionTitle == "Resume"; }));
    EXPECT_EQ(setup.state().kind, State::Kind::paused);
    server.closeAll();
    r->actionButton()->click(); // resumes it, without asking
    EXPECT_TRUE(alerts.asked.empty());
    ASSERT_TRUE(waitUntil([&] { return r->shown().actionTitle == "Use"; }));
    EXPECT_EQ(testing_support::readFile(model.url()), body);
    EXPECT_FALSE(store.activeID()) << "the panel's own store never ran";
    EXPECT_EQ(server.requests.size(), 2);
}
