// The application object over fakes: the start-up runs in the order the
// program is specified to start, and leaves every hook it owes filled.
#include "session/AppHarness.h"

#include "audio/Engine.h"
#include "foundation/Meter.h"
#include "foundation/Paths.h"
#include "actions/VoiceActions.h"
#include "foundation/UserDefaults.h"
#include "platform/FakeInputMonitor.h"
#include "presentation/kit/NoticeCard.h"
#include "presentation/kit/Nudges.h"
#include "stats/BadgeMoment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using session_tests::AppHarness;

namespace {

QStringList unset(const QList<App::Hook>& hooks)
{
    QStringList names;
    for (const App::Hook& hook : hooks)
        if (!hook.set)
            names << hook.name;
    return names;
}

} // namespace

TEST(AppStartup, RunsItsStepsInOrderAndFillsEveryHook)
{
    Meter::onCounted = nullptr;
    BadgeMoment::onOpen = nullptr;
    VoiceActions::installedApps = nullptr;
    Engine::log = nullptr;
    Nudges::hooks.reset();
    AppHarness h(false, false);
    // Before start-up nothing is wired, and the report says so.
    EXPECT_EQ(unset(h.app->hooks()).size(), h.app->hooks().size());

    ASSERT_TRUE(h.app->start());
    h.clock.runPending();
    EXPECT_EQ(h.app->startupSteps(),
              (QStringList{"meterHooks", "loadSettings", "appearance", "engineLog", "historyBackfill", "presence", "localApi",
                           "voiceSettings", "callbacks", "inputMonitor", "sessionObservers", "statusItem", "hotkey", "bird",
                           "permissions", "serviceTimer", "ownerControls", "onboarding", "nudges"}));
    EXPECT_EQ(unset(h.app->hooks()), QStringList());
    EXPECT_TRUE(h.exits.isEmpty());

    // The shortcut is the settings' one, registered once.
    EXPECT_FALSE(h.desk.globalKeys.grabs.isEmpty());

    // Counted words reach the badge celebration.
    UserDefaults::useMemoryForTesting(true);
    std::vector<int> celebrated;
    BadgeMoment::showForTesting = [&](const Badges::Level& level) { celebrated.push_back(level.number); };
    Meter::onCounted(900, 1200);
    Meter::onCounted(1200, 1300);
    EXPECT_EQ(celebrated, std::vector<int>{1});
    BadgeMoment::showForTesting = nullptr;
    UserDefaults::useMemoryForTesting(false);
}

TEST(AppStartup, WhatACrashLeftInTheScratchFolderIsSwept)
{
    AppHarness h(false);
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    // Only the names the program writes: recordings, uploads as staged and
    // as converted for the engine, and the share card.
    const QStringList swept = {"take-1734000000000.wav", "api-" + uuid + ".incoming", "api-" + uuid + ".wav",
                               uuid + "-in.mp3", uuid + "-in.audio", uuid + ".wav", "Pellix words.png"};
    QStringList kept = {"notes.txt", "api-something.incoming", uuid + "-in.", "x" + uuid + "-in.mp3", "take.wav",
                        "interview.wav", "api-notes.wav"};
    for (const QString& name : swept + kept)
        testing_support::writeFile(Paths::scratch() + "/" + name, "x");
    // Another user's files of those names stay.
    if (::geteuid() == 0)
        for (const QString& name : {QStringLiteral("take-1734000000001.wav"),
                                    QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7.wav")}) {
            testing_support::writeFile(Paths::scratch() + "/" + name, "x");
            ASSERT_EQ(::chown(QFile::encodeName(Paths::scratch() + "/" + name).constData(), 65534, 65534), 0);
            kept << name;
        }
    ASSERT_TRUE(h.app->start());
    QStringList left = QDir(Paths::scratch()).entryList(QDir::Files);
    QStringList expected = kept;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST(AppStartup, TourAndCheckModesStopBeforeTheNormalStart)
{
    for (const char* mode : {"--tour", "--check"}) {
        SCOPED_TRACE(mode);
        AppHarness h(false);
        App::Options options;
        options.arguments = {QStringLiteral("pellix"), QString::fromLatin1(mode)};
        App app(Platform::make(), h.clock, std::move(options));
        EXPECT_FALSE(app.start());
        EXPECT_FALSE(app.startupSteps().contains("presence"));
        EXPECT_FALSE(app.startupSteps().contains("hotkey"));
        h.clock.runPending();
    }
}

TEST(AppStartup, ARelaunchRequestSavesAndOffersARestartCard)
{
    AppHarness h(false);
    NoticeCard::setMonitorMaker([] { return std::make_unique<platform::FakeInputMonitor>(); });
    ASSERT_TRUE(h.app->start());
    h.app->settings.mode = QStringLiteral("dark");
    h.app->permissions.onNeedsRelaunch();

    EXPECT_EQ(Settings::load().mode, QStringLiteral("dark"));
    ASSERT_NE(NoticeCard::current(), nullptr);
    EXPECT_EQ(NoticeCard::current()->view()->accessibleName(), QStringLiteral("Restart Pellix to finish"));
    NoticeCard::current()->dismiss(false);
    NoticeCard::setMonitorMaker(nullptr);
}
