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

const Reading unset{"unset", "", "", ""};

// What read() hands on for one scripted answer of the model.
std::optional<Reading> readOnce(const QString& said, const QJsonObject& answer)
{
    platform::FakeScheduler scheduler;
    platform::FakeLanguageModel model;
    model.answerFields(answer);
    std::optional<Reading> got = unset;
    Intelligence::read(said, {"Team Inbox"}, [&](const std::optional<Reading>& r) { got = r; }, {model, scheduler});
    scheduler.runPending();
    return got;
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
        {fields("email", "I'm running late for the 3 o'clock", "", "Sam"), true},
        {fields("email", "i'm running late for the 3 o'clock!", "3 o'clock", "sam"), true},
        // as said: only the first letter's case may differ
        {fields("email", "i'm RUNNING late for the 3 O'CLOCK!", "3 o'clock", "sam"), false},
        {fields("none", "", "", ""), true},
        {fields("email", "I'm running late, love you", "", "Sam"), false},
        {fields("remind", "running late", "tomorrow", ""), false},
        {fields("email", "running late", "", "Samantha"), false},
    };
    for (const auto& [answer, kept] : cases)
        EXPECT_EQ(readOnce(said, answer).has_value(), kept) << answer.value("content").toString().toStdString();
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
    for (const Case& c : cases)
        EXPECT_EQ(readOnce(QString::fromUtf8(c.said), c.answer), c.kept) << c.said;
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

// A reading made of words that were said can still say something else: it
// may leave out a "not", or take one of two times or people. Such a reading
// is no reading, and the line is handled as not understood.
TEST(Intelligence, AReadingThatChangesTheMeaningIsRefused)
{
    struct Case {
        const char* said;
        QJsonObject answer;
        std::optional<Action> action;
    };
    const Case cases[] = {
        // a negation the request did not use stays
        {"Pellix, remind me not to call Anna tomorrow.", fields("remind", "call Anna", "tomorrow"), std::nullopt},
        {"Pellix, remind me not to call Anna tomorrow.", fields("remind", "not to call Anna", "tomorrow"),
         Action::remind("not to call Anna tomorrow")},
        {"Pellix, note that the server is not down.", fields("note", "the server is down"), std::nullopt},
        {"Pellix, note that the server is not down.", fields("note", "the server is not down"),
         Action::note("The server is not down")},
        {"Pellix, remind me to never email Bob again.", fields("remind", "email Bob"), std::nullopt},
        {"Pellix, remind me to never email Bob again.", fields("remind", "never email Bob again"),
         Action::remind("never email Bob again")},
        {"Pellix, note that I hardly slept last night.", fields("note", "I slept last night"), std::nullopt},
        {"Pellix, journal today I didn't feel calm.", fields("journal", "I feel calm"), std::nullopt},
        {"Pellix, journal today I didn't feel calm.", fields("journal", "I didn't feel calm", "today"),
         Action::journal("I didn't feel calm")},
        {"Pellix, remind me to water the plants, not the lawn.", fields("remind", "water the plants"), std::nullopt},
        {"Pellix, note the build never passes on Monday.", fields("note", "the build passes on Monday"), std::nullopt},
        {"Pellix, email Sam that the launch is Monday, not Tuesday.",
         fields("email", "the launch is Monday", "", "Sam"), std::nullopt},
        {"Pellix, email Sam that the launch is Monday, not Tuesday.",
         fields("email", "the launch is Monday, not Tuesday", "", "Sam"),
         Action::email("Sam", "The launch is Monday, not Tuesday")},
        // ... but the request's own "don't forget" goes
        {"Pellix, make sure I don't forget the bins tonight.", fields("remind", "the bins", "tonight"),
         Action::remind("the bins tonight")},
        {"Pellix, don't let me forget to call Anna.", fields("remind", "call Anna"), Action::remind("call Anna")},
        {"Pellix, do not forget to pay rent on Friday.", fields("remind", "pay rent", "on Friday"),
         Action::remind("pay rent on Friday")},
        // of two times or dates none is left out, but one taken back goes
        {"Pellix, remind me to call Anna not tonight but tomorrow.", fields("remind", "call Anna", "tonight"),
         std::nullopt},
        {"Pellix, remind me to call Anna not tonight but tomorrow.", fields("remind", "call Anna", "tomorrow"),
         Action::remind("call Anna tomorrow")},
        {"Pellix, remind me to call Anna not tonight but tomorrow.",
         fields("remind", "call Anna", "not tonight but tomorrow"), std::nullopt}, // it would be filed tonight
        {"Pellix, the meeting moved from Monday to Friday, put it in my calendar.",
         fields("calendar", "the meeting", "Monday"), std::nullopt},
        {"Pellix, the meeting moved from Monday to Friday, put it in my calendar.",
         fields("calendar", "the meeting moved", "Friday"), std::nullopt},
        {"Pellix, remind me to call Anna tomorrow at 9.", fields("remind", "call Anna", "tomorrow"), std::nullopt},
        {"Pellix, remind me to call Anna tomorrow at 9.", fields("remind", "call Anna", "tomorrow at 9"),
         Action::remind("call Anna tomorrow at 9")},
        {"Pellix, calendar dentist on Friday at 3.", fields("calendar", "dentist", "Friday"), std::nullopt},
        // "on" right after what it is about may be part of it: it stays
        {"Pellix, calendar dentist on Friday at 3.", fields("calendar", "dentist", "Friday at 3"), std::nullopt},
        {"Pellix, calendar dentist on Friday at 3.", fields("calendar", "dentist", "on Friday at 3"),
         Action::calendar("dentist on Friday at 3")},
        {"Pellix, note the report is due Friday, not Thursday.", fields("note", "the report is due", "Friday"),
         std::nullopt},
        {"Pellix, remind me to call Anna at 5 pm.", fields("remind", "call Anna", "at 5 pm"),
         Action::remind("call Anna at 5 pm")},
        // of two people none is left out, and no field is pieced together
        {"Pellix, write to Anna that Bob is sick.", fields("email", "Anna is sick", "", "Bob"), std::nullopt},
        {"Pellix, write to Anna that Bob is sick.", fields("email", "is sick", "", "Anna"), std::nullopt},
        {"Pellix, write to Anna that Bob is sick.", fields("email", "Bob is sick", "", ""), std::nullopt},
        {"Pellix, write to Anna that Bob is sick.", fields("email", "Bob is sick", "", "Anna"),
         Action::email("Anna", "Bob is sick")},
        {"Pellix, remind me to call Anna and Bob tomorrow.", fields("remind", "call Anna", "tomorrow"), std::nullopt},
        {"Pellix, remind me to call Anna and Bob tomorrow.", fields("remind", "call Anna and Bob", "tomorrow"),
         Action::remind("call Anna and Bob tomorrow")},
        // what a reading may rightly leave out: request words, the time out
        // of the content, a filler sound, a word said twice
        {"Pellix, remind me to call Anna tomorrow about the contract.",
         fields("remind", "call Anna about the contract", "tomorrow"),
         Action::remind("call Anna about the contract tomorrow")},
        {"Pellix, remind me to call the, the plumber tomorrow.", fields("remind", "call the plumber", "tomorrow"),
         Action::remind("call the plumber tomorrow")},
        {"Pellix, remind me to buy, um, milk.", fields("remind", "buy milk"), Action::remind("buy milk")},
        {"Pellix, send to Team Inbox that we ship on Friday.", fields("send", "we ship on Friday", "", "Team Inbox"),
         Action::send(inbox, "We ship on Friday")},
        {"Pellix, email Sam that I'm running late for the 3 o'clock.",
         fields("email", "I'm running late for the 3 o'clock", "", "Sam"),
         Action::email("Sam", "I'm running late for the 3 o'clock")},
    };
    int refused = 0;
    for (const Case& c : cases) {
        const std::optional<Reading> got = readOnce(QString::fromUtf8(c.said), c.answer);
        ASSERT_NE(got, unset) << c.said;
        const auto action = got ? Intelligence::action(*got, {inbox, diary}) : std::nullopt;
        EXPECT_EQ(action, c.action) << c.said << " / " << c.answer.value("content").toString().toStdString() << " / "
                                    << c.answer.value("when").toString().toStdString();
        refused += !c.action;
    }
    EXPECT_GT(refused, 15);
}
