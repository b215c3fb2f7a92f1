// The program's side of the language model over the real library and a
// random-weight model: availability follows the file, polishing and loose
// wording really run it, what it makes up never reaches the user, and memory is
// let go when idle. The speech engine runs in the same process throughout.
#include "actions/Intelligence.h"
#include "actions/LocalLanguageModel.h"
#include "actions/Polish.h"
#include "audio/Engine.h"
#include "llm/RandomModel.h"
#include "platform/FakeScheduler.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Availability = platform::LanguageModel::Availability;

const QString kEngineDir = QStringLiteral(PELLIX_BUILD_DIR "/lib/pellix/engine");

// Passes every request on and keeps what came back.
class Recording final : public platform::LanguageModel {
public:
    explicit Recording(platform::LanguageModel& inner) : inner_(inner) {}
    Availability availability() const override { return inner_.availability(); }
    RequestPtr respond(const Session& s, const QString& p, const Options& o, Done done) override
    {
        return inner_.respond(s, p, o, keep(std::move(done)));
    }
    RequestPtr generate(const Session& s, const QString& p, const QList<Field>& f, const Options& o,
                        Done done) override
    {
        return inner_.generate(s, p, f, o, keep(std::move(done)));
    }
    void prewarm(const Session& s, const QList<Field>& f = {}) override { inner_.prewarm(s, f); }
    std::vector<Reply> replies;

private:
    Done keep(Done done)
    {
        return [this, done](const Reply& r) {
            replies.push_back(r);
            done(r);
        };
    }
    platform::LanguageModel& inner_;
};

class LocalModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.path() + QStringLiteral("/model.gguf");
        // Whole-word tokens for the words the model is given, so the
        // instructions and examples take about as many tokens as they would
        // with the real vocabulary.
        QString said = Intelligence::instructions({});
        const auto session = Polish::session(Polish::Level::full);
        said += u' ' + session.instructions;
        for (const auto& pair : session.examples)
            said += u' ' + pair.prompt + u' ' + pair.response;
        std::vector<std::string> words;
        static const QRegularExpression notWord(QStringLiteral("[^A-Za-z']+"));
        for (const QString& w : said.split(notWord, Qt::SkipEmptyParts))
            words.push_back(w.toStdString());
        ASSERT_EQ(RandomModel::write(path_.toStdString(), RandomModel::tiny(), words), "");
    }
    std::unique_ptr<LocalLanguageModel> make(std::optional<QString> sha256 = std::nullopt,
                                             const std::function<void(LocalLanguageModel::Config&)>& adjust = {})
    {
        LocalLanguageModel::Config config;
        config.libraryDir = kEngineDir;
        config.modelPath = path_;
        config.sha256 = std::move(sha256);
        config.threads = 2;
        config.contextTokens = 1024;
        if (adjust)
            adjust(config);
        auto model = std::make_unique<LocalLanguageModel>(config, scheduler_);
        model->setOnChange([this] { ++changes_; });
        scheduler_.runPending();
        return model;
    }

    QTemporaryDir dir_;
    QString path_;
    platform::FakeScheduler scheduler_;
    int changes_ = 0;
};

} // namespace

TEST_F(LocalModel, AvailabilityFollowsTheFile)
{
    ASSERT_FALSE(LocalLanguageModel::libraryIn(kEngineDir).isEmpty());
    auto model = make();
    EXPECT_EQ(model->availability(), Availability::available);
    EXPECT_GE(changes_, 1);
    // Checked, not loaded: nothing is held until a line needs it.
    EXPECT_FALSE(model->loadedForTesting());

    // Gone: it has to be downloaded again.
    QFile::remove(path_);
    model->refresh();
    scheduler_.runPending();
    EXPECT_EQ(model->availability(), Availability::notEnabled);

    // Something that is not a model, or a model with the wrong digest.
    {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("GGUF but nothing after it");
    }
    model->refresh();
    scheduler_.runPending();
    model->prewarm(Polish::session(Polish::Level::standard)); // the first load finds it broken
    scheduler_.runPending();
    EXPECT_EQ(model->availability(), Availability::notEligible);
    SetUp();
    auto wrongDigest = make(QString(64, u'0'));
    EXPECT_EQ(wrongDigest->availability(), Availability::notEligible);

    // No library for this computer.
    LocalLanguageModel::Config config;
    config.libraryDir = dir_.path();
    config.modelPath = path_;
    LocalLanguageModel noLibrary(config, scheduler_);
    scheduler_.runPending();
    EXPECT_EQ(noLibrary.availability(), Availability::notEligible);
}

TEST_F(LocalModel, PolishAsksTheModelAndRefusesItsNonsense)
{
    auto local = make();
    Recording model(*local);
    const QString line = QStringLiteral("Book the table for four, no wait, five people.");
    ASSERT_TRUE(Polish::needsModel(line, Polish::Level::standard));
    std::optional<QString> polished;
    Polish::polish(line, Polish::Level::standard, [&](const Polish::Outcome& result) { polished = result.line; },
                   Polish::Deps{model, scheduler_, 2.5});
    scheduler_.runPending();
    ASSERT_EQ(model.replies.size(), 1u);
    ASSERT_TRUE(model.replies[0].ok()) << model.replies[0].error.toStdString();
    ASSERT_TRUE(model.replies[0].text);
    // Random weights answer words that were never said: refused, the rules' line stands.
    EXPECT_FALSE(Polish::accept(*model.replies[0].text, line, Polish::Level::standard));
    EXPECT_EQ(polished, line);
    EXPECT_TRUE(local->loadedForTesting());

    // Idle for the idle time: the model is let go, and loads again on demand.
    scheduler_.advance(121);
    scheduler_.runPending();
    EXPECT_FALSE(local->loadedForTesting());
    local->prewarm(Polish::session(Polish::Level::standard));
    scheduler_.runPending();
    EXPECT_TRUE(local->loadedForTesting());
    // Neither polishing nor loose wording on: let go at once, and not pre-warmed.
    local->setWanted(false);
    scheduler_.runPending();
    EXPECT_FALSE(local->loadedForTesting());
    local->prewarm(Polish::session(Polish::Level::standard));
    scheduler_.runPending();
    EXPECT_FALSE(local->loadedForTesting());
}

TEST_F(LocalModel, ThePreWarmTimesALineAndAgainLaterWhileItIsOverTheLimit)
{
    auto local = make(std::nullopt, [](LocalLanguageModel::Config& config) {
        config.trialLine = Polish::timingSample();
        config.trialTokens = 8;
        config.lineLimitSeconds = 1e-6; // any real answer is over it
    });
    QStringList log;
    local->setLog([&log](const QString& line) { log << line; });
    EXPECT_EQ(local->lineSeconds(), std::nullopt);

    // A reading's opening is no line's: nothing is timed.
    local->prewarm({Intelligence::instructions({}), {}}, Intelligence::schema());
    scheduler_.runPending();
    local->drainForTesting();
    EXPECT_EQ(local->lineSeconds(), std::nullopt);

    const int before = changes_;
    local->prewarm(Polish::session(Polish::Level::standard));
    local->drainForTesting();
    scheduler_.runPending();
    ASSERT_TRUE(local->lineSeconds());
    EXPECT_GT(*local->lineSeconds(), 0);
    EXPECT_GT(changes_, before) << "the panels learn the line's time";
    const QStringList said = log.filter(QStringLiteral("-word line takes"));
    ASSERT_EQ(said.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("llm: a 30-word line takes ")));
    EXPECT_TRUE(said[0].endsWith(QStringLiteral("lines are polished by the rules alone")));

    // Over the limit, a later pre-warm times the line again, but not more
    // often than the retry time, so a take's start costs no line each time.
    local->prewarm(Polish::session(Polish::Level::full));
    local->drainForTesting();
    EXPECT_EQ(log.filter(QStringLiteral("-word line takes")).size(), 1);
    scheduler_.advance(61);
    local->prewarm(Polish::session(Polish::Level::full));
    local->drainForTesting();
    scheduler_.runPending();
    EXPECT_EQ(log.filter(QStringLiteral("-word line takes")).size(), 2) << log.join(u'\n').toStdString();

    // In time: timed once per process, later pre-warms cost no line.
    log.clear();
    auto inTime = make(std::nullopt, [](LocalLanguageModel::Config& config) {
        config.trialLine = Polish::timingSample();
        config.trialTokens = 8;
        config.lineLimitSeconds = 1e9;
    });
    inTime->setLog([&log](const QString& line) { log << line; });
    for (int i = 0; i < 2; ++i) {
        inTime->prewarm(Polish::session(Polish::Level::standard));
        inTime->drainForTesting();
        scheduler_.advance(61);
    }
    EXPECT_EQ(log.filter(QStringLiteral("-word line takes")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_FALSE(log.filter(QStringLiteral("-word line takes")).first().endsWith(QStringLiteral("rules alone")));
}

TEST_F(LocalModel, ALooseRequestNeverTurnsTheModelsInventionsIntoAnAction)
{
    auto local = make();
    Recording model(*local);
    bool called = false;
    std::optional<Intelligence::Reading> reading;
    const QString utterance = QStringLiteral("Pellix can you make sure I don't forget the bins tonight");
    Intelligence::read(utterance, {},
                       [&](const std::optional<Intelligence::Reading>& r) {
                           called = true;
                           reading = r;
                       },
                       Intelligence::Deps{model, scheduler_, 10});
    scheduler_.runPending();
    EXPECT_TRUE(called);
    ASSERT_EQ(model.replies.size(), 1u);
    // Each field is held to the utterance's length, so even random weights,
    // which never close a string by themselves, finish the object.
    ASSERT_TRUE(model.replies[0].ok()) << model.replies[0].error.toStdString();
    ASSERT_TRUE(model.replies[0].fields);
    const auto answered = Intelligence::fromFields(*model.replies[0].fields);
    ASSERT_TRUE(answered);

    static const QRegularExpression notWord(QStringLiteral("[^\\w']+"));
    const QStringList said = utterance.toLower().split(notWord, Qt::SkipEmptyParts);
    const auto inventions = [&](const Intelligence::Reading& r) {
        QStringList out;
        for (const QString& part : {r.content, r.when, r.target})
            for (const QString& word : part.toLower().split(notWord, Qt::SkipEmptyParts))
                if (!said.contains(word))
                    out << word;
        return out;
    };
    // Random weights write words that were never said...
    ASSERT_FALSE(inventions(*answered).isEmpty()) << answered->content.toStdString();
    // ...and none of them reaches an action: the request goes on as not understood.
    EXPECT_FALSE(reading.has_value()) << reading->content.toStdString();
    EXPECT_FALSE(Intelligence::drawnFrom(*answered, utterance));
}

TEST_F(LocalModel, TranscribesAndGeneratesInOneProcess)
{
    // The speech engine's ggml and the language model's live side by side:
    // each runs before, after and between runs of the other.
    const QString wav = testing_support::fixture("jfk.wav");
    const QString speech = testing_support::fixture("for-tests-ggml-tiny.en.bin");
    ASSERT_TRUE(Engine::transcribe(wav, speech, QString(), 2).has_value());
    auto local = make();
    Recording model(*local);
    const auto ask = [&] {
        model.respond(Polish::session(Polish::Level::standard), QStringLiteral("Book the table for four people."),
                       {true, 0, 16}, [](const platform::LanguageModel::Reply&) {});
        scheduler_.runPending();
    };
    ask();
    ASSERT_TRUE(Engine::transcribe(wav, speech, QString(), 2).has_value());
    ask();
    ASSERT_EQ(model.replies.size(), 2u);
    EXPECT_TRUE(model.replies[0].ok());
    EXPECT_EQ(model.replies[0].text, model.replies[1].text);
    Engine::resetForTesting();
}

TEST(LanguageModelLevel, EachProcessorGetsTheLevelTheSpeechEnginesGgmlPicks)
{
    using C = LocalLanguageModel::CpuFeature;
    const unsigned haswell = C::sse42 | C::avx | C::f16c | C::fma | C::avx2 | C::bmi2;
    const QStringList all = LocalLanguageModel::levels();
    const struct {
        const char* processor;
        unsigned features;
        const char* level;
    } cases[] = {
        {"no extensions", 0, "x64"},
        {"Nehalem", C::sse42, "sse42"},
        {"Sandy Bridge", C::sse42 | C::avx, "sandybridge"},
        {"Haswell", haswell, "haswell"},
        {"Skylake-SP Xeon (AVX-512 without VNNI, BF16, VBMI)", haswell | C::avx512, "skylakex"},
        {"Cascade Lake", haswell | C::avx512 | C::avx512vnni, "cascadelake"},
        {"Ice Lake", haswell | C::avx512 | C::avx512vbmi | C::avx512vnni, "icelake"},
        {"Zen 4", haswell | C::avx512 | C::avx512vbmi | C::avx512vnni | C::avx512bf16, "zen4"},
        {"Alder Lake", haswell | C::avxvnni, "alderlake"},
        {"Sapphire Rapids",
         haswell | C::avxvnni | C::avx512 | C::avx512vbmi | C::avx512vnni | C::avx512bf16 | C::amxtile | C::amxint8,
         "sapphirerapids"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalLanguageModel::bestLevel(c.features, all), QString::fromLatin1(c.level)) << c.processor;

    // A level that was not built gives way to the best one that was.
    EXPECT_EQ(LocalLanguageModel::bestLevel(haswell | C::avx512 | C::avx512vnni, {"x64", "haswell", "skylakex"}),
              QStringLiteral("skylakex"));
    EXPECT_EQ(LocalLanguageModel::bestLevel(haswell, {"zen4"}), QString());

    // Every level is built, and this computer's pick is one of them.
    for (const QString& level : all)
        EXPECT_FALSE(LocalLanguageModel::libraryIn(kEngineDir, level).isEmpty()) << level.toStdString();
    EXPECT_TRUE(LocalLanguageModel::libraryIn(kEngineDir).endsWith(
        QStringLiteral("-%1.so").arg(LocalLanguageModel::bestLevel(LocalLanguageModel::cpuFeatures(), all))));
}
