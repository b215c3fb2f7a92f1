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
        {"Basically, basically fine", "Basically, basically fine", "Basically, basically fine", "Basically fine"},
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
        // marks and capitals change only where words were taken out
        {"Actually, I'd like the green one!", "Actually, I'd like the green one.", Level::standard, false},
        {"The shop closes", "the shop closes", Level::standard, true}, // only a capital at the start
        {"The shop closes", "the the shop closes", Level::standard, true},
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
        {"the shop is shut.", "the shop, the shop is shut", Level::standard, true}, // a full stop at the end
        {"the shop is shut!", "the shop, the shop is shut", Level::standard, false},
        {"the shop is shut", "the shop, the shop is shut", Level::standard, true},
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

// Scripted model answers through the whole polish: an answer that changes
// what the line says is refused and the rules' result typed; a plain
// cleanup is typed as answered.
TEST(Polish, ModelAnswersThatChangeTheMeaningAreRefused)
{
    struct Case {
        const char* said;
        Level level;
        const char* answer;
        bool typed;
    };
    const Level S = Level::standard, F = Level::full;
    const Case cases[] = {
        // a negation in any form stays
        {"I would hardly, sorry, call it a success.", S, "I would call it a success.", false},
        {"It barely, sorry, works on Linux.", S, "It works on Linux.", false},
        {"I dont, I mean, like it.", S, "I like it.", false},
        {"We never, sorry, ship on Fridays.", S, "We ship on Fridays.", false},
        {"Das ist nicht, sorry, gut.", S, "Das ist gut.", false},
        {"Ce n'est pas, sorry, fini.", S, "Ce n'est fini.", false},
        {"I can't, sorry, come today.", S, "I come today.", false},
        {"The file was not, not found.", S, "The file was found.", false},
        {"We need it by Friday, not, not Monday.", S, "We need it by Friday, Monday.", false},
        {"It is not, actually, broken.", S, "It is broken.", false},
        {"Don't, sorry, do call Anna.", S, "Do call Anna.", false},
        // (a negation said twice may be a double negation: kept)
        {"The file was not, not found.", S, "The file was not found.", false},
        {"We won't, won't go.", S, "We won't go.", false},
        // a stumble said three times goes whole; emphasis stays
        {"So I, I, I think we, we should go.", S, "So I think we should go.", true},
        {"No, no, no, that's wrong.", S, "No, that's wrong.", false},
        {"It was very, very, very big.", S, "It was very big.", false},
        // a number, time, date, address or version is one word
        {"Update to version 1.1 now, now.", S, "Update to version 1 now.", false},
        {"Ping 192.168.1.1, sorry, 192.168.1.2 now.", S, "Ping 192.168.1 now.", false},
        {"Call 555-555-0100 today, today.", S, "Call 555-0100 today.", false},
        {"Meet at 10:10 in the, the hall.", S, "Meet at 10 in the hall.", false},
        {"Take 2.5 mg, sorry, 2.5 ml daily.", S, "Take 2 5 ml daily.", false},
        {"Take 2.5 mg, sorry, 2.5 ml daily.", S, "Take 2.5 ml daily.", true},
        {"Call 555 555 1234 now, now.", S, "Call 555 1234 now.", false},
        {"Dial 1 1 2 now, now.", S, "Dial 1 2 now.", false},
        {"The PIN is is 1 1 2 2.", S, "The PIN is 1 2.", false},
        {"Meet me at 10:10, sorry, 10:20.", S, "Meet me at 10:20.", true},
        {"Ship version 1.1, sorry, version 1.2 today.", S, "Ship version 1.2 today.", true},
        {"Ship version 1.1, sorry, version 1.2 today.", S, "Ship version 1.1.2 today.", false},
        {"Ship version 1.1, sorry, version 1.2 today.", S, "Ship version 1 today.", false},
        {"Ship version 1.1, sorry, version 1.2 today.", S, "Version 1.2 today.", false},
        {"Send it to 10.0.0.1, no wait, 10.0.0.2 today.", S, "Send it to 10.0.0.2 today.", true},
        {"Send it to 10.0.0.1, no wait, 10.0.0.2 today.", S, "Send it to 10.0.0 today.", false},
        {"Pay 1,000, sorry, 2,000 dollars.", S, "Pay 2,000 dollars.", true},
        {"Pay 1,000, sorry, 2,000 dollars.", S, "Pay 1 dollars.", false},
        {"The deadline is 2026-12-16, sorry, 2026-12-17.", S, "The deadline is 2026-12-17.", true},
        {"The deadline is 2026-12-16, sorry, 2026-12-17.", S, "The deadline is 2026-12.", false},
        {"Set it to 2.5, sorry, to 3.5 percent.", S, "Set it to 3.5 percent.", true},
        {"Set it to 2.5, sorry, to 3.5 percent.", S, "Set it to 2 percent.", false},
        // "no" is a word of the line, not a correction, unless a value in
        // kind replaces the one before it
        {"Patient has, no, fever today.", S, "Patient fever today.", false},
        {"Patient has, no, fever today.", S, "Patient has fever today.", false},
        {"Turn left, no, right at the bank.", S, "Turn right at the bank.", true},
        {"Turn left, no wait, right at the bank.", S, "Turn right at the bank.", true},
        // no new sentences, no question made of a statement or the reverse
        {"i met eliot in london, sorry, in paris.", S, "I met. Eliot. In. Paris.", false},
        {"i met eliot in london, sorry, in paris.", S, "I met eliot in paris.", false}, // a capital not at a seam
        {"I met Eliot in London, sorry, in Paris.", S, "I met Eliot in Paris.", true},
        {"So you sent it, sorry, you sent the file.", S, "So you sent the file?", false},
        {"So you sent it, sorry, you sent the file.", S, "So you sent the file.", true},
        {"Who who won the World Cup in 2018?", S, "Who won the World Cup in 2018.", false},
        {"Who who won the World Cup in 2018?", S, "Who won the World Cup in 2018?", true},
        {"We built, we built the new page last week.", S, "We built. The new page last week.", false},
        {"We built, we built the new page last week.", S, "We built the new page last week.", true},
        {"Is it done, is it done?", S, "Is it done?", false}, // an echo, not a stumble
        // habits only where they are habits
        {"I mean it, it.", F, "It.", false},
        {"It looks like rain, rain.", F, "It looks rain.", false},
        {"What kind of car is it, is it?", F, "What car is it?", false},
        {"It's the sort of thing we do, we do.", F, "It's the thing we do.", false},
        {"It looks like rain, you know.", F, "It looks rain.", false},
        {"It looks like rain, you know.", F, "It looks like rain.", true},
        {"It's kind of a long story, you know.", F, "It's a long story.", true},
        {"It's kind of a long story, you know.", S, "It's a long story.", false},
        {"You know, I think she was, like, really calm.", F, "I think she was really calm.", true},
        {"We need, basically, more time.", F, "We need more time.", true},
        {"I like how it looks, I mean, it's great.", F, "I like how it looks, it's great.", true},
        {"I like how it looks, I mean, it's great.", F, "I how it looks, it's great.", false},
        // a plain-sense "actually" or "sorry" takes back no clause
        {"Please tell Bob the deal is off, actually, tell him tomorrow.", S, "Please tell him tomorrow.", false},
        {"The deal is off, actually, tell him tomorrow.", S, "The deal is tell him tomorrow.", false},
        {"It's red, I mean, blue.", S, "It's blue.", true}, // replaced in kind
        {"I'm sorry, sorry, I'm late.", S, "I'm late.", false},
        {"So I would rather, sorry, I would rather stay.", S, "So I would rather stay.", false}, // the same words
        {"Please tell Anna, sorry, tell Bob the news.", S, "Please tell Bob the news.", true},
        // the cleanups the examples teach
        {"Book the table for four, no wait, five people.", S, "Book the table for five people.", true},
        {"Book the table for four, no wait, five people.", S, "Book the table for six people.", false},
        {"I sent it to Rowan, sorry, to Eliot yesterday.", S, "I sent it to Eliot yesterday.", true},
        {"I sent it to Rowan, sorry, Eliot yesterday.", S, "I sent it to Eliot yesterday.", true},
        {"What time does the, the shop close?", S, "What time does the shop close?", true},
        {"Write me a, a short story about a dragon.", S, "Write me a short story about a dragon.", true},
    };
    int typed = 0;
    for (const Case& c : cases) {
        const QString said = QString::fromUtf8(c.said);
        const QString answer = QString::fromUtf8(c.answer);
        const QString rules = rulesOnly(c.said, c.level);
        platform::FakeLanguageModel model;
        platform::FakeScheduler scheduler;
        model.answer(answer);
        std::optional<QString> got;
        Polish::polish(said, c.level, [&](const Polish::Outcome& r) { got = r.line; }, {model, scheduler});
        ASSERT_TRUE(got) << c.said;
        // (a repeat the rules took out already leaves nothing to ask)
        if (c.typed && answer != rules)
            EXPECT_EQ(model.asked().size(), 1u) << c.said << ": the line should wait for the model";
        EXPECT_EQ(*got, c.typed ? answer : rules) << c.said << " -> " << c.answer;
        EXPECT_EQ(Polish::accept(answer, rules, c.level), c.typed) << c.said << " -> " << c.answer;
        typed += c.typed;
    }
    EXPECT_GT(typed, 20);
}

// A line whose model answer could never be kept does not wait for one: the
// rules' result is typed at once.
TEST(Polish, LinesWithNumbersOrPlainWordsNeverWait)
{
    const char* lines[] = {
        "Update to version 1.1 today.", "Ping 192.168.1.1 and 10.0.0.1 now.", "Meet at 10:10, not 10:30.",
        "Call 555-555-0100 or 555 555 1234.", "Take 2.5 mg at 8.30 am.", "The PIN is 1 1 2 2.",
        "Patient has, no, fever today.", "Actually, I'd like the green one.", "I mean what I say.",
        // every word matters: names and true doubles, number words, hyphens,
        // quotations, correction and habit words used as words
        "He served time in Sing Sing.", "We had had enough by noon.", "Dial nine nine nine now.",
        "Gate four four, then two two.", "It was so-so, nothing special.", "That was a no-no for the team.",
        "She said \"the the\" twice.", "He wrote \"um, like, you know\" on the card.", "Come in in five minutes.",
        "What it is is a problem.", "I met the boss, the boss was angry.", "We drove to walla walla last May.",
        "Chop chop, the bus is here.", "Buy eggs and flour, make that cake tonight.",
        "Tell them to wait, the doctor is late.", "The balance is -250 euros.", "Run rm -rf on the build folder.",
        "If you know, you know.", "It's kind of you to come.", "There were, like, 40 people.", "It's fine, you know?",
        "Well my my, look at that.", "They danced the can can all night.", "I'm sorry, sorry, I'm late.",
    };
    for (const Level level : {Level::standard, Level::full}) {
        for (const char* line : lines) {
            platform::FakeLanguageModel model;
            platform::FakeScheduler scheduler;
            model.hang();
            std::optional<QString> got;
            Polish::polish(QString::fromUtf8(line), level, [&](const Polish::Outcome& r) { got = r.line; },
                           {model, scheduler});
            EXPECT_TRUE(got) << line;
            EXPECT_TRUE(model.asked().empty()) << line;
            EXPECT_EQ(scheduler.pendingTimers(), 0) << line;
        }
    }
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
        {"We had had enough", Level::standard, false}, // nothing the model may take out
        {"I sent it to Rowan, sorry, Eliot", Level::standard, true},
        // a correction word the model could never take out: not set off,
        // first, last, or "no" alone
        {"I sent it to Rowan sorry Eliot", Level::standard, false},
        {"Actually, I'd like the green one.", Level::standard, false},
        {"I like it, I mean", Level::standard, false},
        {"Wait for me", Level::standard, false},
        {"No problem at all", Level::standard, false},
        {"It's kind of long", Level::standard, false},
        {"It's kind of long", Level::full, true},
        {"Four, no wait, five", Level::standard, true},
        {"Four, no, five", Level::standard, true},
        {"Patient has, no, fever today.", Level::standard, false},
        {"I can't wait, it's great", Level::standard, false},
        {"Tell him, wait, tell her", Level::standard, true},
        // numbers, times, addresses and versions are one word, and a number
        // said twice is no speech mess
        {"Update to version 1.1 now.", Level::standard, false},
        {"Meet at 10:10 in the hall.", Level::standard, false},
        {"Ping 192.168.1.1 twice.", Level::standard, false},
        {"Call 555-555-0100 today.", Level::standard, false},
        {"Call 555 555 1234 now.", Level::standard, false},
        {"Take 2.5 mg daily.", Level::standard, false},
        {"The the 2.5 mg dose.", Level::standard, true},
        // habits only where they stand as habits
        {"I mean it.", Level::full, false},
        {"It looks like rain.", Level::full, false},
        {"What kind of car is it?", Level::full, false},
        {"It looks like rain, you know.", Level::full, true},
        {"She was, like, calm.", Level::full, true},
        {"The shop closes at noon", Level::full, false},
        // what the model may take out, and nothing else, sends a line
        {"Book a room for three, no wait, four nights.", Level::standard, true},
        {"Paint it red, sorry, blue please.", Level::standard, true},
        {"So, like, the build is green.", Level::standard, false},
        {"So, like, the build is green.", Level::full, true},
        {"Buy eggs and flour, make that cake tonight.", Level::standard, false},
        {"It's kind of you to come.", Level::full, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Polish::needsModel(QString::fromUtf8(c.line), c.level), c.needs) << c.line;
    EXPECT_EQ(Polish::rawTokens(QStringLiteral("Don’t stop—now!")), (QStringList{"Don't", "stop", "now"}));
    EXPECT_EQ(Polish::rawTokens(QStringLiteral("C, C++ or C#: 50%")), (QStringList{"C", "C++", "or", "C#", "50%"}));
    EXPECT_EQ(Polish::rawTokens(QStringLiteral("v1.2.3, 10:10, 192.168.1.1. 555-555-0100 or 1,000-2")),
              (QStringList{"v1.2.3", "10:10", "192.168.1.1", "555-555-0100", "or", "1,000-2"}));
    EXPECT_EQ(Polish::rawTokens(QStringLiteral("at 10, 20 or 1.")), (QStringList{"at", "10", "20", "or", "1"}));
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
    ASSERT_EQ(inTime.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(inTime.get(), QStringLiteral("Book the table for five people."));
    EXPECT_EQ(scheduler.pendingTimers(), 0) << "run needs no timer of the main thread";
}

TEST_F(PolishModel, ModelAskedOnlyWhenUsefulAndAvailable)
{
    polish(QStringLiteral("The shop closes at noon.")); // clean
    polish(QStringLiteral("Four, no wait, five"));     // asked; nothing scripted, so the model fails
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
