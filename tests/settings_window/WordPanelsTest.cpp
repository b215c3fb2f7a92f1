// The word settings without widgets: phrase checks and previews, command
// groups and second phrases, the word list and pause menus, the polish
// texts, and which models the model panel lists; and that each setting
// reaches the part of dictation it changes.
#include "audio/Transcriber.h"
#include "commands/VoiceCommands.h"
#include "settings_window/CorrectionsPanel.h"
#include "settings_window/EssentialsPanel.h"
#include "settings_window/ModelPanel.h"
#include "settings_window/PhrasesPanel.h"
#include "settings_window/PolishPanel.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Phrase = Settings::CustomPhrase;

Phrase text(const QString& phrase, const QString& value, const QString& action = QStringLiteral("text"))
{
    return Phrase{phrase, action, value, false};
}

TEST(PersonalPhrases, ChecksCleanTheirPhraseAndReportTheFirstProblem)
{
    const QList<Phrase> stored{text(QStringLiteral("sign off"), QStringLiteral("Best")),
                               text(QStringLiteral("open my notes"), QString(), QStringLiteral("openNotes"))};
    struct Case {
        QString phrase, value;
        std::optional<QString> replacing;
        QString stored;   // the phrase stored, or empty
        QString problem;  // the message, or empty
    };
    const QList<Case> cases{
        {QStringLiteral("Pellix, thanks a lot"), QStringLiteral("  Thank you!\n"), {}, QStringLiteral("thanks a lot"), {}},
        {QStringLiteral("PELLIX thanks a lot."), QStringLiteral("x"), {}, QStringLiteral("thanks a lot"), {}},
        {QString(), QString(), {}, {}, QStringLiteral("Give the phrase something to be.")},
        {QStringLiteral("Pellix, "), QStringLiteral("x"), {}, {}, QStringLiteral("Give the phrase something to be.")},
        {QStringLiteral("hello"), QStringLiteral("x"), {}, {}, QStringLiteral("Use two to six words after “Pellix”.")},
        {QStringLiteral("one two three four five six seven"), QStringLiteral("x"), {}, {},
         QStringLiteral("Use two to six words after “Pellix”.")},
        {QStringLiteral("thanks a lot"), QStringLiteral(" \n "), {}, {}, QStringLiteral("Say what it should type.")},
        {QStringLiteral("Sign Off"), QStringLiteral("x"), {}, {}, QStringLiteral("You already have that phrase.")},
        // A phrase of another kind is not listed here but still blocks a duplicate.
        {QStringLiteral("Open my Notes"), QStringLiteral("x"), {}, {}, QStringLiteral("You already have that phrase.")},
        {QStringLiteral("sign off"), QStringLiteral("Cheers"), QStringLiteral("sign off"), QStringLiteral("sign off"), {}},
        {QStringLiteral("Sign off"), QStringLiteral("x"), QStringLiteral("Sign off"), {}, QStringLiteral("You already have that phrase.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase.toStdString());
        const auto result = PhrasesPanel::checkedCustom(stored, c.phrase, c.value, c.replacing);
        if (!c.problem.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<PhrasesPanel::CustomProblem>(result));
            EXPECT_EQ(std::get<PhrasesPanel::CustomProblem>(result).message, c.problem);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Phrase>(result));
        const Phrase made = std::get<Phrase>(result);
        EXPECT_EQ(made.phrase, c.stored);
        EXPECT_EQ(made.action, QStringLiteral("text"));
        EXPECT_EQ(made.value, c.value.trimmed());
        EXPECT_FALSE(made.off);
    }
}

TEST(PersonalPhrases, PreviewTitleAndTryExampleReadAsTheUserWillSayThem)
{
    using PhrasesPanel::customPreview;
    EXPECT_EQ(customPreview(std::nullopt, std::nullopt),
              QStringLiteral("Two to six words. Pellix types your text where the cursor is."));
    EXPECT_EQ(customPreview(QStringLiteral("  "), QStringLiteral("Best wishes")),
              QStringLiteral("Say “Pellix, …” and it types “Best wishes”."));
    EXPECT_EQ(customPreview(QStringLiteral("Pellix, sign off"), std::nullopt),
              QStringLiteral("Say “Pellix, sign off” and it types your text."));
    EXPECT_EQ(customPreview(QStringLiteral("sign off"),
                            QStringLiteral("Best wishes,\nSam from the team at the harbour office")),
              QStringLiteral("Say “Pellix, sign off” and it types “Best wishes, Sam from the team at the…”."));

    EXPECT_EQ(PhrasesPanel::tryExample(QStringLiteral("Sign off")), QStringLiteral("We ship on Friday. Pellix, sign off."));
    EXPECT_EQ(PhrasesPanel::rowTitle(QStringLiteral("Sign off")), QStringLiteral("“Pellix, sign off”"));
    EXPECT_EQ(PhrasesPanel::rowTitle(QStringLiteral("I'm out")), QStringLiteral("“Pellix, I'm out”"));
    EXPECT_EQ(PhrasesPanel::rowHelp(QStringLiteral("Kind regards,\nSam Smith, head of the harbour office team")),
              QStringLiteral("Types “Kind regards, Sam Smith, head of the harbour…”"));
    EXPECT_FALSE(PhrasesPanel::listed(text(QStringLiteral("a b"), QString(), QStringLiteral("newLine"))));
    EXPECT_TRUE(PhrasesPanel::listed(text(QStringLiteral("a b"), QString(), QStringLiteral("snippet"))));
}

TEST(PersonalPhrases, EditsKeepTheSwitchAndRemoveEveryExactCopy)
{
    Settings settings;
    settings.voice.custom = {text(QStringLiteral("sign off"), QStringLiteral("A")),
                             text(QStringLiteral("Sign off"), QStringLiteral("B")),
                             text(QStringLiteral("sign off"), QStringLiteral("C"), QStringLiteral("snippet"))};
    EXPECT_TRUE(PhrasesPanel::setOn(settings, QStringLiteral("sign off"), false));
    EXPECT_TRUE(settings.voice.custom[0].off);
    EXPECT_FALSE(settings.voice.custom[2].off) << "only the first entry switches";

    EXPECT_TRUE(PhrasesPanel::replace(settings, QStringLiteral("sign off"), text(QStringLiteral("all the best"), QStringLiteral("D"))));
    EXPECT_EQ(settings.voice.custom[0], (Phrase{QStringLiteral("all the best"), QStringLiteral("text"), QStringLiteral("D"), true}));

    EXPECT_EQ(PhrasesPanel::remove(settings, QStringLiteral("sign off")), 1);
    ASSERT_EQ(settings.voice.custom.size(), 2);
    EXPECT_EQ(settings.voice.custom[1].phrase, QStringLiteral("Sign off")) << "a copy in another case stays";
    EXPECT_FALSE(PhrasesPanel::setOn(settings, QStringLiteral("missing"), true));
}

TEST(PersonalPhrases, AStoredPhraseBecomesACommandOfTheParserUntilSwitchedOff)
{
    Settings settings;
    PhrasesPanel::append(settings, std::get<Phrase>(PhrasesPanel::checkedCustom(
                                       {}, QStringLiteral("Pellix, sign off"), QStringLiteral("Best,\nSam"), {})));
    const auto parsed = [&] {
        return VoiceCommands::parse(QStringLiteral("Thanks. Pellix sign off"), VoiceCommands::Rule::wake,
                                    settings.resolvedWakeWord(), settings.resolvedCustom());
    };
    QList<VoiceCommands::Item> items = parsed();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].command, VoiceCommands::Command::snippet(QStringLiteral("Best,\nSam")));
    PhrasesPanel::setOn(settings, QStringLiteral("sign off"), false);
    items = parsed();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, VoiceCommands::Item::Kind::text);
}

TEST(EssentialCommands, GroupsHoldEveryListedCommandOnceInTableOrder)
{
    const QList<EssentialsPanel::Group> groups = EssentialsPanel::groups();
    QStringList titles;
    QStringList keys;
    for (const auto& group : groups) {
        titles << group.title;
        for (const auto& row : group.rows) {
            keys << row.key;
            EXPECT_FALSE(row.hidden) << row.key.toStdString();
        }
    }
    EXPECT_EQ(titles, (QStringList{"Fix mistakes", "Lines and paragraphs", "Capitals and styles", "Where your words go",
                                   "Pellix itself"}))
        << "no More group when every command has a theme";
    EXPECT_EQ(keys.size(), VoiceCommands::listed().size());
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    // Within a group, listed order wins over the order of the group's keys.
    EXPECT_EQ(groups[0].rows.first().key, QStringLiteral("scratchThat"));
    EXPECT_LT(keys.indexOf(QStringLiteral("undo")), keys.indexOf(QStringLiteral("select")));

    QList<VoiceCommands::Reference> extra = VoiceCommands::listed();
    extra.push_back({QStringLiteral("whistle"), QStringLiteral("Whistle"), {QStringLiteral("Whistle")}, {}, {}, false});
    const auto withMore = EssentialsPanel::groups(extra);
    EXPECT_EQ(withMore.last().title, QStringLiteral("More"));
    EXPECT_TRUE(withMore.last().help.isEmpty());
    ASSERT_EQ(withMore.last().rows.size(), 1);
}

TEST(EssentialCommands, SwitchesAndSecondPhrasesEditTheVoiceSettings)
{
    Settings settings;
    const QString key = QStringLiteral("newLine");
    for (bool on : {false, false, true, false})
        EssentialsPanel::setOn(settings, key, on);
    EXPECT_EQ(settings.voice.disabled, QStringList{key});
    settings.voice.disabled << key;
    EssentialsPanel::setOn(settings, key, true);
    EXPECT_TRUE(settings.voice.disabled.isEmpty()) << "on removes every copy";

    const auto row = *EssentialsPanel::row(QStringLiteral("scratchThat"));
    EXPECT_EQ(EssentialsPanel::shownPhrases(row, settings), (QStringList{"Scratch that", "Never mind"}));
    auto choice = EssentialsPanel::secondChoice(row, settings);
    EXPECT_EQ(choice.options.first(), QStringLiteral("“Never mind”"));
    EXPECT_EQ(choice.selected, 0);
    EssentialsPanel::pickSecond(settings, row, 2);
    EXPECT_EQ(settings.voice.secondPhrase.value(row.key), QStringLiteral("Erase that"));
    EXPECT_EQ(EssentialsPanel::shownPhrases(row, settings), (QStringList{"Scratch that", "Erase that"}));
    EXPECT_EQ(EssentialsPanel::secondChoice(row, settings).selected, 2);
    EssentialsPanel::pickSecond(settings, row, 0);
    EXPECT_FALSE(settings.voice.secondPhrase.contains(row.key));

    // A stale choice is ignored: the row reads as if none were stored.
    settings.voice.secondPhrase.insert(row.key, QStringLiteral("Something else"));
    EXPECT_EQ(EssentialsPanel::shownPhrases(row, settings), row.say);
    EXPECT_EQ(EssentialsPanel::secondChoice(row, settings).selected, 0);

    EXPECT_TRUE(EssentialsPanel::row(QStringLiteral("deleteWords"))->choices().isEmpty());
    EXPECT_TRUE(EssentialsPanel::row(QStringLiteral("capThat"))) << "hidden rows are found too";
    EXPECT_FALSE(EssentialsPanel::row(QStringLiteral("nothing")));
    EXPECT_EQ(EssentialsPanel::tryPlaceholder(row, Settings{}), QStringLiteral("We ship on Friday. Pellix, scratch that."));
}

TEST(EssentialCommands, ASwitchedOffCommandIsNoLongerParsed)
{
    Settings settings;
    EssentialsPanel::setOn(settings, QStringLiteral("newLine"), false);
    const QStringList disabled = settings.voice.disabled;
    const auto items = VoiceCommands::parse(QStringLiteral("Dear Sam Pellix new line"), VoiceCommands::Rule::wake, {}, {},
                                            {}, [&](const VoiceCommands::Command& c) { return !disabled.contains(c.key()); });
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, VoiceCommands::Item::Kind::text);
}

TEST(EssentialCommands, RuleExamplesFollowTheWakeWordInForce)
{
    Settings settings;
    QList<bool> verdicts;
    for (const auto& example : EssentialsPanel::ruleExamples(settings))
        verdicts << example.command;
    EXPECT_EQ(verdicts, (QList<bool>{false, true, false}));
    settings.voice.wakeWord = QStringLiteral("Computer");
    verdicts.clear();
    for (const auto& example : EssentialsPanel::ruleExamples(settings))
        verdicts << example.command;
    EXPECT_EQ(verdicts, (QList<bool>{false, false, false}));
    EXPECT_EQ(EssentialsPanel::verdict(true), QStringLiteral("Deletes the last phrase"));
    EXPECT_EQ(EssentialsPanel::verdict(false), QStringLiteral("Typed as you said it"));
}

TEST(Corrections, TheWordListReadsEveryBreakAndWritesCommas)
{
    const QString stored = QStringLiteral("alpha,beta\ngamma , ,delta\u2028\tepsilon\r\n");
    EXPECT_EQ(CorrectionsPanel::words(stored), (QStringList{"alpha", "beta", "gamma", "delta", "epsilon"}));
    EXPECT_EQ(CorrectionsPanel::joined(CorrectionsPanel::words(stored)), QStringLiteral("alpha, beta, gamma, delta, epsilon"));

    const QStringList list{"Pellix", "Anna", "kubernetes", "Zed"};
    EXPECT_EQ(CorrectionsPanel::withWord(list, QStringLiteral(" Kubernetes ")),
              (QStringList{"kubernetes", "Pellix", "Anna", "Zed"}));
    EXPECT_EQ(CorrectionsPanel::withWord(list, QStringLiteral("Grafana")),
              (QStringList{"Grafana", "Pellix", "Anna", "kubernetes", "Zed"}));
    EXPECT_EQ(CorrectionsPanel::withWord(list, QStringLiteral(" \n")), list);
    EXPECT_EQ(CorrectionsPanel::withoutWord({"Zed", "zed", "Zed"}, QStringLiteral("Zed")), QStringList{"zed"});
}

TEST(Corrections, CountLineWarnsPastTheWordsTheTranscriberUses)
{
    const QList<std::pair<int, QString>> cases{
        {0, "No words yet. Add the ones Pellix keeps getting wrong."},
        {1, "1 word. Room for plenty more."},
        {2, "2 words. Room for plenty more."},
        {150, "150 words. Room for plenty more."},
        {151, "151 words. Only the first 150 are used. Remove the ones you need least."},
    };
    for (const auto& [count, line] : cases)
        EXPECT_EQ(CorrectionsPanel::countLine(count), line) << count;

    // The transcriber primes with the first 150 words, most important first.
    QStringList many;
    for (int i = 0; i < 151; ++i)
        many << QStringLiteral("w%1").arg(i);
    const QString vocabulary = CorrectionsPanel::joined(CorrectionsPanel::withWord(many, QStringLiteral("Kubernetes")));
    const QString prompt = Transcriber::whisperPrompt(vocabulary);
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Hello, welcome. Kubernetes, w0,"))) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("w148."))) << prompt.toStdString();
    EXPECT_FALSE(prompt.contains(QStringLiteral("w149"))) << prompt.toStdString();
}

TEST(Corrections, PauseMenusSelectAndStoreTheirValues)
{
    const auto& rows = CorrectionsPanel::pauseRows();
    ASSERT_EQ(rows.size(), 4);
    struct Case { int row; double stored; QString selected; };
    const QList<Case> cases{
        {0, 0.5, "0.4"}, {0, 0.9, "0.7"}, {0, 1.0, "1.2"}, {0, 0.0, "0.4"}, {0, 9, "1.2"},
        {1, 2.5, "2"},   {1, 0, "0"},     {2, 180, "180"}, {2, 45.9, "45"}, {3, 0, "0"},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.voice.*rows[c.row].setting = c.stored;
        EXPECT_EQ(CorrectionsPanel::selection(rows[c.row], settings), c.selected) << c.row << " " << c.stored;
    }
    Settings settings;
    CorrectionsPanel::pick(rows[2], settings, QStringLiteral("600"));
    EXPECT_EQ(settings.voice.sessionIdle, 600);
    const QList<double> fallbacks{0.7, 0, 180, 90};
    for (int i = 0; i < rows.size(); ++i) {
        settings.voice.*rows[i].setting = 42;
        CorrectionsPanel::pick(rows[i], settings, QStringLiteral("soon"));
        EXPECT_EQ(settings.voice.*rows[i].setting, fallbacks[i]) << i;
    }
}

TEST(PolishedText, LevelTextsNoticesAndTryOutcomes)
{
    EXPECT_EQ(PolishPanel::levelTexts(QStringLiteral("medium")).help, PolishPanel::levelTexts(QStringLiteral("standard")).help);
    EXPECT_EQ(PolishPanel::shownLevel(QStringLiteral("medium")), QStringLiteral("standard"));
    EXPECT_EQ(PolishPanel::levelTexts(QStringLiteral("full")).after, PolishPanel::levelTexts(QStringLiteral("standard")).after);
    EXPECT_EQ(PolishPanel::levelTexts(QStringLiteral("light")).after, QStringLiteral("Can we meet at five, no wait, six?"));

    EXPECT_FALSE(PolishPanel::notice(Polish::Lock::notThisMac).button);
    EXPECT_EQ(PolishPanel::fixAddress(Polish::Lock::updateMacOS), PolishPanel::softwareUpdateAddress());
    EXPECT_EQ(PolishPanel::fixAddress(Polish::Lock::switchOn), PolishPanel::intelligenceAddress());
    EXPECT_EQ(PolishPanel::fixAddress(Polish::Lock::gettingReady), PolishPanel::intelligenceAddress());
    EXPECT_FALSE(PolishPanel::fixAddress(Polish::Lock::notThisMac));
    EXPECT_FALSE(PolishPanel::fixAddress(std::nullopt));

    EXPECT_EQ(PolishPanel::tryOutcome(QStringLiteral("Um, hi."), QStringLiteral(" \n")), QStringLiteral("Nothing left to type."));
    EXPECT_EQ(PolishPanel::tryOutcome(QStringLiteral("Hi."), QStringLiteral("Hi. ")),
              QStringLiteral("Already clean. It types as you said it."));
    EXPECT_EQ(PolishPanel::tryOutcome(QStringLiteral("Um, hi."), QStringLiteral("Hi.")), QStringLiteral("It types: Hi."));
    // Unchanged because the model had no time is not "clean".
    EXPECT_EQ(PolishPanel::tryOutcome(QStringLiteral("Hi."), QStringLiteral("Hi."), true),
              QStringLiteral("The language model ran out of time. It types as you said it."));
    EXPECT_EQ(PolishPanel::tryOutcome(QStringLiteral("Um, we we met."), QStringLiteral("We met."), true),
              QStringLiteral("The language model ran out of time. It types: We met."));

    // Without the model each level's "It types" is what the rules give, and
    // the model's part is named apart.
    for (const char* level : {"light", "standard", "full"}) {
        const PolishPanel::LevelTexts model = PolishPanel::levelTexts(QString::fromLatin1(level));
        const PolishPanel::LevelTexts rules = PolishPanel::levelTexts(QString::fromLatin1(level), false);
        Polish::Deps rulesOnly;
        rulesOnly.limitSeconds = 0;
        EXPECT_EQ(rules.after, Polish::run(model.before, Polish::levelFrom(QString::fromLatin1(level)), rulesOnly).line)
            << level;
        EXPECT_TRUE(model.withModel.isEmpty());
        if (rules.after == model.after)
            EXPECT_TRUE(rules.withModel.isEmpty()) << level;
        else
            EXPECT_EQ(rules.withModel, QStringLiteral("With the language model: “%1”").arg(model.after)) << level;
    }
    EXPECT_TRUE(PolishPanel::levelTexts(QStringLiteral("light"), false).withModel.isEmpty());
    EXPECT_FALSE(PolishPanel::levelTexts(QStringLiteral("standard"), false).withModel.isEmpty());
}

TEST(ModelPanel, ListsEveryModelAndMarksOnlyOneOnDisk)
{
    testing_support::TempSupport support;
    QStringList ids;
    for (const auto& model : ModelPanel::listed())
        ids << model.id;
    EXPECT_EQ(ids, (QStringList{"quick", "clear", "sharp", "precise"}));

    const auto place = [](const QString& id) {
        const QString file = ModelStore::model(id).url();
        QDir().mkpath(QFileInfo(file).path());
        testing_support::writeFile(file, "GGML");
    };
    const auto marked = [](const QString& chosen) {
        QStringList out;
        for (const auto& model : ModelPanel::listed())
            if (ModelPanel::inUse(model, chosen) && QFileInfo::exists(model.url()))
                out << model.id;
        return out;
    };
    // Nothing shipped and nothing downloaded: no row claims to be in use,
    // and neither the note nor Quick's row speaks of a built-in model.
    EXPECT_TRUE(marked(QStringLiteral("sharp")).isEmpty());
    EXPECT_FALSE(ModelPanel::note().contains(QStringLiteral("built-in")));
    EXPECT_FALSE(ModelStore::detail(ModelStore::model(QStringLiteral("quick"))).contains(QStringLiteral("Built in")));
    place(QStringLiteral("quick"));
    EXPECT_EQ(marked(QStringLiteral("sharp")), QStringList{"quick"});
    place(QStringLiteral("clear"));
    EXPECT_EQ(marked(QStringLiteral("sharp")), QStringList{"clear"});
    place(QStringLiteral("sharp"));
    EXPECT_EQ(marked(QStringLiteral("sharp")), QStringList{"sharp"});
}

} // namespace
