// What the General, Help and Account panels say and how their edits change
// the settings copy, without widgets.
#include "foundation/Account.h"
#include "foundation/Analytics.h"
#include "settings_window/AccountPanel.h"
#include "settings_window/GeneralPanel.h"
#include "settings_window/HelpTopics.h"
#include "settings_window/SettingsWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(GeneralPanel, SpokenRepliesHelpAndVoiceRow)
{
    struct Case {
        QString speech;
        QString help;
        bool voiceShown;
    };
    const QList<Case> cases = {
        {QStringLiteral("off"), QStringLiteral("Pellix stays quiet. Everything still shows on screen."), false},
        {QStringLiteral("refusals"), QStringLiteral("Pellix only speaks when it can’t do what you asked."), true},
        {QStringLiteral("refusalsAndState"),
         QStringLiteral("Says when it can’t do something, and confirms things like “Listening.”"), true},
        {QStringLiteral("unknown"), QStringLiteral("Pellix only speaks when it can’t do what you asked."), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GeneralPanel::speechHelp(c.speech), c.help) << c.speech.toStdString();
        EXPECT_EQ(GeneralPanel::voiceRowShown(c.speech), c.voiceShown) << c.speech.toStdString();
    }
}

TEST(GeneralPanel, MenusEditOnlyTheirFields)
{
    Settings settings = Settings::fallback();
    const Settings before = settings;
    GeneralPanel::pickSound(settings, QString());
    EXPECT_EQ(settings.sounds.start, QString());
    EXPECT_EQ(settings.sounds.stop, QString());
    EXPECT_EQ(settings.sounds.nothingHeard, before.sounds.nothingHeard);
    GeneralPanel::pickSound(settings, QStringLiteral("Glass"));
    EXPECT_EQ(settings.sounds.start, QStringLiteral("Glass"));
    EXPECT_EQ(settings.sounds.stop, QStringLiteral("Glass"));
    GeneralPanel::pickVoice(settings, QStringLiteral("male"));
    GeneralPanel::pickSpeech(settings, QStringLiteral("off"));
    settings.sounds = before.sounds;
    settings.voice.speakingVoice = before.voice.speakingVoice;
    settings.voice.speech = before.voice.speech;
    EXPECT_EQ(settings, before);

    EXPECT_EQ(GeneralPanel::soundOptions().first(), (GeneralPanel::Option{QStringLiteral("Off"), QString()}));
    EXPECT_EQ(GeneralPanel::soundOptions().size(), 12);
    EXPECT_EQ(GeneralPanel::shownVoice(QString()), QStringLiteral("female"));
    EXPECT_EQ(GeneralPanel::shownVoice(QStringLiteral("male")), QStringLiteral("male"));
}

TEST(HelpTopics, SevenTopicsAndOneOpenRow)
{
    const auto& topics = HelpTopics::topics();
    ASSERT_EQ(topics.size(), 7);
    EXPECT_FALSE(topics[1].action.has_value());
    EXPECT_EQ(topics[5].action->go, HelpTopics::Go::essentialCommands);
    EXPECT_EQ(topics[6].action->title, QStringLiteral("Change the hotkey"));

    const QList<bool> closed(7, false);
    QList<bool> open = HelpTopics::toggled(closed, 2);
    EXPECT_EQ(open.count(true), 1);
    EXPECT_TRUE(open[2]);
    open = HelpTopics::toggled(open, 4);
    EXPECT_TRUE(open[4]);
    EXPECT_FALSE(open[2]);
    EXPECT_EQ(HelpTopics::toggled(open, 4), closed);
}

TEST(AccountPanel, HeroTextsFollowTheWordCount)
{
    EXPECT_EQ(AccountPanel::caption(0), QStringLiteral("Press your shortcut and talk. Every word counts here."));
    EXPECT_EQ(AccountPanel::caption(1), QStringLiteral("word spoken, not typed"));
    EXPECT_EQ(AccountPanel::caption(2), QStringLiteral("words spoken, not typed"));
    EXPECT_EQ(AccountPanel::shareTooltip(0), QStringLiteral("Share once you’ve said something"));
}

TEST(AccountPanel, FiguresShowDashesAndStreaks)
{
    const LocalFormat english(QStringLiteral("en_US"), QTimeZone::utc());
    WordStats::Summary facts;
    facts.words = 10;
    facts.month = 1500;
    auto figures = AccountPanel::figures(facts, english);
    EXPECT_EQ(figures[0], (AccountPanel::Figure{QStringLiteral("1,500"), QStringLiteral("This month")}));
    EXPECT_EQ(figures[1].value, QStringLiteral("–"));
    EXPECT_EQ(figures[2].value, QStringLiteral("–"));
    facts.wordsPerMinute = 2500;
    EXPECT_EQ(AccountPanel::figures(facts, english)[2].value, QStringLiteral("2,500"));

    struct Case {
        int streak;
        int best;
        QString value;
        QString caption;
    };
    for (const Case& c : QList<Case>{{0, 3, QStringLiteral("0 days"), QStringLiteral("Streak · best 3")},
                                     {1, 1, QStringLiteral("1 day"), QStringLiteral("Streak")},
                                     {5, 5, QStringLiteral("5 days"), QStringLiteral("Streak")},
                                     {1200, 1500, QStringLiteral("1,200 days"), QStringLiteral("Streak · best 1,500")}}) {
        facts.streak = c.streak;
        facts.bestStreak = c.best;
        figures = AccountPanel::figures(facts, english);
        EXPECT_EQ(figures[3], (AccountPanel::Figure{c.value, c.caption})) << c.streak;
    }
}

TEST(AccountPanel, SharingSwitchRecordsTheAnswer)
{
    Settings settings = Settings::fallback();
    settings.privacy.asked = false;
    AccountPanel::setShareUsage(settings, false);
    EXPECT_FALSE(settings.privacy.shareUsage);
    EXPECT_TRUE(settings.privacy.asked);
    AccountPanel::setShareUsage(settings, true);
    EXPECT_TRUE(settings.privacy.shareUsage);
    EXPECT_TRUE(settings.privacy.asked);
    EXPECT_FALSE(AccountPanel::offerClear(0));
    EXPECT_TRUE(AccountPanel::offerClear(1));
}

TEST(AccountPanel, TheListedAppsAreExactlyTheNamesTheReportCanSend)
{
    const QStringList apps = AccountPanel::allowList();
    EXPECT_TRUE(std::is_sorted(apps.begin(), apps.end()));
    EXPECT_EQ(QSet<QString>(apps.begin(), apps.end()), Analytics::allowSet());
    EXPECT_EQ(AccountPanel::allowCount(), QString::number(apps.size())
                                              + " well-known apps. Everything else is counted as “other”.");

    // Whatever the counters hold, the report names listed apps or "other".
    Analytics::Counts counts;
    counts.dictations = 9;
    for (const QString& id : {QStringLiteral("firefox"), QStringLiteral("org.gnome.TextEditor.desktop"),
                              QStringLiteral("com.apple.mail"), QStringLiteral("my-own-tool"), QString()})
        counts.apps[Analytics::appKey(id)] += 1;
    counts.apps[QStringLiteral("com.example.from-an-edited-file")] = 3;
    const auto report = Account::growth(counts, UsageBaseline::zero());
    ASSERT_TRUE(report);
    const QJsonObject sent = report->value(QLatin1String("apps")).toObject();
    EXPECT_EQ(sent.keys(), (QStringList{"firefox", "org.gnome.texteditor", "other"}));
    for (const QString& key : sent.keys())
        EXPECT_TRUE(key == QLatin1String("other") || apps.contains(key)) << key.toStdString();
}

TEST(AccountPanel, NextBadgeRowAndFooter)
{
    struct Case {
        qint64 words;
        AccountPanel::NextBadge row;
    };
    const auto n = [](qint64 v) { return WordStats::number(v); };
    const Case cases[] = {
        {0, {"Next badge: Hatchling at " + n(1000) + " words", n(1000) + " to go", 0}},
        {3000, {"Next badge: Sparrow at " + n(5000) + " words", n(2000) + " to go", 0.5}},
        {4999999, {"Next badge: Phoenix at " + n(5000000) + " words", "1 to go", 3999999.0 / 4000000}},
        {7345678, {"Next: " + n(8000000) + " words", n(654322) + " to go", 0.345678}},
    };
    for (const Case& c : cases) {
        const AccountPanel::NextBadge row = AccountPanel::nextBadge(c.words);
        EXPECT_EQ(row.label, c.row.label) << c.words;
        EXPECT_EQ(row.toGo, c.row.toGo) << c.words;
        EXPECT_NEAR(row.fraction, c.row.fraction, 1e-9) << c.words;
    }
    const std::optional<QDateTime> since = QDateTime(QDate(2026, 1, 2), QTime(8, 0));
    const LocalFormat british(QStringLiteral("en_GB"), QTimeZone::systemTimeZone());
    const LocalFormat american(QStringLiteral("en_US"), QTimeZone::systemTimeZone());
    EXPECT_EQ(AccountPanel::footer(since, british),
              QStringLiteral("Counted on this computer since 2 Jan 2026. Nothing leaves it unless you share it."));
    // The locale's own order, as the chart's "Counting since" has it.
    EXPECT_EQ(AccountPanel::footer(since, american),
              QStringLiteral("Counted on this computer since Jan 2, 2026. Nothing leaves it unless you share it."));
    EXPECT_EQ(AccountPanel::footer(std::nullopt),
              QStringLiteral("Counted on this computer. Nothing leaves it unless you share it."));
}

TEST(RowBuilders, OneLine)
{
    struct Case {
        QString text;
        int limit;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("first line\n\n   second line  \n"), 48, QStringLiteral("first line second line")},
        {QString(60, QLatin1Char('a')), 40, QString(40, QLatin1Char('a')) + QStringLiteral("…")},
        {QStringLiteral("the quick brown fox jumps over the lazy dog again"), 20, QStringLiteral("the quick brown fox…")},
        {QStringLiteral("\tshort\t"), 40, QStringLiteral("short")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsWindow::oneLine(c.text, c.limit), c.expected) << c.text.toStdString();
}

TEST(SettingsWindow, SupportMailIsOnlyAPlainAddress)
{
    const QString url = SettingsWindow::supportMailUrl(QStringLiteral("help@example.org"));
    EXPECT_TRUE(url.startsWith(QStringLiteral("mailto:help@example.org?subject=Pellix%20"))) << url.toStdString();
    EXPECT_TRUE(SettingsWindow::supportMailUrl(QStringLiteral("a@b.org?bcc=x@y.org")).isEmpty());
    EXPECT_TRUE(SettingsWindow::supportMailUrl(QString()).isEmpty());
}

} // namespace
