#include "platform/FakeTray.h"
#include "presentation/Brand.h"
#include "session/StatusMenu.h"

#include <QImage>
#include <QMap>

#include <gtest/gtest.h>

namespace {

using Icon = StatusMenu::IconState;
using Bird = StatusMenu::BirdState;

QStringList titles(const QList<platform::TrayItem>& items)
{
    QStringList out;
    for (const auto& item : items)
        out << (item.isSeparator ? QStringLiteral("---") : item.title);
    return out;
}

StatusMenu::Facts ready()
{
    StatusMenu::Facts f;
    f.hasFrontmost = true;
    f.frontmostName = QStringLiteral("Text Editor");
    f.capability = TextCapability::full;
    f.shortcutLabel = QStringLiteral("Super+E");
    return f;
}

} // namespace

TEST(StatusMenuRules, IconAndBirdStates)
{
    struct Case {
        bool idle, working, mic, ax, session;
        Icon icon;
        Bird bird;
        QString description;
    };
    const Case cases[] = {
        {false, false, true, true, true, Icon::listening, Bird::listening, "Pellix — listening"},
        {false, true, true, true, false, Icon::working, Bird::working, "Pellix — working"},
        // Working while a session is on: the bird keeps listening.
        {false, true, true, true, true, Icon::working, Bird::listening, "Pellix — working"},
        {true, false, true, true, false, Icon::ready, Bird::idle, "Pellix"},
        {true, false, true, true, true, Icon::ready, Bird::listening, "Pellix"},
        {true, false, false, true, false, Icon::needsAttention, Bird::idle, "Pellix — needs attention"},
        {true, false, true, false, false, Icon::needsAttention, Bird::idle, "Pellix — needs attention"},
        {true, false, false, false, true, Icon::needsAttention, Bird::listening, "Pellix — needs attention"},
        // Not idle wins over missing permissions.
        {false, false, false, false, false, Icon::listening, Bird::listening, "Pellix — listening"},
    };
    for (const Case& c : cases) {
        const Icon icon = StatusMenu::iconState(c.idle, c.working, {c.mic, c.ax});
        EXPECT_EQ(icon, c.icon) << c.description.toStdString();
        EXPECT_EQ(StatusMenu::birdState(icon, c.session), c.bird) << c.description.toStdString();
        EXPECT_EQ(StatusMenu::description(icon), c.description);
    }
}

TEST(StatusMenuRules, StatusLine)
{
    struct Case {
        std::function<void(StatusMenu::Facts&)> change;
        QString line;
    };
    const Case cases[] = {
        {[](auto& f) { f.permissions = {false, false}; }, "Microphone is off. Pellix can’t hear you."},
        {[](auto& f) { f.permissions.accessibility = false; }, "Accessibility is off. Your words are on the clipboard."},
        {[](auto& f) { f.hasFrontmost = false; }, "Ready"},
        {[](auto& f) { f.frontmostIsSelf = true; }, "Ready. Switch to the app you want to dictate into."},
        {[](auto&) {}, "Text Editor · full control"},
        {[](auto& f) { f.capability = TextCapability::verified; }, "Text Editor · verified"},
        {[](auto& f) {
             f.frontmostName = "Files";
             f.capability = TextCapability::typingOnly;
         },
         "Files · typing only"},
        {[](auto& f) { f.frontmostName.clear(); }, "This app · full control"},
    };
    for (const Case& c : cases) {
        StatusMenu::Facts f = ready();
        c.change(f);
        EXPECT_EQ(StatusMenu::statusText(f), c.line);
    }
}

TEST(StatusMenuRules, MenuItemsInOrder)
{
    StatusMenu::Hooks hooks;
    StatusMenu::Facts f = ready();
    auto menu = StatusMenu::items(f, hooks);
    EXPECT_EQ(titles(menu), (QStringList{"Text Editor · full control", "---", "Start Listening   Super+E", "---",
                                         "Show Floating Bird", "What Can I Say?", "Quick Test", "Get Started",
                                         "Settings", "Check for Updates", "---", "Quit Pellix"}));
    EXPECT_FALSE(menu[0].enabled);
    for (int i = 1; i < menu.size(); ++i)
        EXPECT_TRUE(menu[i].isSeparator || menu[i].enabled) << menu[i].title.toStdString();
    EXPECT_FALSE(menu[2].checked);
    // Only Settings and Quit have key combinations.
    for (const auto& item : menu) {
        const QString want = item.title == "Settings" ? "Ctrl+," : item.title == "Quit Pellix" ? "Ctrl+Q" : "";
        EXPECT_EQ(item.shortcut, want) << item.title.toStdString();
    }

    f.permissions.microphone = false;
    f.sessionOn = true;
    f.birdVisible = true;
    f.belowMinimum = true;
    menu = StatusMenu::items(f, hooks);
    EXPECT_EQ(titles(menu), (QStringList{"Microphone is off. Pellix can’t hear you.", "Fix Permissions", "---",
                                         "Stop Listening   Super+E", "---", "Hide Floating Bird", "What Can I Say?",
                                         "Quick Test", "Get Started", "Settings", "Update Required…", "---",
                                         "Quit Pellix"}));
    EXPECT_TRUE(menu[1].enabled);
    EXPECT_TRUE(menu[3].checked);
}

TEST(StatusMenuRules, EachItemRunsItsHook)
{
    QStringList ran;
    StatusMenu::Hooks hooks;
    auto note = [&](const char* name) { return [&ran, name] { ran << name; }; };
    hooks.toggleSession = note("toggleSession");
    hooks.fixPermissions = note("fixPermissions");
    hooks.toggleBird = note("toggleBird");
    hooks.showReference = note("showReference");
    hooks.runSelfTest = note("runSelfTest");
    hooks.startTour = note("startTour");
    hooks.openSettings = note("openSettings");
    hooks.checkForUpdates = note("checkForUpdates");
    hooks.quit = note("quit");
    StatusMenu::Facts f = ready();
    f.permissions.accessibility = false;
    const QMap<QString, QString> want = {
        {"Fix Permissions", "fixPermissions"}, {"Start Listening   Super+E", "toggleSession"},
        {"Show Floating Bird", "toggleBird"},  {"What Can I Say?", "showReference"},
        {"Quick Test", "runSelfTest"},         {"Get Started", "startTour"},
        {"Settings", "openSettings"},          {"Check for Updates", "checkForUpdates"},
        {"Quit Pellix", "quit"},
    };
    for (const auto& item : StatusMenu::items(f, hooks)) {
        if (item.isSeparator || !item.enabled)
            continue;
        ran.clear();
        ASSERT_TRUE(item.action) << item.title.toStdString();
        item.action();
        EXPECT_EQ(ran, QStringList{want.value(item.title)}) << item.title.toStdString();
    }
}

TEST(StatusMenu, ClickStopsWhatRecordsElseOpensTheMenu)
{
    auto tray = std::make_unique<platform::FakeTray>();
    platform::FakeTray& fake = *tray;
    StatusMenu menu(std::move(tray));
    bool session = false, recording = false;
    QStringList ran;
    menu.hooks.sessionOn = [&] { return session; };
    menu.hooks.recording = [&] { return recording; };
    menu.hooks.stopSession = [&] { ran << "stopSession"; };
    menu.hooks.toggle = [&] { ran << "toggle"; };
    menu.hooks.facts = [&] {
        StatusMenu::Facts f = ready();
        f.sessionOn = session;
        return f;
    };
    menu.create();
    EXPECT_TRUE(fake.shown);
    EXPECT_EQ(fake.toolTip, "Pellix");

    session = true;
    recording = true; // a session records too: the session is stopped
    fake.click();
    EXPECT_EQ(ran, QStringList{"stopSession"});
    session = false;
    fake.click();
    EXPECT_EQ(ran, (QStringList{"stopSession", "toggle"}));
    EXPECT_EQ(fake.popUps, 0);

    recording = false;
    fake.click();
    EXPECT_EQ(fake.popUps, 1);
    EXPECT_EQ(fake.lastMenu.at(2).title, "Start Listening   Super+E");
    // The host's own menu is built for the moment it opens.
    session = true;
    EXPECT_EQ(fake.menu().at(2).title, "Stop Listening   Super+E");
}

TEST(StatusMenu, IconFollowsStateAndMirrorsTheBird)
{
    auto tray = std::make_unique<platform::FakeTray>();
    platform::FakeTray& fake = *tray;
    StatusMenu menu(std::move(tray));
    StatusMenu::Permissions permissions;
    bool session = false;
    QList<Bird> bird;
    menu.hooks.permissions = [&] { return permissions; };
    menu.hooks.sessionOn = [&] { return session; };
    menu.hooks.onBirdState = [&](Bird b) { bird << b; };

    session = true;
    menu.setIcon(false, false);
    EXPECT_EQ(menu.state(), Icon::listening);
    EXPECT_EQ(fake.toolTip, "Pellix — listening");
    // The listening icon is the menu-bar picture in the accent colour.
    const QImage image = fake.icon.pixmap(QSize(36, 36)).toImage();
    bool accent = false;
    for (int y = 0; y < image.height() && !accent; ++y)
        for (int x = 0; x < image.width() && !accent; ++x)
            accent = qAlpha(image.pixel(x, y)) == 255 && QColor(image.pixel(x, y)).rgb() == Brand::accent().rgb();
    EXPECT_TRUE(accent);

    session = false;
    permissions.microphone = false;
    menu.setIcon(true, false);
    EXPECT_EQ(menu.state(), Icon::needsAttention);
    EXPECT_EQ(fake.toolTip, "Pellix — needs attention");
    EXPECT_EQ(bird, (QList<Bird>{Bird::listening, Bird::idle}));
}
