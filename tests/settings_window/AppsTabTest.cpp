// The Apps tab and its app list: the enable rule, the try box's verdicts,
// destination checks, short names, search and counts as tables; then the tab
// itself offscreen over a private set of installed apps.
#include "actions/ActionRunner.h"
#include "actions/AppControl.h"
#include "actions/VoiceActions.h"
#include "foundation/AppCatalog.h"
#include "platform/FakeAppWindows.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeKeyOrigin.h"
#include "platform/FakeScheduler.h"
#include "presentation/Feedback.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/FakeDialogs.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/AppCommands.h"
#include "settings_window/AppsTab.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/TryArea.h"
#include "support/Installed.h"
#include "support/TestSupport.h"
#include "WindowProbe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using Kind = VoiceActions::Destination::Kind;

namespace {

Settings withOn(QStringList on, bool appsOff = false)
{
    Settings s = Settings::fallback();
    s.actions.on = std::move(on);
    s.actions.appsOff = appsOff;
    return s;
}

} // namespace

TEST(AppsTab, EnableRule)
{
    struct Case {
        const char* key;
        QStringList on;
        bool appsOff;
        bool enabled;
    } cases[] = {
        {"apps", {}, false, true},
        {"apps", {"apps"}, true, false},
        {"remind", {}, false, false},
        {"remind", {"remind"}, false, true},
        {"journal", {"remind", "journal"}, true, true},
        {"send", {"send"}, false, false}, // held back whatever the settings say
        {"calendar", {"calendar"}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppsTab::isEnabled(c.key, withOn(c.on, c.appsOff)), c.enabled) << c.key;
}

TEST(AppsTab, ShowsThreeActionsAndNoSendRowWhileSendIsHeld)
{
    QStringList keys;
    for (const auto& row : AppsTab::shown())
        keys << row.key;
    EXPECT_EQ(keys, (QStringList{"remind", "note", "journal"}));
    EXPECT_FALSE(AppsTab::sendOffered());
    EXPECT_EQ(AppsTab::tryPhrase(AppsTab::shown().first()), "Pellix, open reminders.");
    EXPECT_EQ(AppsTab::tryPhrase({"x", "Journal", "", {}}), "Pellix, journal.");
}

TEST(AppsTab, TryVerdicts)
{
    VoiceActions::installedApps = [] { return QStringList{"Calculator"}; };
    struct Case {
        const char* text;
        QStringList on;
        bool appsOff;
        const char* said;
        bool runs;
    } cases[] = {
        {"Pellix, open reminders", {"remind"}, false, "Opening Reminders.", true},
        {"Pellix, open reminders", {}, false, "Opens Reminders. It’s off for now, so switch it on first.", false},
        {"Pellix, remind me to buy milk tomorrow", {}, false, nullptr, false},
        {"open reminders", {"remind"}, false, "No “Pellix” first, so this would just be typed.", false},
        {"Pellix, open Calculator", {}, false, "Opening Calculator.", true},
        {"Pellix, open Calculator", {}, true, "Opens Calculator. It’s off for now, so switch it on first.", false},
        {"Pellix, sing me a song about boats", {"remind", "note", "journal"}, false,
         "That isn’t an action Pellix knows yet.", false},
        {"Pellix, journal long day", {"journal"}, false, nullptr, false},
    };
    for (const Case& c : cases) {
        const auto verdict = AppsTab::tryRequest(c.text, withOn(c.on, c.appsOff));
        if (c.said)
            EXPECT_EQ(verdict.said, QString(c.said)) << c.text;
        EXPECT_EQ(verdict.run.has_value(), c.runs) << c.text;
    }
    // A reminder is previewed, never made; switched off it says so after the preview.
    const auto off = AppsTab::tryRequest("Pellix, remind me to buy milk tomorrow", withOn({}));
    EXPECT_TRUE(off.said.startsWith("Adds a reminder: ")) << off.said.toStdString();
    EXPECT_TRUE(off.said.endsWith(". It’s off for now, so switch it on first."));
    const auto on = AppsTab::tryRequest("Pellix, journal long day", withOn({"journal"}));
    EXPECT_FALSE(on.said.contains("off for now"));
    VoiceActions::installedApps = nullptr;
}

TEST(AppsTab, DestinationChecks)
{
    const QList<VoiceActions::Destination> stored{{"Notion", Kind::webhook, "https://hooks.example/a"},
                                                  {"team-log", Kind::shortcut, "log"}};
    struct Case {
        const char* name;
        Kind kind;
        const char* target;
        const char* problem; // nullptr: accepted
    } cases[] = {
        {"one two three four", Kind::shortcut, "run", nullptr},
        {"one two three four five", Kind::shortcut, "run", "Keep the name to four words or fewer."},
        {"  ...  ", Kind::shortcut, "run", "Give it a name you'll say, like Notion."},
        {"  notion ", Kind::shortcut, "run", "You already have one called notion."},
        {"team log", Kind::shortcut, "run", nullptr}, // hyphens stay inside words
        {"Drive", Kind::webhook, " https://example.com/hook ", nullptr},
        {"Drive", Kind::webhook, "http://localhost:5678/hook", nullptr},
        {"Drive", Kind::webhook, "http://127.0.0.1/hook", nullptr},
        {"Drive", Kind::webhook, "http://example.com/hook",
         "Paste the full https address. Plain http only works for this computer (localhost)."},
        {"Drive", Kind::webhook, "ftp://example.com/",
         "Paste the full https address. Plain http only works for this computer (localhost)."},
        {"Drive", Kind::shortcut, "", "Put a Shortcut in your Shortcuts folder first, then pick it here."},
    };
    for (const Case& c : cases) {
        const auto problem = AppsTab::destinationProblem(c.name, c.kind, c.target, stored);
        if (c.problem)
            EXPECT_EQ(problem.value_or("accepted"), QString(c.problem)) << c.name;
        else
            EXPECT_FALSE(problem) << c.name << " " << problem->toStdString();
    }
    EXPECT_EQ(AppsTab::destinationHelp(stored[0]), "Posts to hooks.example");
    EXPECT_EQ(AppsTab::destinationHelp(stored[1]), "Runs the Shortcut “log”");
}

TEST(AppsTab, ShortPathsAndShortcuts)
{
    EXPECT_EQ(AppsTab::shortPath("/home/ann/Documents/Pellix", "/home/ann"), "~/Documents/Pellix");
    EXPECT_EQ(AppsTab::shortPath("/home/ann", "/home/ann"), "~");
    EXPECT_EQ(AppsTab::shortPath("/home/anna/notes", "/home/ann"), "/home/anna/notes");
    EXPECT_EQ(AppsTab::shortPath("/srv/journal", "/home/ann"), "/srv/journal");

    QTemporaryDir dir;
    auto make = [&](const QString& name, bool executable) {
        QFile file(dir.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    };
    make("post-to-notion", true);
    make("Archive", true);
    make("readme.txt", false);
    make(".hidden", true);
    QDir(dir.path()).mkdir("folder");
    EXPECT_EQ(AppsTab::installedShortcuts(dir.path()), (QStringList{"Archive", "post-to-notion"}));
    EXPECT_TRUE(AppsTab::installedShortcuts(dir.path() + "/missing").isEmpty());
}

TEST(AppCommands, ShortNames)
{
    struct Case {
        const char* name;
        QStringList others;
        const char* expected; // nullptr: none
    } cases[] = {
        {"Google Chrome", {}, "Chrome"},
        {"Google Chrome", {"Chrome Beta"}, "Chrome"},
        {"Google Chrome", {"Canary Chrome"}, nullptr},
        {"Adobe Photoshop 2025", {}, nullptr},
        {"JetBrains AI", {}, nullptr},
        {"Safari", {}, nullptr},
        {"Visual Studio Code", {}, "Code"},
        {"Text Editor", {}, nullptr}, // no maker word first
        {"mozilla  Firefox", {}, "Firefox"},
        {"mozilla Firefox", {"Mozilla Firefox"}, nullptr}, // another app, only the case differs
    };
    for (const Case& c : cases) {
        QStringList installed = c.others;
        installed << c.name;
        const auto got = AppCommands::shortName(c.name, installed);
        if (c.expected)
            EXPECT_EQ(got.value_or("none"), QString(c.expected)) << c.name;
        else
            EXPECT_FALSE(got) << c.name;
    }
}

TEST(AppCommands, CountsSearchesAndSwitches)
{
    EXPECT_EQ(AppCommands::countLine(12, 0), "All 12 on this computer. Switch one off and Pellix leaves it alone.");
    EXPECT_EQ(AppCommands::countLine(12, 3), "12 on this computer, 3 switched off.");

    const QList<AppCatalog::App> apps{{"Calculator", "a", {}}, {"Éditeur", "b", {}}, {"Files", "c", {}}};
    auto names = [](const QList<AppCatalog::App>& list) {
        QStringList out;
        for (const auto& app : list)
            out << app.name;
        return out;
    };
    EXPECT_EQ(names(AppCommands::matching(apps, "   \t")).size(), 3);
    EXPECT_EQ(names(AppCommands::matching(apps, " cAL ")), QStringList{"Calculator"});
    EXPECT_EQ(names(AppCommands::matching(apps, "édit")), QStringList{"Éditeur"});
    EXPECT_TRUE(AppCommands::matching(apps, "zz").isEmpty());
    EXPECT_EQ(AppCommands::nothingFound("  zz "), "  No app called “zz”.");

    EXPECT_EQ(AppCommands::detail(true, QString("Chrome")), "Switched off");
    EXPECT_EQ(AppCommands::detail(false, QString("Chrome")), "Open · Switch to · Hide · Quit · say “Chrome”");
    EXPECT_EQ(AppCommands::switched({"A", "B", "A"}, "A", false), (QStringList{"B", "A"}));
    EXPECT_EQ(AppCommands::switched({"A", "B", "A"}, "A", true), (QStringList{"B"}));
}

TEST(AppCommands, SampleCommandsNameInstalledProgramsOfAFittingKind)
{
    using Apps = QList<AppCatalog::App>;
    auto app = [](const char* name, const char* categories = "") {
        return AppCatalog::App{name, "x", {}, {}, QString(categories).split(';', Qt::SkipEmptyParts)};
    };
    struct Case {
        const char* name;
        Apps installed;
        QStringList expected; // open, switch to, hide, quit
    };
    const Case cases[] = {
        {"a desktop with a browser, a mail program and a player",
         {app("Archive Manager", "Utility"), app("Calculator", "Utility;Calculator"),
          app("Firefox ESR", "Network;WebBrowser"), app("Rhythmbox", "AudioVideo;Audio;Player"),
          app("Thunderbird", "Network;Email")},
         {"Calculator", "Firefox ESR", "Thunderbird", "Rhythmbox"}},
        {"no fitting kinds: other installed programs, none named twice",
         {app("Files"), app("Notes", "Utility"), app("Terminal"), app("Text Editor"), app("Xterm")},
         {"Files", "Terminal", "Text Editor", "Xterm"}},
        {"names as a person says them first: nothing in brackets, nothing long",
         {app("ImageMagick (display Q16)", "Graphics;Viewer"), app("GNU Image Manipulation Program", "Graphics"),
          app("Image Viewer", "Graphics"), app("Maps"), app("Clocks"), app("Weather")},
         {"Image Viewer", "Maps", "Clocks", "Weather"}},
        {"fewer programs than commands: named again rather than made up",
         {app("Files"), app("Terminal")}, {"Files", "Terminal", "Files", "Terminal"}},
    };
    for (const Case& c : cases) {
        const AppCommands::Examples names = AppCommands::examples(c.installed);
        EXPECT_EQ((QStringList{names.open, names.switchTo, names.hide, names.quit}), c.expected) << c.name;
    }
    const auto grid = AppCommands::grid(AppCommands::examples(cases[0].installed));
    ASSERT_EQ(grid.size(), 6);
    EXPECT_EQ(grid[1].sample, "“Pellix, switch to Firefox ESR”");
    EXPECT_EQ(grid[4].sample, "“Pellix, minimise this window”");
}

// ---- The tab offscreen --------------------------------------------------------

namespace {

class AppsTabPanel : public ::testing::Test {
protected:
    AppsTabPanel()
    {
        saved_ = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS")};
        qputenv("XDG_DATA_HOME", (apps.path() + "/home").toUtf8());
        qputenv("XDG_DATA_DIRS", (apps.path() + "/usr").toUtf8());
        for (const char* name : {"Calculator", "Google Chrome", "Files", "Visual Studio Code"})
            addApp(name);
        AppCatalog::resetForTesting();
    }
    ~AppsTabPanel() override
    {
        window.reset();
        qputenv("XDG_DATA_HOME", saved_[0]);
        qputenv("XDG_DATA_DIRS", saved_[1]);
        AppCatalog::resetForTesting();
    }
    void addApp(const QString& name)
    {
        testing_support::writeFile(apps.path() + "/usr/applications/" + QString(name).remove(' ') + ".desktop",
                                   "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true\n");
    }
    void open(Settings start)
    {
        window = std::make_unique<SettingsWindow>(
            start, [this](const Settings& copy) { saved.push_back(copy); }, [] {}, [] {}, [] {});
        window->requestAccess = [this](const QString& key, const QString&, auto done) {
            asked << key;
            done(grant, "Reminders", "Privacy_Reminders");
        };
        window->voiceTab = SettingsWindow::VoiceTab::apps;
        window->show(SettingsWindow::Panel::commands);
        window->showWindow();
        settle();
    }
    // Runs what the window handed to its queues, and the events that follow.
    void settle()
    {
        clock.runPending();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T>
    QList<T*> shown() const
    {
        return window_probe::shown<T>(window.get());
    }
    BrandSwitch* switchNamed(const QString& name) const { return window_probe::switchNamed(window.get(), name); }
    // The "Try it" chip that sits beside a switch.
    IconChip* tryBeside(const QString& switchName) const
    {
        BrandSwitch* toggle = switchNamed(switchName);
        if (!toggle)
            return nullptr;
        for (QWidget* view : toggle->parentWidget()->findChildren<QWidget*>())
            if (auto* chip = dynamic_cast<IconChip*>(view))
                return chip;
        return nullptr;
    }
    // Opens the drawer under a switch's row and gives its try box.
    TryArea* openTryBeside(const QString& switchName)
    {
        IconChip* chip = tryBeside(switchName);
        if (!chip)
            return nullptr;
        chip->click();
        settle();
        if (!window->openTry || !window->openTry->drawer)
            return nullptr;
        for (QWidget* view : window->openTry->drawer->findChildren<QWidget*>())
            if (auto* area = dynamic_cast<TryArea*>(view))
                return area;
        return nullptr;
    }
    bool says(const QString& text) const { return window_probe::says(window.get(), text); }
    QAbstractButton* button(const QString& text) const { return window_probe::button(window.get(), text); }
    QStringList appRows() const
    {
        QStringList out;
        for (BrandSwitch* toggle : shown<BrandSwitch>())
            if (window->appsList && window->appsList->isAncestorOf(toggle))
                out << toggle->accessibleName();
        return out;
    }

    testing_support::TempSupport support;
    QTemporaryDir apps;
    platform::FakeScheduler clock;
    platform::FakeKeyOrigin origin;
    Kit::FakeAlerts alerts;
    Kit::FakeOpener opener;
    std::unique_ptr<SettingsWindow> window;
    QList<Settings> saved;
    QStringList asked;
    bool grant = true;

private:
    QList<QByteArray> saved_;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::KeyOrigin> withOrigin{origin};
    testing_support::Installed<Kit::Alerts> withAlerts{alerts};
    testing_support::Installed<Kit::Opener> withOpener{opener};
};

} // namespace

TEST_F(AppsTabPanel, ActionSwitchesAskForAccessFirst)
{
    open(Settings::fallback());
    for (const char* title : {"Reminders", "Notes", "Journal"}) {
        ASSERT_TRUE(switchNamed(title)) << title;
        EXPECT_FALSE(switchNamed(title)->isOn());
    }
    EXPECT_FALSE(switchNamed("Send to your own Shortcut"));
    EXPECT_FALSE(says("Your Shortcuts and flows"));

    // Refused: back off, the message names what to allow, nothing saved.
    grant = false;
    switchNamed("Reminders")->accessiblePress();
    settle();
    EXPECT_EQ(asked, QStringList{"remind"});
    EXPECT_FALSE(switchNamed("Reminders")->isOn());
    EXPECT_TRUE(says("Pellix needs access to Reminders. Allow it in your system settings, then switch this on again."));
    EXPECT_TRUE(saved.isEmpty());

    // Asked again, granted: saved once.
    grant = true;
    switchNamed("Reminders")->accessiblePress();
    settle();
    EXPECT_EQ(asked, (QStringList{"remind", "remind"}));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().actions.on, QStringList{"remind"});
    EXPECT_FALSE(says("Pellix needs access to Reminders. Allow it in your system settings, then switch this on again."));

    switchNamed("Reminders")->accessiblePress();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved.last().actions.on.isEmpty());
}

TEST_F(AppsTabPanel, AppListSearchesAndSwitchesApps)
{
    open(Settings::fallback());
    EXPECT_EQ(appRows(), (QStringList{"Calculator", "Files", "Google Chrome", "Visual Studio Code"}));
    EXPECT_TRUE(says("All 4 on this computer. Switch one off and Pellix leaves it alone."));
    EXPECT_TRUE(says("Open · Switch to · Hide · Quit · say “Chrome”"));
    EXPECT_FALSE(button("Turn all on"));

    PaddedField* search = nullptr;
    for (PaddedField* field : shown<PaddedField>())
        if (field->placeholderText() == "Find an app")
            search = field;
    ASSERT_TRUE(search);
    search->setText("  fi ");
    settle();
    EXPECT_EQ(appRows(), QStringList{"Files"});
    search->setText("nothing here");
    settle();
    EXPECT_TRUE(appRows().isEmpty());
    EXPECT_TRUE(says("  No app called “nothing here”."));
    search->setText("");
    settle();

    switchNamed("Files")->accessiblePress();
    settle();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().actions.blockedApps, QStringList{"Files"});
    EXPECT_FALSE(switchNamed("Files")->isOn());
    EXPECT_TRUE(says("Switched off"));

    // A query survives a rebuild; the count line and "Turn all on" follow the record.
    window->appsQuery = "cal";
    window->show(SettingsWindow::Panel::commands);
    settle();
    EXPECT_EQ(appRows(), QStringList{"Calculator"});
    EXPECT_TRUE(says("4 on this computer, 1 switched off."));
    ASSERT_TRUE(button("Turn all on"));
    button("Turn all on")->click();
    settle();
    EXPECT_TRUE(saved.last().actions.blockedApps.isEmpty());
    EXPECT_FALSE(button("Turn all on"));
}

// Every installed app is a file to read: the tab shows at once, and the
// folders are read once, off the main thread, with the icons; the list and
// its count follow.
TEST_F(AppsTabPanel, AppListIsReadOffTheMainThread)
{
    window = std::make_unique<SettingsWindow>(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
    window->voiceTab = SettingsWindow::VoiceTab::apps;
    window->show(SettingsWindow::Panel::commands);
    EXPECT_TRUE(switchNamed("Apps by voice")) << "the tab is built";
    EXPECT_TRUE(appRows().isEmpty()) << "no folder was read on the main thread";
    EXPECT_FALSE(AppCatalog::known());
    settle();
    EXPECT_EQ(appRows(), (QStringList{"Calculator", "Files", "Google Chrome", "Visual Studio Code"}));
    EXPECT_TRUE(says("All 4 on this computer. Switch one off and Pellix leaves it alone."));

    // Shown again: the list as last read, then what is installed now.
    addApp("Maps");
    window->show(SettingsWindow::Panel::commands);
    EXPECT_EQ(appRows().size(), 4);
    settle();
    EXPECT_EQ(appRows().size(), 5);
    EXPECT_TRUE(says("All 5 on this computer. Switch one off and Pellix leaves it alone."));
}

TEST_F(AppsTabPanel, AppsByVoiceAsksBeforeGoingOff)
{
    open(Settings::fallback());
    BrandSwitch* toggle = switchNamed("Apps by voice");
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(toggle->isOn());
    toggle->accessiblePress();
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].question.message, "Turn off apps by voice?");
    alerts.answer(0); // Keep On
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(saved.isEmpty());

    toggle->accessiblePress();
    alerts.answer(1); // Turn Off
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.last().actions.appsOff);
    toggle->accessiblePress();
    EXPECT_FALSE(saved.last().actions.appsOff);
}

TEST_F(AppsTabPanel, JournalFolderShowsShortAndStoresTheFullPath)
{
    open(Settings::fallback());
    EXPECT_TRUE(says("~/Documents/Pellix"));
    ASSERT_TRUE(button("Show in Files"));
    button("Show in Files")->click();
    ASSERT_EQ(opener.folders.size(), 1u);
    EXPECT_EQ(opener.folders[0], QDir::homePath() + "/Documents/Pellix");

    QString startedIn;
    const QString chosen = apps.path() + "/journal";
    window->pickFolder = [&](const QString& start) -> std::optional<QString> {
        startedIn = start;
        return chosen;
    };
    button("Change…")->click();
    settle();
    EXPECT_EQ(startedIn, QDir::homePath() + "/Documents");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().actions.folder, chosen);
    EXPECT_EQ(window->voiceTab, SettingsWindow::VoiceTab::apps);
    EXPECT_TRUE(says(chosen));

    window->pickFolder = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    button("Change…")->click();
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(AppsTabPanel, EveryActionRowAndTheAppsCardHangATryBoxWithTheirExample)
{
    open(Settings::fallback());
    int chips = 0;
    for (IconChip* chip : shown<IconChip>())
        chips += chip->accessibleName() == "Try it";
    EXPECT_EQ(chips, 4);

    const struct {
        const char* row; // the switch the try chip sits beside
        const char* example;
    } rows[] = {
        {"Apps by voice", "Pellix, open Calculator."},
        {"Reminders", "Pellix, open reminders."},
        {"Notes", "Pellix, open notes."},
        {"Journal", "Pellix, open my journal."},
    };
    for (const auto& r : rows) {
        TryArea* area = openTryBeside(r.row);
        ASSERT_TRUE(area) << r.row;
        EXPECT_EQ(area->box->placeholder(), QString(r.example));
        EXPECT_TRUE(window->openTry->row->isAncestorOf(switchNamed(r.row))) << r.row;
        EXPECT_EQ(tryBeside(r.row)->accessibleName(), "Close the try box");
        EXPECT_EQ(QApplication::focusWidget(), area->box) << r.row;
    }
    // Opening one closed the others: a single drawer hangs in the panel.
    int drawers = 0;
    for (QWidget* view : shown<QWidget>())
        drawers += view->objectName() == "tryDrawer";
    EXPECT_EQ(drawers, 1);
}

TEST_F(AppsTabPanel, ActionsTryBoxOpensAppsForRealAndOnlyPreviewsTheRest)
{
    // The program's own runner and app control over the fake desktop.
    platform::FakeWorkspace workspace;
    platform::FakeAppWindows windows;
    platform::FakeLauncher launcher;
    AppControl control(workspace, windows, launcher, 4000);
    Feedback feedback;
    feedback.soundsOn = false;
    feedback.speech = Feedback::Speech::off;
    ActionRunner runner(feedback, clock);
    runner.useAppControl(control);
    QList<VoiceActions::Action> ran;
    struct Hooks {
        ~Hooks()
        {
            TryArea::runAction = [](const VoiceActions::Action&) {};
            VoiceActions::installedApps = [] { return QStringList(); };
        }
    } restore;
    TryArea::runAction = [&](const VoiceActions::Action& action) {
        ran << action;
        runner.run(action, window->settings.actions);
    };
    VoiceActions::installedApps = [] {
        QStringList names;
        for (const AppCatalog::App& app : AppCatalog::apps())
            names << app.name;
        return names;
    };

    open(Settings::fallback());
    TryArea* area = openTryBeside("Apps by voice");
    ASSERT_TRUE(area);
    QTest::keyClicks(area->box, "Pellix, open Calculator");
    QTest::keyClick(area->box, Qt::Key_Return);
    clock.runPending();
    EXPECT_EQ(area->verdict->text(), "Opening Calculator.");
    EXPECT_EQ(area->text(), "Pellix, open Calculator");
    ASSERT_EQ(ran.size(), 1);
    // Started from its .desktop entry, as the launcher does it: no shell.
    EXPECT_EQ(launcher.launched, QStringList{apps.path() + "/usr/applications/Calculator.desktop"});

    // Dictated into the box: the words replace what it held, and a reminder
    // is only previewed, switched on or not.
    area->run("Pellix, remind me to buy milk tomorrow", area);
    EXPECT_EQ(area->text(), "Pellix, remind me to buy milk tomorrow");
    EXPECT_TRUE(area->verdict->text().startsWith("Adds a reminder: ")) << area->verdict->text().toStdString();
    EXPECT_TRUE(area->verdict->text().endsWith(". It’s off for now, so switch it on first."));
    window->settings.actions.on = {"remind"};
    area->run("Pellix, remind me to buy milk tomorrow", area);
    EXPECT_TRUE(area->verdict->text().startsWith("Adds a reminder: "));
    EXPECT_FALSE(area->verdict->text().contains("off for now"));

    const struct {
        const char* text;
        const char* said;
    } others[] = {
        {"open calculator", "No “Pellix” first, so this would just be typed."},
        {"Pellix, sing me a song about boats", "That isn’t an action Pellix knows yet."},
    };
    for (const auto& o : others) {
        area->run(o.text, area);
        EXPECT_EQ(area->verdict->text(), QString(o.said)) << o.text;
    }
    EXPECT_EQ(ran.size(), 1);
    EXPECT_EQ(launcher.launched.size(), 1);
    EXPECT_TRUE(saved.isEmpty()); // trying never changes the record
}
