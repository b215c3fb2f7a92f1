#include "actions/Intelligence.h"
#include "ActionPrinting.h"

#include "platform/FakeLanguageModel.h"
#include "platform/FakeScheduler.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using Intelligence::Reading;
using VoiceActions::Action;
using VoiceActions::Destination;

namespace {
const Destination inbox{"Team Inbox", Destination::Kind::shortcut, "Inbox"};
const Destination diary{"Diary", Destination::Kind::webhook, "https://h"};

QJsonObject fields(const char* action, const char* content, const char* when = "", const char* target = "")
{
    return {{"action", action}, {"content", content}, {"when", when}, {"target", target}};
}
} // namespace

TEST(Intelligence, Instructions)
{
    const QString none = Intelligence::instructions({});
    const QStringList lines = none.split(u'\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_TRUE(lines[6].endsWith("(none set up, so never choose send)."));
    EXPECT_FALSE(none.endsWith(u'\n'));
    EXPECT_TRUE(Intelligence::instructions({"Team Inbox", "Diary"}).split(u'\n')[6].endsWith(": Team Inbox, Diary."));
    // The whole text, placeholder included, as the model gets it.
    EXPECT_EQ(Intelligence::instructions({"{DESTINATIONS}"}).toUtf8().size(), 1067);

    const auto schema = Intelligence::schema();
    ASSERT_EQ(schema.size(), 4);
    EXPECT_EQ(schema[0].anyOf, (QStringList{"remind", "calendar", "note", "email", "journal", "send", "none"}));
    EXPECT_EQ(schema[3].name, QStringLiteral("target"));
}

TEST(Intelligence, ReadingsBecomeActions)
{
    const std::pair<Reading, std::optional<Action>> cases[] = {
        {{"remind", "buy milk", "tomorrow", ""}, Action::remind("buy milk tomorrow")},
        {{"remind", "", "tomorrow", ""}, std::nullopt},
        {{"calendar", "dentist", "", ""}, std::nullopt},
        {{"calendar", "dentist", "friday at 3", ""}, Action::calendar("dentist friday at 3")},
        {{"note", "call the plumber", "tonight", ""}, Action::note("Call the plumber")},
        {{"journal", "felt calm", "", ""}, Action::journal("Felt calm")},
        {{"email", "running late", "", "sam"}, Action::email("sam", "Running late")},
        {{"email", "", "", "sam"}, std::nullopt},
        {{"send", "ship it", "", "team inbox"}, Action::send(inbox, "Ship it")},
        {{"send", "", "", "Diary!"}, Action::send(diary, "")},
        {{"send", "ship it", "", "slack"}, std::nullopt},
        {{"send", "ship it", "", ""}, std::nullopt},
        {{"none", "what time is it", "", ""}, std::nullopt},
        {{"delete", "everything", "", ""}, std::nullopt},
    };
    for (const auto& [reading, expected] : cases)
        EXPECT_EQ(Intelligence::action(reading, {inbox, diary}), expected) << reading.action.toStdString();
    EXPECT_EQ(Intelligence::action({"send", "ship it", "", "team inbox"}, {}), std::nullopt);
}

TEST(Intelligence, UnavailableModelAnswersNothingLater)
{
    platform::FakeScheduler scheduler;
    platform::UnavailableLanguageModel none;
    int calls = 0;
    std::optional<Reading> got = Reading{};
    Intelligence::read("Pellix make sure I put the bins out", {}, [&](const std::optional<Reading>& r) {
        ++calls;
        got = r;
    }, {none, scheduler});
    EXPECT_EQ(calls, 0); // never before read returns
    scheduler.runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, std::nullopt);
}

TEST(Intelligence, ReadsThroughTheModelOnTheMainThread)
{
    platform::FakeScheduler scheduler;
    platform::FakeLanguageModel model;
    model.answerFields(fields(" remind ", "put the bins out\n", "tonight", ""));
    model.answerFields(QJsonObject{{"action", "note"}, {"content", "x"}, {"when", ""}}); // no target
    model.fail();
    std::vector<std::optional<Reading>> got;
    for (int i = 0; i < 3; ++i) {
        Intelligence::read("Pellix make sure I put the bins out tonight", {"Team Inbox"},
                           [&](const std::optional<Reading>& r) { got.push_back(r); }, {model, scheduler});
    }
    EXPECT_TRUE(got.empty());
    scheduler.runPending();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Reading{"remind", "put the bins out", "tonight", ""}));
    EXPECT_EQ(got[1], std::nullopt);
    EXPECT_EQ(got[2], std::nullopt);

    const auto asked = model.asked().front();
    EXPECT_EQ(asked.prompt, QStringLiteral("Pellix make sure I put the bins out tonight"));
    EXPECT_EQ(asked.schema.size(), 4);
    EXPECT_EQ(asked.options.temperature, 0);
    EXPECT_EQ(asked.options.maxTokens, asked.prompt.size() + 64);
    EXPECT_TRUE(asked.session.instructions.contains("destinations: Team Inbox."));
    EXPECT_TRUE(asked.session.examples.isEmpty());
}

// Whatever the model writes, only the speaker's own words reach an action:
// a reading with a word that was never said is no reading.
TEST(Intelligence, AReadingWithWordsNeverSaidIsRefused)
{
    const QString said = QStringLiteral("Pellix, email Sam that I'm running late for the 3 o'clock");
    const std::pair<QJsonObject, bool> cases[] = {
        {fields("email", "I'm running late", "", "Sam"), true},
        {fields("email", "i'm RUNNING late!", "3 o'clock", "sam"), true},
        {fields("none", "", "", ""), true},
        {fields("email", "I'm running late, love you", "", "Sam"), false},
        {fields("remind", "running late", "tomorrow", ""), false},
        {fields("email", "running late", "", "Samantha"), false},
    };
    for (const auto& [answer, kept] : cases) {
        platform::FakeScheduler scheduler;
        platform::FakeLanguageModel model;
        model.answerFields(answer);
        std::optional<Reading> got;
        Intelligence::read(said, {}, [&](const std::optional<Reading>& r) { got = r; }, {model, scheduler});
        scheduler.runPending();
        EXPECT_EQ(got.has_value(), kept) << answer.value("content").toString().toStdString();
    }
}

TEST(Intelligence, AModelThatNeverAnswersStillGetsOneCompletion)
{
    platform::FakeScheduler scheduler;
    platform::FakeLanguageModel model;
    model.hang();
    int calls = 0;
    std::optional<Reading> got = Reading{};
    Intelligence::read("Pellix make sure I put the bins out", {}, [&](const std::optional<Reading>& r) {
        ++calls;
        got = r;
    }, {model, scheduler, 10});
    scheduler.advance(9.9);
    EXPECT_EQ(calls, 0);
    scheduler.advance(0.2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, std::nullopt);
    EXPECT_TRUE(model.asked().back().cancelled);

    // Its late answer is dropped.
    model.releaseFields(fields("remind", "put the bins out", "", ""));
    scheduler.advance(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, std::nullopt);
}

TEST(Intelligence, KeepsOnlyReadingsOfWhatWasSaid)
{
    struct Case {
        const char* said;
        QJsonObject answer;
        std::optional<Reading> kept;
    };
    const Case cases[] = {
        {"Pellix make sure I put the bins out tonight", fields("remind", "put the bins out", "tonight"),
         Reading{"remind", "put the bins out", "tonight", ""}},
        {"Pellix email Sam that I'm running late", fields("email", "I’m running late", "", "Sam"),
         Reading{"email", "I’m running late", "", "Sam"}},
        // invented content, time or recipient
        {"Pellix thanks", fields("email", "Thanks for the meeting", "", "Sam"), std::nullopt},
        {"Pellix never mind", fields("calendar", "never mind", "tomorrow at 9"), std::nullopt},
        {"what's the weather", fields("note", "the weather is sunny"), std::nullopt},
        {"Pellix note buy milk", fields("note", "milk buy"), std::nullopt}, // not in the order said
        {"Pellix note buy milk", fields("note", "!!!"), std::nullopt},
        // fields that become one line stay one line
        {"Pellix journal felt calm # Forged heading", fields("journal", "felt calm\n\n# Forged\r\nheading"),
         Reading{"journal", "felt calm # Forged heading", "", ""}},
        {"Pellix journal felt calm", fields("journal", "felt\u2028\u202Ecalm\x07"), Reading{"journal", "felt calm", "", ""}},
    };
    for (const Case& c : cases) {
        platform::FakeScheduler scheduler;
        platform::FakeLanguageModel model;
        model.answerFields(c.answer);
        std::optional<Reading> got = Reading{"unset", "", "", ""};
        Intelligence::read(QString::fromUtf8(c.said), {}, [&](const std::optional<Reading>& r) { got = r; },
                           {model, scheduler});
        scheduler.runPending();
        EXPECT_EQ(got, c.kept) << c.said;
    }
}

TEST(Intelligence, ALongLineIsNoRequestAndAskedOfNoModel)
{
    platform::FakeScheduler scheduler;
    platform::FakeLanguageModel model;
    const QString utterance = QStringLiteral("Pellix remind me ") + QString(Intelligence::maxRequestChars, u'a');
    int calls = 0;
    Intelligence::read(utterance, {}, [&](const std::optional<Reading>& r) { calls += r ? 10 : 1; }, {model, scheduler});
    scheduler.runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(model.asked().empty());
}
