// A full disk under every road into the microphone: the session, the single
// take and listen-and-return. A small filesystem is mounted over the scratch
// folder and filled, so recordings fail there as on a real full disk.
#include "session/AppHarness.h"

#include "session/SessionTexts.h"
#include "support/FullDisk.h"

#include <gtest/gtest.h>

using session_tests::AppHarness;
using State = App::SessionState;

namespace {

constexpr std::size_t kHeldSamples = std::size_t(Recorder::kHeldSeconds * 16000);

// Every text the pill showed, as the test looked after each step and as
// each recording is transcribed.
struct PillSeen {
    explicit PillSeen(AppHarness& h)
    {
        h.whileTranscribing = [this, &h] { look(h); };
    }
    QStringList texts;
    void look(AppHarness& h)
    {
        if (texts.isEmpty() || texts.last() != h.pill())
            texts << h.pill();
    }
    bool blamedTheMicrophone() const
    {
        return texts.join(QLatin1Char('\n')).contains(QStringLiteral("microphone"), Qt::CaseInsensitive)
               || texts.contains(QStringLiteral("Couldn't start listening"));
    }
    std::string all() const { return texts.join(QStringLiteral(" | ")).toStdString(); }
};

// The scratch folder on a filesystem of its own, full from the start.
struct FullScratch {
    testing_support::FullDisk disk{Paths::scratch()};
    FullScratch() { disk.fill(); }
};

// Fills memory's room for recordings, until it goes.
struct MemoryTaken {
    const QString name = Paths::support() + QStringLiteral("/taken.wav");
    MemoryTaken() { HeldAudio::keep(name, std::vector<qint16>(kHeldSamples)); }
    ~MemoryTaken() { HeldAudio::release(name); }
};

// What listen-and-return answered its caller.
using Answer = std::optional<std::variant<QString, ListenError>>;

// A road into the microphone, as the user takes it.
struct Road {
    const char* name;
    std::function<void(AppHarness&)> start;
    // Ends it once its speech was said, the way the user would.
    std::function<void(AppHarness&)> end;
    // The words it gave: typed, or answered to the caller.
    std::function<QString(AppHarness&)> words;
};

std::vector<Road> roads(const std::shared_ptr<Answer>& answer)
{
    return {
        {"single take", [](AppHarness& h) { h.app->toggle(); }, [](AppHarness& h) { h.app->toggle(); },
         [](AppHarness& h) { return h.typed(); }},
        {"listen", [answer](AppHarness& h) { h.app->listenAndReturn([answer](const auto& result) { *answer = result; }); },
         [](AppHarness& h) { h.quiet(2.0); h.pump(); },
         [answer](AppHarness&) {
             const QString* text = *answer ? std::get_if<QString>(&**answer) : nullptr;
             return text ? *text + QLatin1Char(' ') : QString();
         }},
        {"session", [](AppHarness& h) { h.app->startSession(); }, [](AppHarness& h) { h.app->stopSession(); },
         [](AppHarness& h) { return h.typed(); }},
    };
}

// Runs `each` for every road on a program of its own, its disk full.
void onEveryRoadWithTheDiskFull(
    const std::function<void(const Road&, AppHarness&, PillSeen&, const Answer&)>& each)
{
    auto answer = std::make_shared<Answer>();
    for (const Road& road : roads(answer)) {
        SCOPED_TRACE(road.name);
        answer->reset();
        AppHarness h;
        FullScratch full;
        ASSERT_TRUE(full.disk.mounted());
        PillSeen pill(h);
        each(road, h, pill, *answer);
    }
}

} // namespace

// Ten lines said with the disk kept full: every one is kept in memory,
// transcribed and typed, the user is told the disk is full and the microphone
// is never blamed. Once there is room again, the line under way is still in
// memory and the next is a file.
TEST(FullDisk, ASessionTypesEveryLineAndNeverBlamesTheMicrophone)
{
    PELLIX_NEEDS_ROOT();
    AppHarness h;
    FullScratch full;
    ASSERT_TRUE(full.disk.mounted());
    PillSeen pill(h);
    h.app->shortcutPressed();
    h.settle();
    pill.look(h);
    ASSERT_EQ(h.app->session, State::listening()) << pill.all();

    QStringList said;
    const auto sayLine = [&](int n) {
        said << QStringLiteral("Line %1.").arg(n);
        h.willHear(said.last());
        h.say();
        h.quiet(1.5); // a pause, wherever the tap's buffers fall
        h.run();
        pill.look(h);
    };
    for (int n = 1; n <= 10; ++n) {
        sayLine(n);
        ASSERT_EQ(h.app->session, State::listening()) << "after line " << n << ": " << pill.all();
        ASSERT_TRUE(h.micRuns());
    }
    EXPECT_EQ(h.typed(), said.join(QLatin1Char(' ')) + QLatin1Char(' '));
    ASSERT_EQ(h.heard.size(), 10);
    for (const AppHarness::Heard& heard : h.heard) {
        EXPECT_GE(heard.samples, 16000u) << "the line's audio reached the transcriber";
        EXPECT_TRUE(heard.fromMemory);
    }
    EXPECT_TRUE(pill.texts.contains(SessionTexts::diskFullWhileListening())) << pill.all();
    EXPECT_FALSE(pill.blamedTheMicrophone()) << pill.all();

    full.disk.free();
    sayLine(11);
    sayLine(12);
    h.app->stopSession();
    h.settle();
    EXPECT_EQ(h.typed(), said.join(QLatin1Char(' ')) + QLatin1Char(' '));
    ASSERT_EQ(h.heard.size(), 12);
    EXPECT_TRUE(h.heard[10].fromMemory) << "begun while the disk was full";
    EXPECT_FALSE(h.heard[11].fromMemory) << "begun with room on the disk";
    EXPECT_GE(h.heard[11].samples, 16000u);
    EXPECT_EQ(HeldAudio::total(), 0u) << "nothing is held once typed";
    EXPECT_TRUE(h.scratch().isEmpty());
}

// Every road started on a full disk records into memory, and every road
// whose disk fills as the user speaks keeps its words whole; each says the
// disk is full, never a word about the microphone.
TEST(FullDisk, EveryRoadKeepsItsWordsAndSaysTheDiskIsFull)
{
    PELLIX_NEEDS_ROOT();
    auto answer = std::make_shared<Answer>();
    for (const Road& road : roads(answer)) {
        for (const bool fillsWhileSpeaking : {false, true}) {
            SCOPED_TRACE(std::string(road.name) + (fillsWhileSpeaking ? ", the disk fills while speaking" : ", full from the start"));
            answer->reset();
            AppHarness h;
            testing_support::FullDisk disk(Paths::scratch());
            ASSERT_TRUE(disk.mounted());
            if (!fillsWhileSpeaking)
                disk.fill();
            PillSeen pill(h);
            h.willHear(QStringLiteral("Kept whole."));
            road.start(h);
            h.settle();
            pill.look(h);
            ASSERT_TRUE(h.app->recorder.isRecording()) << pill.all();
            h.say(0.5);
            h.pump();
            disk.fill();
            h.say(0.5);
            h.quiet(1.0);
            h.run();
            pill.look(h);
            road.end(h);
            h.settle();
            pill.look(h);

            EXPECT_EQ(road.words(h), QStringLiteral("Kept whole. "));
            ASSERT_EQ(h.heard.size(), 1);
            EXPECT_TRUE(h.heard[0].fromMemory);
            EXPECT_GE(h.heard[0].samples, 12288u) << "all the speech";
            EXPECT_TRUE(pill.texts.contains(SessionTexts::diskFullWhileListening())) << pill.all();
            EXPECT_FALSE(pill.blamedTheMicrophone()) << pill.all();
            EXPECT_FALSE(h.app->recorder.isRecording());
            EXPECT_EQ(HeldAudio::total(), 0u);
        }
    }
}

// The disk stays full and memory fills: the take ends there, every word said
// before it is delivered, and the user is told why.
TEST(FullDisk, AtMemorysBoundTheTakeStopsWithEveryWordKept)
{
    PELLIX_NEEDS_ROOT();
    onEveryRoadWithTheDiskFull([](const Road& road, AppHarness& h, PillSeen& pill, const Answer&) {
        const bool session = std::string(road.name) == "session";
        QStringList said;
        for (int n = 1; n <= (session ? 40 : 1); ++n) {
            said << QStringLiteral("Part %1.").arg(n);
            h.willHear(said.last());
        }
        road.start(h);
        h.settle();
        // Over ten minutes, in stretches of 20 seconds with a breath between:
        // lines to a session, one recording to the others.
        for (double spoken = 0; spoken < Recorder::kHeldSeconds + 10; spoken += 21) {
            h.say(20);
            h.quiet(1);
        }
        h.pump();
        h.settle();
        pill.look(h);

        EXPECT_FALSE(h.app->recorder.isRecording()) << "the take ended at the bound";
        EXPECT_EQ(h.app->session, State::off());
        EXPECT_TRUE(pill.texts.contains(SessionTexts::memoryFullStopped())) << pill.all();
        EXPECT_FALSE(pill.blamedTheMicrophone()) << pill.all();
        // Every segment up to the bound reached the transcriber and its words were delivered.
        std::size_t samples = 0;
        for (const AppHarness::Heard& heard : h.heard) {
            EXPECT_TRUE(heard.fromMemory);
            samples += heard.samples;
        }
        EXPECT_EQ(samples, kHeldSamples / 4096 * 4096);
        EXPECT_EQ(h.heard.size() > 1, session);
        EXPECT_EQ(road.words(h), said.mid(0, h.heard.size()).join(QLatin1Char(' ')) + QLatin1Char(' '));
        EXPECT_EQ(HeldAudio::total(), 0u);
    });
}

// With the disk full and memory already holding all it may, nothing can be
// recorded: each road says so, in the disk's words.
TEST(FullDisk, NoRoomAnywhereIsToldAsTheDisk)
{
    PELLIX_NEEDS_ROOT();
    onEveryRoadWithTheDiskFull([](const Road& road, AppHarness& h, PillSeen& pill, const Answer& answer) {
        MemoryTaken taken;
        road.start(h);
        h.settle();
        pill.look(h);
        EXPECT_FALSE(h.app->recorder.isRecording());
        EXPECT_EQ(h.app->session, State::off());
        EXPECT_EQ(pill.texts.last(), SessionTexts::noRoomToListen()) << pill.all();
        EXPECT_FALSE(pill.blamedTheMicrophone()) << pill.all();
        if (std::string(road.name) == "listen")
            EXPECT_EQ(std::get<ListenError>(answer.value()), ListenError::failed(SessionTexts::noRoomToListen()));
    });
}
