// The word panels of the settings window under offscreen Qt: what each
// shows, and every edit reaching the save callback.
#include "foundation/Analytics.h"
#include "platform/FakeKeyOrigin.h"
#include "platform/FakeLanguageModel.h"
#include "platform/FakeScheduler.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/ModelRow.h"
#include "audio/ModelStore.h"
#include "settings_window/PolishPanel.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/TryArea.h"
#include "support/Installed.h"
#include "support/TestSupport.h"
#include "WindowProbe.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WordPanels : public ::testing::Test {
protected:
    WordPanels()
    {
        Analytics::resetForTesting();
        start = Settings::fallback();
        start.voice.custom = {{QStringLiteral("sign off"), QStringLiteral("text"), QStringLiteral("Best,\nSam"), false},
                              {QStringLiteral("open my notes"), QStringLiteral("openNotes"), QString(), false}};
        start.vocabulary = QStringLiteral("Pellix, Anna, kubernetes");
        window = std::make_unique<SettingsWindow>(start, [this](const Settings& copy) { saved.push_back(copy); },
                                                  [] {}, [] {}, [] {});
        window->openAddress = [this](const QString& address) {
            opened << address;
            return true;
        };
        window->showWindow();
    }
    ~WordPanels() override
    {
        window.reset();
    }

    void open(SettingsWindow::Panel panel, SettingsWindow::VoiceTab tab = SettingsWindow::VoiceTab::essentials)
    {
        window->voiceTab = tab;
        window->show(panel);
        settle();
    }
    template <typename T>
    QList<T*> shown() const
    {
        return window_probe::shown<T>(window.get());
    }
    QAbstractButton* button(const QString& text) const
    {
        for (QAbstractButton* candidate : shown<QAbstractButton>())
            if (candidate->text() == text || candidate->accessibleName() == text)
                return candidate;
        return nullptr;
    }
    BrandSwitch* switchNamed(const QString& name) const { return window_probe::switchNamed(window.get(), name); }
    bool says(const QString& text) const { return window_probe::says(window.get(), text); }
    // Also inside a label's markup (bullet points).
    bool mentions(const QString& text) const
    {
        for (QLabel* label : shown<QLabel>())
            if (label->text().contains(text))
                return true;
        return false;
    }
    QList<Chip*> chips() const { return shown<Chip>(); }
    // Opens the try drawer of the row that shows `title` and gives its try box.
    TryArea* openTry(const QString& title)
    {
        for (const SettingsWindow::TryHook& hook : window->tryHooks) {
            if (!hook.row || !hook.button || !hook.row->isVisibleTo(window.get()))
                continue;
            for (QLabel* label : hook.row->findChildren<QLabel*>())
                if (label->text() == title || label->text().contains(title)) {
                    hook.button->click();
                    settle();
                    if (!window->openTry || !window->openTry->drawer)
                        return nullptr;
                    // No meta-object of its own: found by its C++ type.
                    for (QWidget* child : window->openTry->drawer->findChildren<QWidget*>())
                        if (auto* area = dynamic_cast<TryArea*>(child))
                            return area;
                    return nullptr;
                }
        }
        return nullptr;
    }
    void typeAndReturn(TryArea* area, const QString& text)
    {
        QTest::keyClicks(area->box, text);
        QTest::keyClick(area->box, Qt::Key_Return);
    }
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeKeyOrigin origin;
    Settings start;
    std::unique_ptr<SettingsWindow> window;
    QList<Settings> saved;
    QStringList opened;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::KeyOrigin> withOrigin{origin};
};

TEST_F(WordPanels, PersonalPhrasesAreAddedCheckedSwitchedEditedAndDeleted)
{
    open(SettingsWindow::Panel::commands, SettingsWindow::VoiceTab::yours);
    EXPECT_TRUE(says(QStringLiteral("“Pellix, sign off”")));
    EXPECT_TRUE(says(QStringLiteral("Types “Best, Sam”")));
    EXPECT_FALSE(says(QStringLiteral("“Pellix, open my notes”"))) << "only typed texts are listed";

    // A refused phrase says why in ink and saves nothing; typing brings the preview back.
    window->customPhraseField->setText(QStringLiteral("Sign Off"));
    window->customValueField->setText(QStringLiteral("Cheers"));
    button(QStringLiteral("Add command"))->click();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(window->customStatus->text(), QStringLiteral("You already have that phrase."));
    EXPECT_EQ(window->customStatus->role(), Brand::Role::ink);
    QTest::keyClicks(window->customPhraseField, QStringLiteral("s"));
    EXPECT_EQ(window->customStatus->role(), Brand::Role::mute);
    EXPECT_EQ(window->customStatus->text(), QStringLiteral("Say “Pellix, Sign Offs” and it types “Cheers”."));

    window->customPhraseField->setText(QStringLiteral("Pellix, all the best"));
    button(QStringLiteral("Add command"))->click();
    settle();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().voice.custom.last(),
              (Settings::CustomPhrase{QStringLiteral("all the best"), QStringLiteral("text"), QStringLiteral("Cheers"), false}));
    EXPECT_TRUE(window->customPhraseField->text().isEmpty());
    EXPECT_TRUE(window->customValueField->text().isEmpty());
    EXPECT_EQ(window->customStatus->text(), QStringLiteral("Two to six words. Pellix types your text where the cursor is."));
    EXPECT_TRUE(says(QStringLiteral("“Pellix, all the best”")));

    // Switched off, then edited: it stays off.
    switchNamed(QStringLiteral("sign off"))->accessiblePress();
    EXPECT_TRUE(saved.last().voice.custom[0].off);
    window->editCustomCommand(QStringLiteral("sign off"));
    settle();
    ASSERT_TRUE(window->customEditPhrase);
    EXPECT_EQ(window->customEditValue->text(), QStringLiteral("Best,\nSam"));
    window->customEditPhrase->setText(QStringLiteral("warm regards"));
    button(QStringLiteral("Save"))->click();
    settle();
    EXPECT_EQ(saved.last().voice.custom[0],
              (Settings::CustomPhrase{QStringLiteral("warm regards"), QStringLiteral("text"), QStringLiteral("Best,\nSam"), true}));
    EXPECT_FALSE(window->customEditing);
    ASSERT_NE(switchNamed(QStringLiteral("warm regards")), nullptr);
    EXPECT_FALSE(switchNamed(QStringLiteral("warm regards"))->isOn());

    button(QStringLiteral("Delete warm regards"))->click();
    settle();
    EXPECT_EQ(saved.last().voice.custom.size(), 2);
    EXPECT_FALSE(says(QStringLiteral("“Pellix, warm regards”")));
}

TEST_F(WordPanels, APhraseRowsTryBoxTypesItsTextThroughTheSandbox)
{
    open(SettingsWindow::Panel::commands, SettingsWindow::VoiceTab::yours);
    TryArea* area = openTry(QStringLiteral("“Pellix, sign off”"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->box->placeholder(), QStringLiteral("We ship on Friday. Pellix, sign off."));
    EXPECT_EQ(TryArea::focused.data(), area) << "the new box takes the keyboard";
    typeAndReturn(area, QStringLiteral("Thanks for today. Pellix, sign off."));
    EXPECT_EQ(area->text(), QStringLiteral("Thanks for today. Best,\nSam"));
    EXPECT_TRUE(saved.isEmpty()) << "trying saves nothing";

    // A phrase switched off is typed as words; the phrase rows rebuilt by an
    // edit keep working chips.
    switchNamed(QStringLiteral("sign off"))->accessiblePress();
    window->cancelCustomEdit();
    settle();
    area = openTry(QStringLiteral("“Pellix, sign off”"));
    ASSERT_NE(area, nullptr);
    typeAndReturn(area, QStringLiteral("Pellix, sign off."));
    EXPECT_EQ(area->text(), QStringLiteral("Pellix, sign off."));
}

TEST_F(WordPanels, TheValueFieldGrowsWithItsLinesAndTabsToThePhrase)
{
    open(SettingsWindow::Panel::commands, SettingsWindow::VoiceTab::yours);
    MultilineField* field = window->customValueField;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->height(), 32);
    field->box->setFocus();
    QTest::keyClicks(field->box, QStringLiteral("Best"));
    QTest::keyClick(field->box, Qt::Key_Return);
    QTest::keyClicks(field->box, QStringLiteral("Sam"));
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("Best\nSam")) << "Return starts a line";
    const int two = field->height();
    EXPECT_GT(two, 32);
    field->setText(QString(40, QLatin1Char('\n')));
    settle();
    EXPECT_EQ(field->height(), 170) << "then it scrolls";
    field->setText(QString());
    settle();
    EXPECT_EQ(field->height(), 32);

    QTest::keyClick(field->box, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->customPhraseField.data());
    EXPECT_TRUE(field->text().isEmpty()) << "Tab moves on, it types nothing";
}

TEST_F(WordPanels, AnEditFormSurvivesARebuildAndCancels)
{
    open(SettingsWindow::Panel::commands, SettingsWindow::VoiceTab::yours);
    window->editCustomCommand(QStringLiteral("sign off"));
    open(SettingsWindow::Panel::commands, SettingsWindow::VoiceTab::yours);
    ASSERT_TRUE(window->customEditPhrase);
    window->customEditPhrase->setText(QStringLiteral("hello"));
    window->saveCustomEdit();
    EXPECT_EQ(window->customEditStatus->text(), QStringLiteral("Use two to six words after “Pellix”."));
    EXPECT_TRUE(saved.isEmpty());
    button(QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_FALSE(window->customEditPhrase);
    EXPECT_TRUE(says(QStringLiteral("“Pellix, sign off”")));
}

TEST_F(WordPanels, EssentialCommandsSwitchOffAndPickTheirSecondPhrase)
{
    open(SettingsWindow::Panel::commands);
    for (const char* heading : {"Fix mistakes", "Lines and paragraphs", "Capitals and styles", "Where your words go",
                                "Pellix itself", "Why “Pellix” comes first", "Where commands work"})
        EXPECT_TRUE(says(QString::fromUtf8(heading))) << heading;
    EXPECT_FALSE(says(QStringLiteral("More")));
    EXPECT_FALSE(says(QStringLiteral("Title case"))) << "hidden rows get no row";
    EXPECT_TRUE(says(QStringLiteral("Deletes the last phrase")));
    EXPECT_TRUE(says(QStringLiteral("Typed as you said it")));
    EXPECT_TRUE(saved.isEmpty());

    BrandSwitch* newLine = switchNamed(QStringLiteral("Start a new line"));
    ASSERT_NE(newLine, nullptr);
    newLine->accessiblePress();
    EXPECT_EQ(saved.last().voice.disabled, QStringList{"newLine"});
    newLine->accessiblePress();
    EXPECT_TRUE(saved.last().voice.disabled.isEmpty());

    // Rows with choices have a pencil; the others keep its place empty.
    QList<IconChip*> pencilChips;
    for (IconChip* chip : shown<IconChip>())
        if (chip->accessibleName() == QStringLiteral("Edit"))
            pencilChips << chip;
    const int pencils = int(pencilChips.size());
    EXPECT_EQ(int(shown<IconChip>().size()) - pencils, int(VoiceCommands::listed().size())) << "a try chip on every row";
    int withChoices = 0;
    for (const auto& row : VoiceCommands::listed())
        withChoices += row.choices().isEmpty() ? 0 : 1;
    EXPECT_EQ(pencils, withChoices);

    QAbstractButton* pencil = pencilChips.first();  // "Remove what you just said"
    pencil->click();
    DropdownList* list = DropdownList::current();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->owner(), pencil);
    EXPECT_EQ(list->rowCount(), 5);
    list->pick(1);
    settle();
    EXPECT_EQ(saved.last().voice.secondPhrase.value(QStringLiteral("scratchThat")), QStringLiteral("Delete that"));
    EXPECT_TRUE(mentions(QStringLiteral("“Pellix, delete that”")));
    EXPECT_FALSE(mentions(QStringLiteral("“Pellix, never mind”")));

    // The pencil of an open list closes it and opens nothing.
    pencil = button(QStringLiteral("Edit"));
    pencil->click();
    ASSERT_NE(DropdownList::current(), nullptr);
    pencil->click();
    EXPECT_EQ(DropdownList::current(), nullptr);
}

TEST_F(WordPanels, EssentialCommandRowsTryTheirCommandAsSwitched)
{
    open(SettingsWindow::Panel::commands);
    TryArea* area = openTry(QStringLiteral("“Pellix, scratch that”"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->box->placeholder(), QStringLiteral("We ship on Friday. Pellix, scratch that."));
    typeAndReturn(area, QStringLiteral("We ship on Friday. Pellix, scratch that."));
    EXPECT_EQ(area->text(), QString());
    EXPECT_FALSE(area->verdict->text().isEmpty());

    switchNamed(QStringLiteral("Start a new line"))->accessiblePress();
    area = openTry(QStringLiteral("“Pellix, new line”"));
    ASSERT_NE(area, nullptr);
    typeAndReturn(area, QStringLiteral("Dear Sam Pellix new line"));
    EXPECT_EQ(area->text(), QStringLiteral("Dear Sam Pellix new line")) << "a command switched off stays words";
    switchNamed(QStringLiteral("Start a new line"))->accessiblePress();
    area->wipe();
    typeAndReturn(area, QStringLiteral("Dear Sam Pellix new line"));
    EXPECT_EQ(area->text(), QStringLiteral("Dear Sam\n"));
}

TEST_F(WordPanels, PolishedTextShowsWhatRunsWithoutTheModelAndTheSwitchAlways)
{
    // The rules polish without the model: the switch, the level and the try
    // box are there, and the panel says what the rules alone leave in.
    open(SettingsWindow::Panel::polished);
    EXPECT_TRUE(says(QStringLiteral("The language model can’t run on this computer")));
    EXPECT_EQ(window->shownPolishLock, Polish::Lock::notThisMac);
    ASSERT_NE(switchNamed(QStringLiteral("Polished text")), nullptr);
    EXPECT_TRUE(says(PolishPanel::switchHelp(false)));
    for (const QLabel* label : shown<QLabel>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("exactly as"))) << "polishing still runs: "
                                                                              << label->text().toStdString();
    EXPECT_EQ(button(QStringLiteral("Open System Settings")), nullptr);
    EXPECT_TRUE(window->polishTry) << "the rules can be tried";
    EXPECT_EQ(shown<MenuButton>().size(), 1);
    // The example's correction needs the model: "It types" is what the rules give.
    EXPECT_EQ(window->polishAfter->text(), QStringLiteral("Can we meet at five, no wait, six?"));
    EXPECT_TRUE(says(QStringLiteral("With the language model: “Can we meet at six?”")));
    shown<MenuButton>().first()->onPick(QStringLiteral("light"));
    EXPECT_EQ(window->polishAfter->text(), QStringLiteral("Can we meet at five, no wait, six?"));
    EXPECT_FALSE(window->polishWithModel->isVisibleTo(window.get())) << "light never asks the model";
    shown<MenuButton>().first()->onPick(QStringLiteral("standard"));
    EXPECT_TRUE(window->polishWithModel->isVisibleTo(window.get()));

    // Without its downloaded model the panel says so and offers the download
    // in the row that fetches it, with its size and digest check.
    platform::FakeLanguageModel model;
    model.setAvailability(platform::LanguageModel::Availability::notEnabled);
    const testing_support::Installed<platform::LanguageModel> withModel(model);
    QStringList asked;
    window->hasSettingsPage = [&](const QString& address) {
        asked << address;
        return true;
    };
    open(SettingsWindow::Panel::polished);
    EXPECT_TRUE(says(QStringLiteral("Corrections need the language model")));
    EXPECT_TRUE(says(ModelStore::languageModel().detail));
    ASSERT_NE(button(QStringLiteral("Download")), nullptr);
    EXPECT_EQ(button(QStringLiteral("Open System Settings")), nullptr);
    EXPECT_TRUE(asked.isEmpty()) << "no system page is involved in a download";
    EXPECT_NE(switchNamed(QStringLiteral("Polished text")), nullptr);
    EXPECT_EQ(shown<TryArea>().size(), 1);
    EXPECT_EQ(shown<MenuButton>().size(), 1) << "the level can be chosen before the download";

    // While its file is checked: no download and nothing to open.
    model.setAvailability(platform::LanguageModel::Availability::notReady);
    open(SettingsWindow::Panel::polished);
    EXPECT_TRUE(says(QStringLiteral("Polished is getting ready")));
    EXPECT_EQ(button(QStringLiteral("Download")), nullptr);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_NE(switchNamed(QStringLiteral("Polished text")), nullptr);
    EXPECT_EQ(shown<MenuButton>().size(), 1);

    model.setAvailability(platform::LanguageModel::Availability::available);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activate);
    settle();
    EXPECT_FALSE(window->shownPolishLock) << "coming back rebuilds the panel for the new state";
    EXPECT_EQ(shown<SwitchRow>().size(), 1);
    EXPECT_TRUE(says(PolishPanel::switchHelp(true)));
    EXPECT_FALSE(window->polishWithModel->isVisibleTo(window.get()));
    EXPECT_FALSE(says(QStringLiteral("The language model is too slow on this computer")));

    // A pre-warm found a line slower than its limit: the panel says so, and
    // the level's example is what the rules alone make of it, with no word of
    // what the model would do.
    model.setLineSeconds(5.8);
    open(SettingsWindow::Panel::polished);
    EXPECT_TRUE(says(QStringLiteral("The language model is too slow on this computer")));
    EXPECT_TRUE(says(QStringLiteral("It took 5.8 seconds over a 30-word line, and a line waits for it at most 2.5, "
                                    "so lines are tidied by the rules alone until it runs in time.")));
    EXPECT_EQ(window->polishAfter->text(), PolishPanel::levelTexts(QStringLiteral("standard"), false).after);
    EXPECT_NE(window->polishAfter->text(), QStringLiteral("Can we meet at six?"));
    EXPECT_FALSE(window->polishWithModel->isVisibleTo(window.get()));
    shown<MenuButton>().first()->onPick(QStringLiteral("full"));
    EXPECT_EQ(window->polishAfter->text(), PolishPanel::levelTexts(QStringLiteral("full"), false).after);
    EXPECT_FALSE(window->polishWithModel->isVisibleTo(window.get()));
    shown<MenuButton>().first()->onPick(QStringLiteral("standard"));
    model.setLineSeconds(1.2);
    open(SettingsWindow::Panel::polished);
    EXPECT_FALSE(says(QStringLiteral("The language model is too slow on this computer")));
    EXPECT_EQ(window->polishAfter->text(), QStringLiteral("Can we meet at six?"));

    start.polishLevel = QStringLiteral("medium");
    window->refresh(start);
    settle();
    MenuButton* level = shown<MenuButton>().first();
    EXPECT_EQ(level->current(), QStringLiteral("standard"));
    level->onPick(QStringLiteral("full"));
    EXPECT_EQ(saved.last().polishLevel, QStringLiteral("full"));
    EXPECT_EQ(window->polishBefore->text(), QStringLiteral("You know, can we, like, meet at five, no wait, six?"));
    EXPECT_EQ(window->polishAfter->text(), QStringLiteral("Can we meet at six?"));
}

TEST_F(WordPanels, ThePolishTryBoxPolishesAtTheChosenLevelAndKeepsOnlyTheNewestLine)
{
    platform::FakeLanguageModel model;
    model.setAvailability(platform::LanguageModel::Availability::available);
    const testing_support::Installed<platform::LanguageModel> withModel(model);
    window->polishQueue = clock.makeQueue(QStringLiteral("pellix.polish"));
    open(SettingsWindow::Panel::polished);
    ASSERT_TRUE(window->polishTry);
    TryArea* area = window->polishTry;
    EXPECT_EQ(area->box->placeholder(), QStringLiteral("Um, let’s meet at five, no wait, six."));
    EXPECT_TRUE(says(QStringLiteral("Click the box, then dictate or type and press Return. Nothing is saved.")));

    area->box->setFocus();
    typeAndReturn(area, QStringLiteral("  Um, can we meet at six?"));
    EXPECT_EQ(area->text(), QStringLiteral("Um, can we meet at six?")) << "the line tried is the box's line";
    EXPECT_TRUE(area->verdict->text().isEmpty()) << "the answer comes from the polish queue";
    clock.runPending();
    EXPECT_EQ(area->verdict->text(), QStringLiteral("It types: Can we meet at six?"));

    area->run(QStringLiteral("We meet at six."), area);
    clock.runPending();
    EXPECT_EQ(area->verdict->text(), QStringLiteral("Already clean. It types as you said it."));
    area->run(QStringLiteral("Um, uh."), area);
    clock.runPending();
    EXPECT_EQ(area->verdict->text(), QStringLiteral("Nothing left to type."));

    // A newer line while one is still polishing: only the newer one's outcome shows.
    area->say(QString());
    area->run(QStringLiteral("Uh, first line."), area);
    area->run(QStringLiteral("We, we meet at six."), area);
    clock.runPending();
    EXPECT_EQ(area->verdict->text(), QStringLiteral("It types: We meet at six."));

    // A level change tries the box's line again at the new level.
    shown<MenuButton>().first()->onPick(QStringLiteral("light"));
    clock.runPending();
    EXPECT_EQ(area->verdict->text(), QStringLiteral("Already clean. It types as you said it."));
    ASSERT_EQ(saved.size(), 1) << "trying saves nothing; the level is saved";
    EXPECT_EQ(saved.last().polishLevel, QStringLiteral("light"));

    // A model too slow here is not waited for: the rules alone answer, as
    // they would for a dictated line.
    shown<MenuButton>().first()->onPick(QStringLiteral("standard"));
    clock.runPending();
    const size_t asked = model.asked().size();
    model.setLineSeconds(6.0);
    model.answer(QStringLiteral("Book the table for five people."));
    area->run(QStringLiteral("Book the table for four, no wait, five people."), area);
    clock.runPending();
    EXPECT_EQ(model.asked().size(), asked);
    EXPECT_EQ(area->verdict->text(), QStringLiteral("Already clean. It types as you said it."));
    model.setLineSeconds(1.0);
    area->run(QStringLiteral("Book the table for four, no wait, six people."), area);
    clock.runPending();
    EXPECT_EQ(model.asked().size(), asked + 1) << "timed in time again: the model is asked";
}

TEST_F(WordPanels, CorrectionsEditTheWordListAndThePauses)
{
    open(SettingsWindow::Panel::correcting);
    EXPECT_EQ(chips().size(), 3);
    EXPECT_EQ(window->vocabularyCountLabel->text(), QStringLiteral("3 words. Room for plenty more."));

    window->vocabularyField->setText(QStringLiteral("  "));
    QTest::keyClick(window->vocabularyField, Qt::Key_Return);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(window->vocabularyField->text(), QStringLiteral("  "));

    window->vocabularyField->setText(QStringLiteral("Kubernetes"));
    QTest::keyClick(window->vocabularyField, Qt::Key_Return);
    settle();
    EXPECT_EQ(saved.last().vocabulary, QStringLiteral("kubernetes, Pellix, Anna"));
    EXPECT_TRUE(window->vocabularyField->text().isEmpty());
    EXPECT_EQ(Analytics::counts().features.value(Analytics::key(Analytics::Feature::vocabularyEdit)), 1);

    // A chip's remove mark takes its word out.
    ASSERT_EQ(chips().size(), 3);
    EXPECT_EQ(chips().first()->word(), QStringLiteral("kubernetes"));
    chips().first()->removeMark()->click();
    settle();
    EXPECT_EQ(saved.last().vocabulary, QStringLiteral("Pellix, Anna"));
    EXPECT_EQ(window->vocabularyCountLabel->text(), QStringLiteral("2 words. Room for plenty more."));

    QStringList selections;
    for (MenuButton* menu : shown<MenuButton>())
        selections << menu->current();
    EXPECT_EQ(selections, (QStringList{"0.7", "0", "180", "90"}));
    shown<MenuButton>()[3]->onPick(QStringLiteral("300"));
    EXPECT_EQ(saved.last().voice.undoWindow, 300);

    // The commands try box at the foot of the panel.
    EXPECT_TRUE(says(QStringLiteral("Try it")));
    QList<TryArea*> tries = shown<TryArea>();
    ASSERT_EQ(tries.size(), 1);
    TryArea* area = tries.first();
    EXPECT_EQ(area->box->placeholder(), QStringLiteral("We ship on Friday. Pellix, scratch that."));
    area->box->setFocus();
    typeAndReturn(area, area->box->placeholder());
    EXPECT_EQ(area->text(), QString());
    EXPECT_FALSE(area->verdict->text().isEmpty());
    EXPECT_EQ(saved.size(), 3) << "trying saves nothing";
}

TEST_F(WordPanels, TheModelPanelListsEveryModelAndSwitchesTheModelInUse)
{
    for (const char* id : {"clear", "sharp"}) {
        const QString file = ModelStore::model(QString::fromUtf8(id)).url();
        testing_support::placeModelFile(file, "GGML");
    }
    open(SettingsWindow::Panel::model);
    QList<ModelRow*> rows = shown<ModelRow>();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->shown().actionTitle, QStringLiteral("Download")) << "Quick, not shipped, downloads";
    EXPECT_TRUE(rows[1]->shown().inUse);
    EXPECT_FALSE(rows[2]->shown().inUse);
    ModelDownloads* store = window->modelStore.get();

    rows[2]->tapped();  // "Use" on the downloaded sharp model
    settle();
    EXPECT_EQ(saved.last().voice.model, QStringLiteral("sharp"));
    EXPECT_EQ(Analytics::counts().features.value(Analytics::key(Analytics::Feature::modelSwitch)), 1);
    rows = shown<ModelRow>();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_FALSE(rows[1]->shown().inUse);
    EXPECT_TRUE(rows[2]->shown().inUse);
    EXPECT_EQ(window->modelStore.get(), store) << "downloads outlive the rebuilt rows";
}

} // namespace
