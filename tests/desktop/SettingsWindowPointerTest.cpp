// The settings window driven with the pointer under the desktop's window
// manager: every press goes through the X server at the control's place on
// the screen, so it meets Qt's hit-testing through the window's coloured
// bands as a person's click does.
#include "audio/ModelStore.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/SegmentTabs.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/Switches.h"
#include "settings_window/ModelRow.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/WindowProbe.h"
#include "support/TestSupport.h"
#include "Screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "Pointer.h"

using testing_desktop::eventually;
using testing_desktop::keepScreenshot;
using testing_desktop::Pointer;

namespace {

class SettingsWindowPointer : public ::testing::Test {
protected:
    SettingsWindowPointer()
    {
        window = std::make_unique<SettingsWindow>(
            start, [this](const Settings& copy) { saved.push_back(copy); }, [this] { ++references; }, [] {}, [] {});
        window->openAddress = [](const QString&) { return true; };
        window->showWindow();
    }

    bool showing(SettingsWindow::Panel panel) const { return window->current == panel; }
    template <typename T>
    QList<T*> shown() const
    {
        return window_probe::shown<T>(window.get());
    }

    testing_support::TempSupport support;
    Settings start = Settings::fallback();
    Pointer pointer;
    std::unique_ptr<SettingsWindow> window;
    QList<Settings> saved;
    int references = 0;
};

} // namespace

TEST_F(SettingsWindowPointer, SidebarEntriesAndTabsAnswerClicks)
{
    ASSERT_TRUE(pointer.ready());
    ASSERT_TRUE(eventually([&] { return window->isActiveWindow(); }));
    for (SettingsWindow::Panel panel : SettingsWindow::panels()) {
        ASSERT_TRUE(pointer.click(window->sidebarButtons[panel]));
        EXPECT_TRUE(eventually([&] { return showing(panel); })) << SettingsWindow::title(panel).toStdString();
        EXPECT_TRUE(window->sidebarButtons[panel]->selected());
    }

    // Voice Actions opens on the Essential tab; a click picks another.
    ASSERT_TRUE(pointer.click(window->sidebarButtons[SettingsWindow::Panel::commands]));
    ASSERT_TRUE(eventually([&] { return showing(SettingsWindow::Panel::commands); }));
    SegmentTabs* tabs = testing_desktop::appear([&] { return shown<SegmentTabs>().value(0); });
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->segments().size(), 3u);
    ASSERT_TRUE(pointer.click(tabs->segments()[0]));
    EXPECT_TRUE(eventually([&] { return window->voiceTab == SettingsWindow::VoiceTab::yours; }));
    keepScreenshot(window.get(), "settings-personal-tab");

    // The footer's link.
    ASSERT_TRUE(pointer.click(testing_desktop::appear([&] { return window_probe::button(window.get(), "What can I say?"); })));
    EXPECT_TRUE(eventually([&] { return references == 1; }));
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(SettingsWindowPointer, SwitchAndMenuButtonChangeTheSettings)
{
    ASSERT_TRUE(pointer.ready());
    ASSERT_TRUE(pointer.click(window->sidebarButtons[SettingsWindow::Panel::general]));
    ASSERT_TRUE(eventually([&] { return showing(SettingsWindow::Panel::general); }));

    BrandSwitch* pause = testing_desktop::appear(
        [&] { return window_probe::switchNamed(window.get(), QStringLiteral("Pause music while dictating")); });
    ASSERT_TRUE(pause);
    window->scroll->ensureWidgetVisible(pause);
    ASSERT_TRUE(pointer.click(pause));
    ASSERT_TRUE(eventually([&] { return !saved.isEmpty(); })) << "the switch answers the click";
    EXPECT_EQ(saved.last().pauseMedia, !start.pauseMedia);
    EXPECT_EQ(pause->isOn(), !start.pauseMedia);

    // The sound menu opens its list under itself; a click on a row picks it.
    MenuButton* sound = testing_desktop::appear([&] { return window_probe::menuShowing(window.get(), start.sounds.start); });
    ASSERT_TRUE(sound);
    window->scroll->ensureWidgetVisible(sound);
    ASSERT_TRUE(pointer.click(sound));
    ASSERT_TRUE(eventually([] { return DropdownList::current() != nullptr; })) << "the menu button opens its list";
    DropdownList* list = DropdownList::current();
    QWidget* glass = nullptr;
    for (QWidget* row : list->findChildren<QWidget*>())
        if (row->accessibleName() == QStringLiteral("Glass"))
            glass = row;
    ASSERT_TRUE(glass);
    eventually([&] { return list->windowOpacity() >= 1.0; }); // faded in
    keepScreenshot(window.get(), "settings-sound-menu");
    keepScreenshot(list, "settings-sound-list");
    ASSERT_TRUE(pointer.click(glass));
    ASSERT_TRUE(eventually([&] { return saved.last().sounds.start == QStringLiteral("Glass"); }));
    EXPECT_EQ(sound->current(), QStringLiteral("Glass"));
    EXPECT_TRUE(eventually([] { return DropdownList::current() == nullptr; })) << "picking closes the list";
}

TEST_F(SettingsWindowPointer, TheModelRowsButtonChoosesTheModel)
{
    ASSERT_TRUE(pointer.ready());
    // A downloaded model that is not in use offers "Use".
    const ModelStore::Model& sharp = ModelStore::model(QStringLiteral("sharp"));
    ASSERT_NE(start.voice.model, sharp.id);
    testing_support::placeModelFile(sharp.url(), "model");

    ASSERT_TRUE(pointer.click(window->sidebarButtons[SettingsWindow::Panel::model]));
    ASSERT_TRUE(eventually([&] { return showing(SettingsWindow::Panel::model); }));
    ModelRow* row = testing_desktop::appear([&]() -> ModelRow* {
        for (ModelRow* candidate : shown<ModelRow>())
            if (candidate->shown().actionTitle == QStringLiteral("Use"))
                return candidate;
        return nullptr;
    });
    ASSERT_TRUE(row);
    keepScreenshot(window.get(), "settings-model");
    window->scroll->ensureWidgetVisible(row->actionButton());
    ASSERT_TRUE(pointer.click(row->actionButton()));
    ASSERT_TRUE(eventually([&] { return !saved.isEmpty(); })) << "the row's button answers the click";
    EXPECT_EQ(saved.last().voice.model, sharp.id);
}
