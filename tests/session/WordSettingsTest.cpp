// Each word panel of the settings window end to end: an edit in the window
// goes through the save callback into "settings.json", and the next
// dictation behaves by it.
#include "session/AppHarness.h"

#include "audio/Transcriber.h"
#include "platform/FakeLanguageModel.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Switches.h"
#include "settings_window/ModelRow.h"
#include "settings_window/TryArea.h"
#include "settings_window/SettingsWindow.h"
#include "support/Installed.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

using session_tests::AppHarness;

namespace {

SettingsWindow* openOn(AppHarness& h, SettingsWindow::Panel panel,
                       SettingsWindow::VoiceTab tab = SettingsWindow::VoiceTab::essentials)
{
    h.app->openSettings();
    SettingsWindow* window = h.app->settingsWindow.get();
    window->voiceTab = tab;
    window->show(panel);
    QCoreApplication::processEvents();  // new views show on the next turn
    return window;
}

template <typename T>
QList<T*> shown(QWidget* window)
{
    QList<T*> out;
    for (QWidget* child : window->findChildren<QWidget*>())
        if (T* view = dynamic_cast<T*>(child); view && view->isVisibleTo(window))
            out.push_back(view);
    return out;
}

// One segment said and transcribed as `heard`, outside any session.
void dictate(AppHarness& h, const QString& heard)
{
    h.app->handle(heard, false, std::nullopt, false, false, std::nullopt);
    h.settle();
}

} // namespace

TEST(WordSettings, ANewPersonalPhraseIsTypedByTheNextDictation)
{
    AppHarness h;
    SettingsWindow* window = openOn(h, SettingsWindow::Panel::commands, SettingsWindow::VoiceTab::yours);
    window->customPhraseField->setText(QStringLiteral("Pellix, sign off"));
    window->customValueField->setText(QStringLiteral("Best wishes,\nSam"));
    for (QAbstractButton* button : shown<QAbstractButton>(window))
        if (button->text() == QStringLiteral("Add command"))
            button->click();
    h.settle();

    const auto custom = Settings::load().voice.custom;
    ASSERT_FALSE(custom.isEmpty());
    EXPECT_EQ(custom.last().phrase, QStringLiteral("sign off"));
    dictate(h, QStringLiteral("Thanks for today. Pellix sign off"));
    EXPECT_EQ(h.typed(), QStringLiteral("Thanks for today. Best wishes,\nSam "));
}

TEST(WordSettings, ASwitchedOffCommandIsTypedAsWords)
{
    AppHarness h;
    SettingsWindow* window = openOn(h, SettingsWindow::Panel::commands);
    for (BrandSwitch* toggle : shown<BrandSwitch>(window))
        if (toggle->accessibleName() == QStringLiteral("Start a new line"))
            toggle->accessiblePress();
    h.settle();

    EXPECT_EQ(Settings::load().voice.disabled, QStringList{"newLine"});
    dictate(h, QStringLiteral("Dear Sam Pellix new line"));
    EXPECT_EQ(h.typed(), QStringLiteral("Dear Sam Pellix new line "));
}

TEST(WordSettings, ANewWordPrimesTheNextTranscription)
{
    AppHarness h;
    SettingsWindow* window = openOn(h, SettingsWindow::Panel::correcting);
    window->vocabularyField->setText(QStringLiteral("Kubernetes"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window->vocabularyField, &enter);
    h.settle();
    EXPECT_TRUE(Settings::load().vocabulary.startsWith(QStringLiteral("Kubernetes, ")));

    h.app->shortcutPressed();
    h.willHear(QStringLiteral("We run it on Kubernetes."));
    h.say();
    h.quiet(1.0);
    h.run();
    ASSERT_FALSE(h.primed.isEmpty());
    EXPECT_TRUE(Transcriber::whisperPrompt(h.primed.last().vocabulary)
                    .startsWith(QStringLiteral("Hello, welcome. Kubernetes, ")));
    EXPECT_EQ(h.primed.last().spelling, h.app->settings.spelling) << "the user's spelling rules go along";
}

TEST(WordSettings, APickedModelTranscribesTheNextTake)
{
    AppHarness h;
    const QString sharp = ModelStore::model(QStringLiteral("sharp")).url();
    testing_support::placeModelFile(sharp, "GGML");
    SettingsWindow* window = openOn(h, SettingsWindow::Panel::model);
    for (ModelRow* row : shown<ModelRow>(window))
        if (row->shown().actionTitle == QStringLiteral("Use") && !row->shown().inUse)
            row->tapped();
    h.settle();
    EXPECT_EQ(Settings::load().voice.model, QStringLiteral("sharp"));

    h.app->shortcutPressed();
    h.willHear(QStringLiteral("Sharper now."));
    h.say();
    h.quiet(1.0);
    h.run();
    ASSERT_FALSE(h.primed.isEmpty());
    EXPECT_EQ(h.primed.last().model, sharp);
}

TEST(WordSettings, TheScratchThatTimePickedAppliesToWhatWasJustTyped)
{
    AppHarness h;
    SettingsWindow* window = openOn(h, SettingsWindow::Panel::correcting);
    QList<MenuButton*> menus = shown<MenuButton>(window);
    ASSERT_EQ(menus.size(), 4);
    menus[3]->onPick(QStringLiteral("30"));
    h.settle();
    EXPECT_EQ(Settings::load().voice.undoWindow, 30);

    dictate(h, QStringLiteral("We ship on Friday."));
    h.advance(40);
    dictate(h, QStringLiteral("Pellix scratch that"));
    EXPECT_EQ(h.typed(), QStringLiteral("We ship on Friday. ")) << "too late to take back after 30 seconds";

    menus = shown<MenuButton>(window);
    menus[3]->onPick(QStringLiteral("90"));
    h.settle();
    dictate(h, QStringLiteral("Pellix scratch that"));
    EXPECT_EQ(h.typed(), QString());
}

TEST(WordSettings, PolishedTextAndItsLevelTidyTheNextDictation)
{
    platform::FakeLanguageModel model;  // fails every request: the rules alone polish
    const testing_support::Installed<platform::LanguageModel> withModel(model);
    {
        AppHarness h;
        SettingsWindow* window = openOn(h, SettingsWindow::Panel::polished);
        QList<SwitchRow*> rows = shown<SwitchRow>(window);
        ASSERT_EQ(rows.size(), 1);
        rows.first()->toggle()->accessiblePress();
        h.settle();
        EXPECT_TRUE(Settings::load().polished);
        dictate(h, QStringLiteral("Um, we, we meet at six."));
        EXPECT_EQ(h.typed(), QStringLiteral("We meet at six. "));

        shown<MenuButton>(window).first()->onPick(QStringLiteral("light"));
        h.settle();
        EXPECT_EQ(Settings::load().polishLevel, QStringLiteral("light"));
        dictate(h, QStringLiteral("Um, we, we meet at six."));
        EXPECT_EQ(h.typed(), QStringLiteral("We meet at six. We, we meet at six. ")) << "light keeps repeated words";
    }
}
