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
#include "settings_window/PhrasesTextField.h"
#include "settings_window/PolishPanel.h"
#include "settings_window/SettingsWindow.h"
#include "support/TestSupport.h"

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
        platform::Scheduler::install(&clock);
        platform::KeyOrigin::install(&origin);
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
        platform::LanguageModel::install(nullptr);
        platform::KeyOrigin::install(nullptr);
        platform::Scheduler::install(nullptr);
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
        QList<T*> out;
        for (QWidget* child : window->findChildren<QWidget*>())
            if (T* view = dynamic_cast<T*>(child); view && view->isVisibleTo(window.get()))
                out.push_back(view);
        return out;
    }
    QAbstractButton* button(const QString& text) const
    {
        for (QAbstractButton* candidate : shown<QAbstractButton>())
            if (candidate->text() == text || candidate->accessibleName() == text)
                return candidate;
        return nullptr;
    }
    BrandSwitch* switchNamed(const QString& name) const
    {
        for (BrandSwitch* toggle : shown<BrandSwitch>())
            if (toggle->accessibleName() == name)
                return toggle;
        return nullptr;
    }
    bool says(const QString& text) const
    {
        for (QLabel* label : shown<QLabel>())
            if (label->text() == text)
                return true;
        return false;
    }
    // Also inside a label's markup (bullet points).
    bool mentions(const QString& text) const
    {
        for (QLabel* label : shown<QLabel>())
            if (label->text().contains(text))
                return true;
        return false;
    }
    QList<Chip*> chips() const { return shown<Chip>(); }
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
    const int pencils = int(shown<IconChip>().size());
    int withChoices = 0;
    for (const auto& row : VoiceCommands::listed())
        withChoices += row.choices().isEmpty() ? 0 : 1;
    EXPECT_EQ(pencils, withChoices);

    IconChip* pencil = shown<IconChip>().first();  // "Remove what you just said"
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
    pencil = shown<IconChip>().first();
    pencil->click();
    ASSERT_NE(DropdownList::current(), nullptr);
    pencil->click();
    EXPECT_EQ(DropdownList::current(), nullptr);
}

TEST_F(WordPanels, PolishedTextShowsTheLockHereAndTheSwitchWithAModel)
{
    open(SettingsWindow::Panel::polished);
    EXPECT_TRUE(says(QStringLiteral("Polished isn’t available on this computer")));
    EXPECT_EQ(window->shownPolishLock, Polish::Lock::notThisMac);
    EXPECT_EQ(switchNamed(QStringLiteral("Polished text")), nullptr);
    EXPECT_EQ(button(QStringLiteral("Open System Settings")), nullptr);

    platform::FakeLanguageModel model;
    model.setAvailability(platform::LanguageModel::Availability::notEnabled);
    platform::LanguageModel::install(&model);
    open(SettingsWindow::Panel::polished);
    ASSERT_NE(button(QStringLiteral("Open System Settings")), nullptr);
    button(QStringLiteral("Open System Settings"))->click();
    EXPECT_EQ(opened, QStringList{PolishPanel::intelligenceAddress()});

    model.setAvailability(platform::LanguageModel::Availability::available);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activate);
    settle();
    EXPECT_FALSE(window->shownPolishLock) << "coming back rebuilds the panel for the new state";
    EXPECT_EQ(shown<SwitchRow>().size(), 1);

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
}

TEST_F(WordPanels, TheModelPanelListsDownloadsAndSwitchesTheModelInUse)
{
    for (const char* id : {"clear", "sharp"}) {
        const QString file = ModelStore::model(QString::fromUtf8(id)).url();
        QDir().mkpath(QFileInfo(file).path());
        testing_support::writeFile(file, "GGML");
    }
    open(SettingsWindow::Panel::model);
    QList<ModelRow*> rows = shown<ModelRow>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0]->shown().inUse);
    EXPECT_FALSE(rows[1]->shown().inUse);
    ModelDownloads* store = window->modelStore.get();

    rows[1]->tapped();  // "Use" on the downloaded sharp model
    settle();
    EXPECT_EQ(saved.last().voice.model, QStringLiteral("sharp"));
    EXPECT_EQ(Analytics::counts().features.value(Analytics::key(Analytics::Feature::modelSwitch)), 1);
    rows = shown<ModelRow>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows[0]->shown().inUse);
    EXPECT_TRUE(rows[1]->shown().inUse);
    EXPECT_EQ(window->modelStore.get(), store) << "downloads outlive the rebuilt rows";
}

} // namespace
