#include "actions/Polish.h"

#include "platform/FakeLanguageModel.h"
#include "platform/FakeScheduler.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/resource.h>

#include <future>
#include <thread>

using Polish::Level;

namespace {

struct Line {
    const char* said;
    const char* light;
    const char* standard;
    const char* full;
};

platform::UnavailableLanguageModel noModel;

// What the process has allocated now (VmData), in bytes.
rlim_t dataBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmData:"))
            return rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
    return 0;
}

QString rulesOnly(const char* said, Level level)
{
    platform::FakeScheduler scheduler;
    return Polish::run(QString::fromUtf8(said), level, {noModel, scheduler}).line;
}

} // namespace

TEST(Polish, RulesPerLevel)
{
    const Line lines[] = {
        {"Um, so we start now", "So we start now", "So we start now", "So we start now"},
        {"We start, um, now", "We start now", "We start now", "We start now"},
        {"so um.", "so.", "so.", "so."},
        {"Done. Uh, next one", "Done. Next one", "Done. Next one", "Done. Next one"},
        {"um", "", "", ""},
        {"   ", "   ", "   ", "   "},
        {"  Uh, hi there \n", "  Hi there \n", "  Hi there \n", "  Hi there \n"},
        {"Who who won", "Who who won", "Who won", "Who won"},
        {"We built, we built the new page", "We built, we built the new page", "We built the new page",
         "We built the new page"},
        {"that that is true", "that that is true", "that that is true", "that that is true"},
        {"We built. We built the page", "We built. We built the page", "We built. We built the page",
         "We built. We built the page"},
        {"You know, I think so", "You know, I think so", "You know, I think so", "I think so"},
        {"Basically, basically fine", "Basically, basically fine", "Basically fine", "Basically fine"},
        {"I hummed a tune", "I hummed a tune", "I hummed a tune", "I hummed a tune"},
        // Words that only look like speech mess: an abbreviation, a unit, a
        // name, a symbol that tells two words apart, a place said twice.
        {"Take him to the ER now.", "Take him to the ER now.", "Take him to the ER now.", "Take him to the ER now."},
        {"Cut it at 10 mm please", "Cut it at 10 mm please", "Cut it at 10 mm please", "Cut it at 10 mm please"},
        {"Hmm, 10 mm", "10 mm", "10 mm", "10 mm"},
        {"We met Uh Jin today", "We met Uh Jin today", "We met Uh Jin today", "We met Uh Jin today"},
        {"I know C, C++ and Go", "I know C, C++ and Go", "I know C, C++ and Go", "I know C, C++ and Go"},
        {"Bora Bora", "Bora Bora", "Bora Bora", "Bora Bora"},
        {"We flew to Bora Bora.", "We flew to Bora Bora.", "We flew to Bora Bora.", "We flew to Bora Bora."},
        {"They saw The The live", "They saw The The live", "They saw The The live", "They saw The The live"},
        // and their neighbours that are mess
        {"I I think so", "I I think so", "I think so", "I think so"},
        {"the the ER", "the the ER", "the ER", "the ER"},
        {"We start, uh, at 10, mm, ok", "We start at 10 ok", "We start at 10 ok", "We start at 10 ok"},
    };
    for (const Line& l : lines) {
        EXPECT_EQ(rulesOnly(l.said, Level::light), QString::fromUtf8(l.light)) << l.said;
        EXPECT_EQ(rulesOnly(l.said, Level::standard), QString::fromUtf8(l.standard)) << l.said;
        EXPECT_EQ(rulesOnly(l.said, Level::full), QString::fromUtf8(l.full)) << l.said;
    }
}

TEST(Polish, AcceptsOnlyJustifiedRemovals)
{
    struct Case {
        const char* candidate;
        const char* base;
        Level level;
        bool accepted;
    };
    const Case cases[] = {
        {"Book the table for five people.", "Book the table for four, no wait, five people.", Level::standard, true},
        {"Book the table for six people.", "Book the table for four, no wait, five people.", Level::standard, false},
        {"I sent it to Eliot yesterday.", "I sent it to Rowan, sorry, to Eliot yesterday.", Level::standard, true},
        {"Who won the cup?", "Who who won the cup?", Level::standard, true},
        {"We built the new page.", "We built, we built the new page.", Level::standard, true},
        {"that is true", "that that is true", Level::standard, false},
        {"It's a long story.", "It's kind of a long story, you know.", Level::full, true},
        {"It's a long story.", "It's kind of a long story, you know.", Level::standard, false},
        {"Actually, I'd like the green one!", "Actually, I'd like the green one.", Level::standard, true},
        {"The shop closes", "the shop closes", Level::standard, true}, // a sentence's first letter only
        {"the Shop closes", "the shop closes", Level::standard, false},
        {"the SHOP closes", "the shop closes", Level::standard, false},
        // never a negation, nor a correction word in its plain sense
        {"It is broken", "It is not actually broken", Level::standard, false},
        {"there is fracture", "there is no fracture", Level::standard, false},
        {"I do want it", "I do not, sorry, I do want it", Level::standard, false},
        {"Tom stay home", "Tom would rather stay home", Level::standard, false},
        {"It is not broken", "It is not, is not broken", Level::standard, true}, // a repeat keeps its negation
        // nothing added but plain punctuation
        {"the shop\nis shut", "the shop is shut", Level::standard, false},
        {"the shop; is shut", "the shop is shut", Level::standard, false},
        {"the shop && is shut", "the shop is shut", Level::standard, false},
        {"**the shop** is shut", "the shop is shut", Level::standard, false},
        {"the shop is shut \xF0\x9F\x98\x80", "the shop is shut", Level::standard, false},
        {"the \xE2\x80\xAEshop is shut", "the shop is shut", Level::standard, false},
        {"the shop is shut.", "the shop, the shop is shut", Level::standard, true},
        {"the shop; is shut", "the shop; the shop; is shut", Level::standard, true},
        // a word with the same consonants is another word
        {"\xE0\xA4\xAE\xE0\xA5\x81\xE0\xA4\x9D\xE0\xA5\x87 \xE0\xA4\x95\xE0\xA4\xBE\xE0\xA4\xAE "
         "\xE0\xA4\xB9\xE0\xA5\x88",
         "\xE0\xA4\xAE\xE0\xA5\x81\xE0\xA4\x9D\xE0\xA5\x87 \xE0\xA4\x95\xE0\xA4\xAE "
         "\xE0\xA4\xB9\xE0\xA5\x88",
         Level::standard, false},
        // names and symbols are not repeats
        {"We flew to Bora.", "We flew to Bora Bora.", Level::standard, false},
        {"I know C++ and Go", "I know C, C++ and Go", Level::standard, false},
        {"the shop closes soon", "the shop closes", Level::standard, false},
        {"I like it", "I like it, I mean, really", Level::standard, false}, // nothing after the correction
        {"the shop", "the shop closes at noon", Level::standard, false},
        {"...", "the shop", Level::standard, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Polish::accept(QString::fromUtf8(c.candidate), QString::fromUtf8(c.base), c.level), c.accepted)
            << c.candidate << " / " << c.base;
}

TEST(Polish, NeedsModelOnlyForRemainingMess)
{
    struct Case {
        const char* line;
        Level level;
        bool needs;
    };
    const Case cases[] = {
        {"Book the table for four, no wait, five people", Level::standard, true},
        {"We had had enough", Level::standard, true}, // true doubles still count here
        {"I sent it to Rowan sorry Eliot", Level::standard, true},
        {"Wait for me", Level::standard, false},
        {"No problem at all", Level::standard, false},
        {"It's kind of long", Level::standard, false},
        {"It's kind of long", Level::full, true},
        {"Four, no, five", Level::standard, true},
        {"The shop closes at noon", Level::full, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Polish::needsModel(QString::fromUtf8(c.line), c.level), c.needs) << c.line;
    EXPECT_EQ(Polish::rawTokens(QStringLiteral("Don’t stop—now!")), (QStringList{"Don't", "stop", "now"}));
    EXPECT_EQ(Polish::rawTokens(QStringLiteral("C, C++ or C#: 50%")), (QStringList{"C", "C++", "or", "C#", "50%"}));
}

// A pasted page in the try box: the check stays linear in memory (it once
// took 1.58 GB for 20,000 words).
TEST(PolishDeathTest, AcceptOnAPastedPageStaysSmall)
{
    QStringList words;
    for (int i = 0; i < 20000; ++i)
        words << QStringLiteral("word%1").arg(i % 97);
    const QString page = words.join(u' ');
    words.removeAt(10000);
    const QString answer = words.join(u' ');
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_DATA, &limit);
            limit.rlim_cur = dataBytes() + 256ull * 1024 * 1024;
            setrlimit(RLIMIT_DATA, &limit);
            const bool refused = !Polish::accept(answer, page, Level::standard); // not a repeat: refused
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class PolishModel : public ::testing::Test {
protected:
    platform::FakeLanguageModel model;
    platform::FakeScheduler scheduler;
    std::vector<QString> results;
    const QString messy = QStringLiteral("Book the table for four, no wait, five people.");

    void polish(const QString& line, Level level = Level::standard)
    {
        Polish::polish(line, level, [this](const Polish::Outcome& r) { results.push_back(r.line); }, {model, scheduler});
    }
};

TEST_F(PolishModel, AcceptedAnswerIsTypedAsAnswered)
{
    model.answer(QStringLiteral("  Book the table for five people. \n"));
    polish(QStringLiteral(" ") + messy);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], QStringLiteral(" Book the table for five people."));

    const auto asked = model.asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].prompt, messy);
    EXPECT_EQ(asked[0].options.maxTokens, int(messy.size() / 2) + 24);
    EXPECT_TRUE(asked[0].options.greedy);
    EXPECT_EQ(asked[0].session.examples.size(), 9);
    EXPECT_FALSE(asked[0].session.instructions.contains("filler words"));
    EXPECT_EQ(scheduler.pendingTimers(), 0);

    // The line's words were spelled when they were heard; the answer, which
    // only leaves some out, is not spelled again (Vorp Labs stays whole).
    model.answer(QStringLiteral("Ask Vorp Labs for the five people."));
    polish(QStringLiteral("Ask Vorp Labs for the four, no wait, five people."));
    EXPECT_EQ(results.back(), QStringLiteral("Ask Vorp Labs for the five people."));
}

TEST_F(PolishModel, RefusedFailedOrLateAnswersLeaveTheRules)
{
    model.answer(QStringLiteral("Book the table for six people."));
    polish(messy);
    model.fail();
    polish(messy);
    EXPECT_EQ(results, (std::vector<QString>{messy, messy}));

    model.hang();
    polish(messy);
    scheduler.advance(2.4);
    EXPECT_EQ(results.size(), 2u); // still waiting on the model
    scheduler.advance(0.1);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2], messy);
    EXPECT_TRUE(model.asked().back().cancelled);
    model.release(QStringLiteral("Book the table for five people."));
    EXPECT_EQ(results.size(), 3u); // the late answer is dropped
}

// The session stop waits on the main thread for the polish queue, so the
// limit of run() must hold on the polish thread by itself.
TEST_F(PolishModel, RunKeepsItsLimitWhileTheMainThreadWaits)
{
    const auto runOnAnotherThread = [this](double limit) {
        auto result = std::make_shared<std::promise<QString>>();
        std::thread([this, result, limit] {
            result->set_value(Polish::run(messy, Level::standard, {model, scheduler, limit}).line);
        }).detach();
        return result->get_future();
    };

    model.hang();
    auto late = runOnAnotherThread(0.2);
    const bool gaveUp = late.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!gaveUp)
        model.release(messy);  // frees the waiting thread so the suite can go on
    ASSERT_TRUE(gaveUp) << "a model that never answers held the polish queue";
    EXPECT_EQ(late.get(), messy);
    EXPECT_TRUE(model.asked().back().cancelled);
    model.release(QStringLiteral("Book the table for five people."));  // too late: changes nothing

    // An answer within the limit, from the model's own thread, is used.
    model.hang();
    auto inTime = runOnAnotherThread(30);
    while (model.asked().size() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    model.release(QStringLiteral("Book the table for five people."));
    ASSERT_EQ(inTime.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(inTime.get(), QStringLiteral("Book the table for five people."));
    EXPECT_EQ(scheduler.pendingTimers(), 0) << "run needs no timer of the main thread";
}

TEST_F(PolishModel, ModelAskedOnlyWhenUsefulAndAvailable)
{
    polish(QStringLiteral("The shop closes at noon.")); // clean
    polish(QStringLiteral("Four, no, five"));          // asked; nothing scripted, so the model fails
    polish(messy, Level::light);
    model.setAvailability(platform::LanguageModel::Availability::notReady);
    polish(messy);
    EXPECT_EQ(model.asked().size(), 1u);
    EXPECT_EQ(results.size(), 4u);
    EXPECT_EQ(results[3], messy);

    model.setAvailability(platform::LanguageModel::Availability::available);
    polish(QStringLiteral("No, no"));              // two words: never asked
    model.answer(QStringLiteral("It's a long story."));
    polish(QStringLiteral("It's kind of a long story, you know."), Level::full);
    EXPECT_EQ(results.back(), QStringLiteral("It's a long story."));
    EXPECT_EQ(model.asked().size(), 2u);
    EXPECT_EQ(model.asked().back().session.examples.size(), 13);
    EXPECT_TRUE(model.asked().back().session.instructions.contains("out: filler words, words said twice"));
}

TEST(Polish, LockedReasonsAndPrewarm)
{
    using A = platform::LanguageModel::Availability;
    EXPECT_EQ(Polish::lockedReason(noModel), Polish::Lock::notThisMac);
    platform::FakeLanguageModel model;
    const std::pair<A, std::optional<Polish::Lock>> cases[] = {{A::available, std::nullopt},
                                                               {A::notEnabled, Polish::Lock::switchOn},
                                                               {A::notReady, Polish::Lock::gettingReady},
                                                               {A::notEligible, Polish::Lock::notThisMac}};
    for (const auto& [availability, lock] : cases) {
        model.setAvailability(availability);
        EXPECT_EQ(Polish::lockedReason(model), lock);
    }
    model.setAvailability(A::available);
    Polish::prewarm(Level::light, model);
    Polish::prewarm(Level::full, model);
    EXPECT_EQ(model.prewarmed(), 1);
    model.setAvailability(A::notEligible);
    Polish::prewarm(Level::full, model);
    EXPECT_EQ(model.prewarmed(), 1);
    EXPECT_EQ(Polish::levelFrom("full"), Level::full);
    EXPECT_EQ(Polish::levelFrom("heavy"), Level::standard);
}

TEST(Polish, ThisComputerPolishesByRulesAlone)
{
    EXPECT_EQ(platform::LanguageModel::shared().availability(), platform::LanguageModel::Availability::notEligible);
    EXPECT_EQ(Polish::lockedReason(), Polish::Lock::notThisMac);
    EXPECT_EQ(Polish::run(QStringLiteral("Book the table for four, no wait, five people."), Level::full).line,
              QStringLiteral("Book the table for four, no wait, five people."));
}
