#include "actions/VoiceActionParser.h"
#include "ActionPrinting.h"

#include <gtest/gtest.h>

using namespace VoiceActions;

namespace {

class VoiceActionParser : public ::testing::Test {
protected:
    QStringList apps{"Safari", "Visual Studio Code", "Mail", "Final Cut Pro", "Notes"};
    Settings::Actions settings;
    const Destination inbox{"Team Inbox", Destination::Kind::shortcut, "Inbox"};
    const Destination slack{"Slack", Destination::Kind::webhook, "https://h"};

    void SetUp() override
    {
        installedApps = [this] { return apps; };
        settings.on = {"remind", "note", "journal"};
    }
    void TearDown() override { installedApps = [] { return QStringList(); }; }

    std::optional<Action> app(const char* utterance) { return parse(QString::fromUtf8(utterance), {}, settings); }
    std::optional<Action> any(const char* utterance)
    {
        return parseAnyKey(QString::fromUtf8(utterance), {}, {inbox, slack});
    }
};

} // namespace

TEST_F(VoiceActionParser, ReadsRequestsWithTheUsualKeys)
{
    const std::pair<const char*, std::optional<Action>> cases[] = {
        {"Pellix remind me to call Sam at five", Action::remind("Call Sam at five")},
        {"Pellix, open my reminders", Action::open("remind")},
        {"Pellix show me the notes app", Action::open("note")},
        {"Pellix add to my last note buy eggs", Action::addToNote("Buy eggs")},
        {"Pellix add to my last note", Action::open("note")},
        {"Pellix new note please", Action::newNote()},
        {"Pellix journal", Action::open("journal")},
        {"Pellix reminders", Action::open("remind")},
        {"Pellix close window", Action::app(AppVerb::closeWindow, "")},
        {"Pellix close the window", Action::app(AppVerb::closeWindow, "")},
        {"Pellix close Safari", Action::app(AppVerb::quit, "Safari")},
        {"Pellix minimise", Action::app(AppVerb::minimize, "")},
        {"Pellix minimize the Mail window", Action::app(AppVerb::minimize, "Mail")},
        {"Pellix quit this app", Action::app(AppVerb::quit, "")},
        {"Pellix open code", Action::app(AppVerb::open, "Visual Studio Code")},
        {"Pellix switch to visual studio code", Action::app(AppVerb::open, "Visual Studio Code")},
        {"Pellix hide the Mail app", Action::app(AppVerb::hide, "Mail")},
        {"Pellix open finalcut pro", Action::app(AppVerb::open, "Final Cut Pro")},
        {"Pellix open Photoshop", std::nullopt},
        {"Pellix would be nicer in dark mode", std::nullopt},
        {"Pellix and Slack both crashed", std::nullopt},
        {"Pellix, can you remind me to stretch", Action::remind("Stretch")},
        {"Pellix is great", std::nullopt},
        {"Pellix remind me", std::nullopt},
        {"Pellix start meeting notes", std::nullopt},
        {"Pellix journal entry felt calm today please", Action::journal("Felt calm today")},
        {"Pellix take a note that the door code changed", Action::note("The door code changed")},
        {"Pellix to-do - buy milk, please.", Action::remind("Buy milk")},
        {"remind me to call Sam", std::nullopt}, // no wake word
        {"Pellix schedule lunch with Sam tomorrow", std::nullopt}, // calendar is held back
    };
    for (const auto& [utterance, expected] : cases)
        EXPECT_EQ(app(utterance), expected) << utterance;
}

TEST_F(VoiceActionParser, HeldBackKindsParseButAreRefused)
{
    struct Case {
        const char* utterance;
        std::optional<Action> expected;
    };
    const Case cases[] = {
        {"Pellix start meeting notes", Action::meetingStart()},
        {"Pellix start meeting notes now", Action::meetingStart()},
        {"Pellix meeting is over", Action::meetingEnd()},
        {"Pellix send to my team inbox that the build is green", Action::send(inbox, "The build is green")},
        {"Pellix Slack, ship it", Action::send(slack, "Ship it")},
        {"Pellix open slack", Action::send(slack, "")},
        {"Pellix schedule lunch with Sam tomorrow", Action::calendar("Lunch with Sam tomorrow")},
        {"Pellix email Sam Jones saying the deck is ready", Action::email("Sam Jones", "The deck is ready")},
        {"Pellix draft an email saying running late", Action::email("", "Running late")},
    };
    for (const Case& c : cases) {
        const auto parsed = any(c.utterance);
        EXPECT_EQ(parsed, c.expected) << c.utterance;
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(held().contains(parsed->enableKey())) << c.utterance;
        // Everything switched on in the settings still refuses them.
        Settings::Actions all;
        all.on = {"remind", "calendar", "note", "journal", "email", "send", "meeting"};
        all.destinations = {inbox, slack};
        EXPECT_NE(parse(QString::fromUtf8(c.utterance), {}, all), c.expected) << c.utterance;
    }
    const Destination moms{"Mom's Chat", Destination::Kind::webhook, "https://m"};
    EXPECT_EQ(parseAnyKey("Pellix send to mom's chat see you soon", {}, {moms}), Action::send(moms, "See you soon"));
}

// The word that joins a recipient or a request to what it is about goes
// once, and only where it joins; wording that is dropped goes whole.
TEST_F(VoiceActionParser, AJoiningWordGoesOnceAndDroppedWordingGoesWhole)
{
    const std::pair<const char*, std::optional<Action>> cases[] = {
        {"Pellix, email Anna that that works.", Action::email("Anna", "That works.")},
        {"Pellix, email Ben that to be fair he tried.", Action::email("Ben", "To be fair he tried.")},
        {"Pellix, email Ben saying that the deck is ready.", Action::email("Ben", "The deck is ready.")},
        {"Pellix, could you jot down for me that the tap leaks?", Action::note("The tap leaks?")},
        {"Pellix, jot down for us the wifi code.", Action::note("The wifi code.")},
        {"Pellix, remind me that that works.", Action::remind("That works.")},
        {"Pellix, note that to be honest it rained.", Action::note("To be honest it rained.")},
        {"Pellix, add to my note that that works.", Action::addToNote("That works.")},
        // one joining word still goes
        {"Pellix, email Anna that the deck is ready.", Action::email("Anna", "The deck is ready.")},
        {"Pellix, note to self — about: the keys", Action::note("The keys")},
    };
    for (const auto& [utterance, expected] : cases)
        EXPECT_EQ(any(utterance), expected) << utterance;
    EXPECT_EQ(payload(QStringLiteral("remind me that that works"), 3), QStringLiteral("That works"));
    EXPECT_EQ(payload(QStringLiteral("remind me that it works"), 3), QStringLiteral("It works"));
}

TEST_F(VoiceActionParser, SwitchedOffKeysFallThrough)
{
    settings.on = {"note"};
    EXPECT_EQ(app("Pellix remind me to call Sam at five"), std::nullopt);
    EXPECT_EQ(app("Pellix reminders"), std::nullopt);
    settings.appsOff = true;
    EXPECT_EQ(app("Pellix close Safari"), std::nullopt);
    // A request that is not an app one still reads with apps off.
    EXPECT_EQ(app("Pellix note buy milk"), Action::note("Buy milk"));
}

TEST_F(VoiceActionParser, AppNamesNeedOneClearMatch)
{
    apps << "Claude Code";
    EXPECT_EQ(app("Pellix open code"), std::nullopt); // two names end with "code"
    installedApps = [] { return QStringList(); };
    EXPECT_EQ(app("Pellix open Safari"), std::nullopt);
}

TEST_F(VoiceActionParser, CustomWakeWord)
{
    EXPECT_EQ(parse("Computer, remind me to stretch", {"computer"}, settings), Action::remind("Stretch"));
    EXPECT_EQ(parse("Pellix remind me to stretch", {"computer"}, settings), std::nullopt);
}

TEST(VoiceActionPayload, CutsSpokenWordsAndTidies)
{
    const std::tuple<const char*, int, const char*> cases[] = {
        {"remind me to buy milk, please.", 3, "Buy milk"},
        {"remind - me: to buy milk", 2, "Buy milk"},
        {"note that", 1, "That"},
        {"note: saying hello thanks", 1, "Hello"},
        {"remind me", 2, ""},
        {"new note — “idea” please thanks", 2, "“idea” please"},
    };
    for (const auto& [rest, n, expected] : cases)
        EXPECT_EQ(payload(QString::fromUtf8(rest), n), QString::fromUtf8(expected)) << rest;
}
