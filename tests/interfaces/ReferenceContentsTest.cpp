// What "What can I say?" lists for a given set of settings.
#include "session/ReferenceContents.h"

#include <gtest/gtest.h>

namespace {

QStringList titles(const CommandsPanel::Content& content)
{
    QStringList out;
    for (const auto& group : content.groups)
        out << group.title;
    return out;
}

const CommandsPanel::Group* group(const CommandsPanel::Content& content, const QString& title)
{
    for (const auto& g : content.groups)
        if (g.title == title)
            return &g;
    return nullptr;
}

Settings plain()
{
    Settings s = Settings::fallback();
    s.voice.disabled.clear();
    s.voice.custom.clear();
    s.actions.on.clear();
    s.actions.appsOff = true;
    return s;
}

} // namespace

TEST(ReferenceContents, EveryBuiltInCommandOnGivesTheFiveGroupsInTableOrder)
{
    const auto content = ReferenceContents::build(plain(), true);
    EXPECT_EQ(titles(content), (QStringList{"Fix mistakes", "Lines and paragraphs", "Capitals and styles",
                                            "Where your words go", "Pellix itself"}));
    const QList<int> sizes{7, 2, 3, 3, 2};
    for (int i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(content.groups[i].lines.size(), sizes[i]) << content.groups[i].title.toStdString();
    EXPECT_EQ(content.wake, QString("Pellix"));
    EXPECT_EQ(content.ruleLine,
              QString(", then any line below. Say it naturally: “Pellix, can you scratch that please” works too."));
    EXPECT_FALSE(content.literally);
}

TEST(ReferenceContents, SwitchedOffCommandsLeaveTheirGroupOut)
{
    Settings s = plain();
    s.voice.disabled = {"lock", "unlock", "pasteHere"};
    EXPECT_FALSE(group(ReferenceContents::build(s, true), "Where your words go"));
}

TEST(ReferenceContents, PersonalPhrasesAreListedWithTheirTypedText)
{
    Settings s = plain();
    s.voice.custom = {{"sign off", "text", "Best regards\nAda", false},
                      {" \t ", "text", "never shown", false},
                      {"ship it", "text", "Shipped.", true},
                      {"go home", "key", "Home", false}};
    const auto content = ReferenceContents::build(s, true);
    const auto* personal = group(content, "Personal");
    ASSERT_TRUE(personal);
    ASSERT_EQ(personal->lines.size(), 3);
    EXPECT_EQ(personal->lines[0], (CommandsPanel::Line{"Sign off", "types “Best regards…”"}));
    // A phrase switched off is listed all the same.
    EXPECT_EQ(personal->lines[1], (CommandsPanel::Line{"Ship it", "types “Shipped.”"}));
    EXPECT_EQ(personal->lines[2], (CommandsPanel::Line{"Go home", ""}));
}

TEST(ReferenceContents, ActionsFollowTheEnableTestAndTheOwnerControls)
{
    Settings s = plain();
    s.actions.on = {"remind", "send", "calendar"};
    s.actions.destinations = {{"notion", VoiceActions::Destination::Kind::shortcut, "Notion"}};
    const auto content = ReferenceContents::build(s, true);
    const auto* actions = group(content, "Actions");
    ASSERT_TRUE(actions);
    // Calendar and send are held back, so neither they nor the destinations show.
    ASSERT_EQ(actions->lines.size(), 1);
    EXPECT_EQ(actions->lines[0].phrase, QString("Pellix, remind me to …"));
    EXPECT_EQ(actions->lines[0].note, QString("adds it to Reminders, with a time if you say one"));

    s.actions.appsOff = false;
    const auto withApps = ReferenceContents::build(s, true);
    EXPECT_EQ(group(withApps, "Actions")->lines.first().phrase, QString("Pellix, open / switch to / quit …"));
    EXPECT_FALSE(group(ReferenceContents::build(s, false), "Actions"));
}

TEST(ReferenceContents, ShowsTheWakeWordAsItIsHeard)
{
    const QList<std::pair<QString, QString>> cases{
        {"   ", "Pellix"},
        {"  computer ", "Computer"},
        {"Hey, Jarvis!", "Hey jarvis"},
    };
    for (const auto& [stored, shown] : cases) {
        Settings s = plain();
        s.voice.wakeWord = stored;
        s.actions.on = {"journal"};
        const auto content = ReferenceContents::build(s, true);
        EXPECT_EQ(content.wake, shown) << stored.toStdString();
        EXPECT_TRUE(content.ruleLine.contains("“" + shown + ", can you scratch that please”"));
        EXPECT_EQ(group(content, "Actions")->lines.first().phrase, shown + ", journal …");
    }
}
