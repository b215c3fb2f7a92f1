#include "actions/ActionRunner.h"
#include "actions/VoiceActionParser.h"
#include "foundation/UserDefaults.h"
#include "platform/FakeAppWindows.h"
#include "platform/FakeCalendarStore.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeScheduler.h"
#include "platform/FakeSoundPlayer.h"
#include "platform/Http.h"
#include "platform/SystemLog.h"
#include "presentation/HUD.h"
#include "support/FullDisk.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using VoiceActions::Action;
using VoiceActions::AppVerb;
using VoiceActions::Destination;

namespace {

// Monday 14 December 2026, 09:05 in Berlin.
const QTimeZone kZone("Europe/Berlin");
const QDateTime kStart(QDate(2026, 12, 14), QTime(8, 5), Qt::UTC);

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), kZone);
}

// Every spoken line the runner says; each must have its recorded clip.
const QStringList kLines = {
    "Pellix isn't allowed to use Reminders yet.", "I couldn't add that to Reminders.",
    "When should I put that in your calendar?", "Pellix isn't allowed to use Calendar yet.",
    "I couldn't add that to your calendar.", "I couldn't make that note.", "I couldn't start that email.",
    "I couldn't save that to your journal.", "I'm already taking meeting notes.", "Taking meeting notes.",
    "There are no meeting notes running.", "Meeting notes saved.",
    "I couldn't save the meeting notes, so they're on your clipboard.", "I can't find your Shortcuts folder.",
    "That shortcut didn't run.", "That address isn't secure, so I didn't send it.",
    "I couldn't reach it. Nothing was sent.",
};

class RecordingHttp final : public platform::HttpClient {
public:
    QList<platform::HttpRequest> requests;
    QList<std::function<void(platform::HttpResponse)>> pending;
    void send(platform::HttpRequest request, std::function<void(platform::HttpResponse)> done) override
    {
        requests.append(request);
        pending.append(std::move(done));
    }
};

class ActionRunnerTest : public ::testing::Test {
protected:
    ActionRunnerTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        platform::setSystemLogSink([this](const QString& line) { logged << line; });
        for (const char* name : {"Tink", "Funk", "Basso", "Pop", "Blow"})
            if (const auto file = Feedback::soundFile(name))
                sounds.add(*file, 0.3);
        for (const QString& line : kLines) {
            if (const auto file = Feedback::clip(line, Feedback::Voice::female)) {
                sounds.add(*file, 1.0);
                lineOf.insert(*file, line);
            }
        }
        feedback.hud = &hud;
        feedback.startSound = "Pop";
        feedback.stopSound = "Blow";
        runner.zone = kZone;
        runner.calendarStore = &store;
        runner.apps.openPath = [this](const QString& path) {
            opened << path;
            return opens;
        };
        runner.startProgram = [this](const QString& program, const QStringList& arguments) {
            started << (QStringList{program} + arguments);
            return programsStart;
        };
        settings.folder = support.root() + "/Actions";
        settings.on = {"remind", "note", "journal"};
    }
    ~ActionRunnerTest() override
    {
        platform::setSystemLogSink({});
        QLocale::setDefault(QLocale::c());
    }

    void run(const Action& action)
    {
        runner.run(action, settings);
        clock.runPending();
    }

    // What was heard since the last call (sound names, "she: <line>"), and the pill's text.
    struct Outcome {
        QStringList heard;
        QString shown;
    };
    Outcome outcome()
    {
        Outcome o;
        for (const QString& path : sounds.played())
            o.heard << (lineOf.contains(path) ? "she: " + lineOf.value(path) : QFileInfo(path).completeBaseName());
        sounds.log().clear();
        o.shown = hud.isShown() ? hud.view().text : QString();
        clock.advance(5); // the message is gone before the next action
        return o;
    }

    QString folder() const { return settings.folderURL(); }
    QString read(const QString& relative) const
    {
        return QString::fromUtf8(testing_support::readFile(folder() + "/" + relative));
    }

    testing_support::TempSupport support;
    platform::FakeScheduler clock{kStart};
    platform::FakeSoundPlayer sounds;
    platform::FakeCalendarStore store;
    platform::FakeDesktop desk;
    RecordingHttp http;
    QHash<QString, QString> lineOf;
    QStringList logged;
    QStringList opened;
    bool opens = true; // whether an application takes what openPath hands it
    QList<QStringList> started;
    bool programsStart = true;
    HUD hud;
    Feedback feedback;
    Settings::Actions settings;
    ActionRunner runner{feedback, clock};
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::SoundPlayer> withSounds{sounds};
    testing_support::Installed<platform::CalendarStore> withStore{store};
    testing_support::Installed<platform::HttpClient> withHttp{http};
};

} // namespace

TEST_F(ActionRunnerTest, EverySpokenLineHasItsClip)
{
    for (const QString& line : kLines)
        EXPECT_TRUE(lineOf.values().contains(line)) << line.toStdString();
}

// ---- Reminders and calendar events ----------------------------------------

TEST_F(ActionRunnerTest, RemindersAndEventsReportAndWrite)
{
    struct Case {
        const char* name;
        std::function<void()> before;
        Action action;
        QStringList heard;
        QString shown;
    };
    const Case cases[] = {
        {"reminder with a time", [] {}, Action::remind("Call the dentist tomorrow at 9"), {"Tink"},
         "Added to Reminders · Tomorrow, 09:00"},
        {"reminder without a time", [] {}, Action::remind("Buy milk"), {"Tink"}, "Added to Reminders"},
        {"no store", [this] { store.answers = false; }, Action::remind("Buy milk"),
         {"Funk", "she: Pellix isn't allowed to use Reminders yet."}, "Pellix can't reach Reminders"},
        {"reminder not saved", [this] { store.saveError = "disk full"; }, Action::remind("Buy milk"),
         {"Basso", "she: I couldn't add that to Reminders."}, "Couldn't add the reminder"},
        {"event without a time", [] {}, Action::calendar("Dentist"),
         {"Funk", "she: When should I put that in your calendar?"}, "Say when, and I'll add it"},
        {"timed event", [] {}, Action::calendar("Dentist on friday at 3pm"), {"Tink"},
         "Added to Calendar · 18 Dec 2026, 15:00"},
        {"all-day event", [] {}, Action::calendar("Dentist on friday"), {"Tink"},
         "Added to Calendar · 18 Dec 2026, 12:00"},
        {"calendar refused", [this] { store.answers = false; }, Action::calendar("Dentist on friday"),
         {"Funk", "she: Pellix isn't allowed to use Calendar yet."}, "Pellix can't reach Calendar"},
        {"event not saved", [this] { store.saveError = "gone"; }, Action::calendar("Dentist on friday"),
         {"Basso", "she: I couldn't add that to your calendar."}, "Couldn't add the event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.answers = true;
        store.saveError.reset();
        c.before();
        run(c.action);
        const Outcome o = outcome();
        EXPECT_EQ(o.heard, c.heard);
        EXPECT_EQ(o.shown, c.shown);
    }

    ASSERT_EQ(store.tasks.size(), 2);
    EXPECT_EQ(store.tasks[0].summary, "Call the dentist");
    EXPECT_EQ(store.tasks[0].due, at(15, 9));
    EXPECT_EQ(store.tasks[1].summary, "Buy milk");
    EXPECT_FALSE(store.tasks[1].due);
    ASSERT_EQ(store.events.size(), 2);
    EXPECT_EQ(store.events[0].summary, "Dentist");
    EXPECT_EQ(store.events[0].start, at(18, 15));
    EXPECT_EQ(store.events[0].end, at(18, 16));
    EXPECT_FALSE(store.events[0].day);
    EXPECT_EQ(store.events[1].day, QDate(2026, 12, 18));
    EXPECT_EQ(logged, (QStringList{"Pellix: reminder: disk full", "Pellix: calendar: gone"}));
}

TEST_F(ActionRunnerTest, CalendarWithoutATimeAsksNothingOfTheStore)
{
    run(Action::calendar("Dentist"));
    EXPECT_EQ(store.accessAsked, 0);
}

TEST_F(ActionRunnerTest, NothingIsReportedOnceTheRunnerIsGone)
{
    auto gone = std::make_unique<ActionRunner>(feedback, clock);
    gone->calendarStore = &store;
    gone->run(Action::remind("Buy milk"), settings);
    gone.reset();
    clock.runPending();
    EXPECT_TRUE(outcome().heard.isEmpty());
}

// A spoken reminder is filed at the time that stands, and its title keeps no
// piece of any time said: a time taken back goes with its correction, and a
// time before a colon goes with its colon.
TEST_F(ActionRunnerTest, ASpokenReminderIsFiledAtTheTimeThatStands)
{
    const struct {
        const char* said;
        const char* title;
        QDateTime due;
    } cases[] = {
        {"Pellix, remind me to ring the accountant at 9, sorry, at 10.", "Ring the accountant", at(14, 10)},
        {"Pellix, remind me to ring the accountant at 9, sorry, 10.", "Ring the accountant", at(14, 10)},
        {"Pellix, remind me to pay Joe at 4, no wait, at 5.", "Pay Joe", at(14, 17)},
        {"Pellix, remind me at 5: call the electrician.", "Call the electrician", at(14, 17)},
        {"Pellix, remind me to call Mum at half past six.", "Call Mum", at(14, 18, 30)},
        {"Pellix, remind me to feed the cat at quarter to seven.", "Feed the cat", at(14, 18, 45)},
        {"Pellix, remind me to check the oven in half an hour.", "Check the oven", kStart.addSecs(1800)},
    };
    for (const auto& c : cases) {
        const auto action = VoiceActions::parse(QString::fromUtf8(c.said), {}, settings);
        ASSERT_TRUE(action) << c.said;
        ASSERT_EQ(action->kind, Action::Kind::remind) << c.said;
        const qsizetype before = store.tasks.size();
        run(*action);
        ASSERT_EQ(store.tasks.size(), before + 1) << c.said;
        EXPECT_EQ(store.tasks.last().summary, QString::fromUtf8(c.title)) << c.said;
        EXPECT_EQ(store.tasks.last().due, c.due) << c.said;
    }
}

TEST(ActionRunnerDates, SplitDate)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0), kZone); // a Monday
    struct Case {
        const char* words;
        const char* title;
        std::optional<QDateTime> due;
    };
    const Case cases[] = {
        {"stretch in 20 minutes", "Stretch", now.addSecs(1200)},
        {"call back after an hour", "Call back", now.addSecs(3600)},
        {"call mum at three", "Call mum", at(14, 15)},
        {"call the dentist tomorrow at 9", "Call the dentist", at(15, 9)},
        {"standup at 8am", "Standup", at(15, 8)}, // two hours ago: tomorrow
        {"tomorrow", "Tomorrow", at(15, 12)},
        {"  buy   milk,", "Buy milk", std::nullopt},
        {"water the plants on friday", "Water the plants", at(18, 12)},
    };
    for (const Case& c : cases) {
        const auto split = ActionRunner::splitDate(c.words, now, kZone);
        EXPECT_EQ(split.title, c.title) << c.words;
        EXPECT_EQ(split.due, c.due) << c.words;
    }
    EXPECT_FALSE(ActionRunner::relativeTime("in 0 minutes"));
}

TEST(ActionRunnerDates, SpokenTimesAndTimesOfDay)
{
    const std::pair<const char*, const char*> times[] = {
        {"call mum at three", "call mum at 3pm"},
        {"by 9:30", "by 9:30am"},
        {"at 12 o'clock", "at 12pm"},
        {"at 3 pm", "at 3 pm"},
        {"at three in the morning", "at three in the morning"},
        {"at fifteen", "at fifteen"},
        {"at seven and by two", "at 7am and by 2pm"},
    };
    for (const auto& [words, said] : times)
        EXPECT_EQ(ActionRunner::spokenTimes(words), said) << words;
    EXPECT_TRUE(ActionRunner::saysATime("dentist on friday at three"));
    EXPECT_TRUE(ActionRunner::saysATime("lunch at noon"));
    EXPECT_FALSE(ActionRunner::saysATime("dentist on friday"));
}

// ---- Notes and mail -------------------------------------------------------

TEST_F(ActionRunnerTest, NotesAreFilesAndTheLastOneGrows)
{
    run(Action::addToNote("Eggs & <ham>")); // no last note yet: a new one
    EXPECT_EQ(outcome().shown, "Added to Notes");
    EXPECT_EQ(read("Notes/Eggs & <ham>.md"), "Eggs & <ham>\n");
    EXPECT_EQ(UserDefaults::string("lastNoteID"), "Eggs & <ham>.md");

    run(Action::addToNote("And toast"));
    const Outcome added = outcome();
    EXPECT_EQ(added.heard, QStringList{"Tink"});
    EXPECT_EQ(added.shown, "Added to your last note");
    EXPECT_EQ(read("Notes/Eggs & <ham>.md"), "Eggs & <ham>\n\nAnd toast\n");

    run(Action::note("Eggs & <ham>")); // the same title makes a second file
    EXPECT_EQ(read("Notes/Eggs & <ham> 2.md"), "Eggs & <ham>\n");
    EXPECT_EQ(UserDefaults::string("lastNoteID"), "Eggs & <ham> 2.md");

    QFile::remove(folder() + "/Notes/Eggs & <ham> 2.md"); // deleted by the user
    run(Action::addToNote("Fresh start"));
    EXPECT_EQ(outcome().shown, "Added to Notes");
    EXPECT_EQ(read("Notes/Fresh start.md"), "Fresh start\n");
    EXPECT_EQ(UserDefaults::string("lastNoteID"), "Fresh start.md");
}

TEST_F(ActionRunnerTest, ATamperedLastNoteNeverLeavesTheFolder)
{
    testing_support::writeFile(folder() + "/secret.md", "keep");
    UserDefaults::set("lastNoteID", "../secret.md");
    run(Action::addToNote("Words"));
    EXPECT_EQ(read("secret.md"), "keep");
    EXPECT_EQ(read("Notes/Words.md"), "Words\n");
}

TEST_F(ActionRunnerTest, NewNoteOpensAnEmptyFile)
{
    run(Action::newNote());
    const Outcome o = outcome();
    EXPECT_EQ(o.heard, QStringList{"Tink"});
    EXPECT_EQ(o.shown, "New note open. Keep talking.");
    EXPECT_EQ(opened, QStringList{folder() + "/Notes/New note.md"});
    EXPECT_TRUE(QFileInfo(folder() + "/Notes/New note.md").isFile());
    run(Action::addToNote("Dictated"));
    EXPECT_EQ(read("Notes/New note.md"), "Dictated\n");
}

TEST_F(ActionRunnerTest, NewNoteThatNoApplicationOpensFailsAndLeavesNothing)
{
    opens = false;
    run(Action::newNote());
    const Outcome o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Basso", "she: I couldn't make that note."}));
    EXPECT_EQ(o.shown, "Couldn't make the note");
    EXPECT_EQ(opened, QStringList{folder() + "/Notes/New note.md"});
    EXPECT_FALSE(QFileInfo::exists(folder() + "/Notes/New note.md"));
    EXPECT_FALSE(UserDefaults::string("lastNoteID"));
}

TEST_F(ActionRunnerTest, NoteThatCannotBeWrittenFails)
{
    testing_support::writeFile(folder() + "/Notes", "a file where the folder should be");
    run(Action::note("Words"));
    const Outcome o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Basso", "she: I couldn't make that note."}));
    EXPECT_EQ(o.shown, "Couldn't make the note");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("Pellix: note: "));
    EXPECT_FALSE(UserDefaults::string("lastNoteID"));
}

// A full disk: the user hears that nothing was saved, and the files that
// were there stay whole.
TEST_F(ActionRunnerTest, NotesAndJournalOnAFullDiskFailAndKeepWhatWasThere)
{
    testing_support::FullDisk disk(folder());
    run(Action::note("Shopping"));
    run(Action::journal("Fed the cat"));
    outcome();
    const QByteArray note = testing_support::readFile(folder() + "/Notes/Shopping.md");
    const QByteArray journal = testing_support::readFile(folder() + "/Journal.md");
    ASSERT_FALSE(note.isEmpty());
    ASSERT_FALSE(journal.isEmpty());
    disk.fill();
    const struct {
        Action action;
        QString shown;
    } cases[] = {
        {Action::addToNote("And toast"), "Couldn't make the note"},
        {Action::note("Another"), "Couldn't make the note"},
        {Action::journal("Walked"), "Couldn't write the journal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        run(c.action);
        EXPECT_EQ(outcome().shown, c.shown);
        EXPECT_EQ(testing_support::readFile(folder() + "/Notes/Shopping.md"), note);
        EXPECT_EQ(testing_support::readFile(folder() + "/Journal.md"), journal);
        EXPECT_EQ(QDir(folder() + "/Notes").entryList(QDir::Files | QDir::Hidden), QStringList{"Shopping.md"});
    }
}

TEST(ActionRunnerNames, SpokenNamesStayInTheirFolder)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const std::pair<QString, QString> cases[] = {
        {"Shopping list", "Shopping list"},
        {"../../etc/passwd", "etc passwd"},
        {"..", "Note"},
        {".hidden", "hidden"},
        {" . . /", "Note"},
        {"a\\b/c", "a b c"},
        {QString("tab\there\nnew") + QChar(0) + "line", "tab here new line"},
        {"", "Note"},
    };
    for (const auto& [spoken, name] : cases)
        EXPECT_EQ(ActionRunner::safeFileName(spoken, "Note"), name) << spoken.toStdString();
    const QString longName = ActionRunner::safeFileName(QString(200, 'x') + emoji.repeated(50), "Note");
    EXPECT_LE(longName.toUtf8().size(), 120);
    EXPECT_FALSE(longName.back().isHighSurrogate()) << "a character is never cut in two";
    const QString emojis = ActionRunner::safeFileName(emoji.repeated(100), "Note");
    EXPECT_EQ(emojis, emoji.repeated(30));
}

TEST_F(ActionRunnerTest, ATitlesClosingFullStopsStayOutOfTheFileName)
{
    for (const char* title : {"Buy milk.", "Wait for it... ", "Version 2.0 plans.", "..."}) {
        run(Action::note(title));
        outcome();
    }
    const QStringList inNotes = QDir(folder() + "/Notes").entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(QSet<QString>(inNotes.begin(), inNotes.end()),
              (QSet<QString>{"Buy milk.md", "Wait for it.md", "Version 2.0 plans.md", "Note.md"}));
    EXPECT_EQ(read("Notes/Buy milk.md"), "Buy milk.\n");
    EXPECT_EQ(UserDefaults::string("lastNoteID"), "Note.md");
}

TEST_F(ActionRunnerTest, HostileNoteTitlesLandInsideNotes)
{
    for (const char* title : {"../../escape", "/etc/passwd", "..", ".profile"}) {
        run(Action::note(title));
        outcome();
    }
    const QStringList inNotes = QDir(folder() + "/Notes").entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(QSet<QString>(inNotes.begin(), inNotes.end()),
              (QSet<QString>{"Note.md", "escape.md", "etc passwd.md", "profile.md"}));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFileInfo::exists(support.root() + "/escape.md"));
}

TEST_F(ActionRunnerTest, MailDraftsThroughXdgEmail)
{
    EXPECT_EQ(ActionRunner::mailDraftArguments("sam@example.com", "Hi"),
              (QStringList{"--body", "Hi", "mailto:sam@example.com"}));
    EXPECT_EQ(ActionRunner::mailDraftArguments("Sam", "Hi"), (QStringList{"--subject", "To Sam", "--body", "Hi"}));
    EXPECT_EQ(ActionRunner::mailDraftArguments("", ""), QStringList());
    // An address cannot add headers or pass for an option.
    EXPECT_EQ(ActionRunner::mailDraftArguments("-x@y?bcc=eve@z", "").last(), "mailto:-x@y%3Fbcc%3Deve@z");

    run(Action::email("Sam", "Running late"));
    EXPECT_EQ(outcome().shown, "Email drafted. Check it, then press Send.");
    EXPECT_EQ(started, (QList<QStringList>{{"xdg-email", "--subject", "To Sam", "--body", "Running late"}}));

    programsStart = false;
    run(Action::email("Sam", "Running late"));
    const Outcome o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Basso", "she: I couldn't start that email."}));
    EXPECT_EQ(o.shown, "Couldn't start the email");
}

// ---- Places and apps ------------------------------------------------------

TEST_F(ActionRunnerTest, OpeningPlacesAndAppVerbs)
{
    QStringList taskApps;
    runner.apps.openFirst = [&](const QStringList& ids) {
        taskApps = ids;
        return !ids.isEmpty() && ids.first() == "org.gnome.Todo";
    };
    QList<std::pair<AppVerb, QString>> verbs;
    runner.apps.app = [&](AppVerb verb, const QString& name) {
        verbs.append({verb, name});
        return name.isEmpty() ? AppControl::Outcome::quiet("No window to close")
                              : AppControl::Outcome::done("Opening " + name);
    };
    runner.apps.openJournal = [&](const QString& in) { return AppControl::Outcome::done("Opening your journal " + in); };

    run(Action::open("remind"));
    EXPECT_EQ(outcome().heard, QStringList{"Tink"});
    EXPECT_TRUE(taskApps.contains("org.kde.korganizer"));
    run(Action::open("note"));
    EXPECT_EQ(outcome().shown, "Opening Notes");
    EXPECT_EQ(opened, QStringList{folder() + "/Notes"});
    EXPECT_TRUE(QFileInfo(folder() + "/Notes").isDir());
    run(Action::open("journal"));
    EXPECT_EQ(outcome().shown, "Opening your journal " + folder());
    run(Action::app(AppVerb::open, "Text Editor"));
    EXPECT_EQ(outcome().shown, "Opening Text Editor");
    run(Action::app(AppVerb::closeWindow, ""));
    const Outcome quiet = outcome();
    EXPECT_EQ(quiet.heard, QStringList());
    EXPECT_EQ(quiet.shown, "No window to close");
    EXPECT_EQ(verbs.size(), 2);

    runner.apps.openFirst = [](const QStringList&) { return false; };
    run(Action::open("remind"));
    const Outcome missing = outcome();
    EXPECT_EQ(missing.heard, QStringList());
    EXPECT_EQ(missing.shown, QString::fromUtf8("Can’t find Reminders on this computer"));
    run(Action::open("calendar")); // not a place: nothing at all
    EXPECT_EQ(outcome().shown, "");
}

// ---- Journal and meeting notes ---------------------------------------------

TEST(ActionRunnerJournal, Appending)
{
    const QDateTime monday = at(14, 9, 5);
    const QDateTime tuesday = at(15, 7, 30);
    const QString mondayHead = "## Monday 14 December 2026";
    struct Case {
        const char* name;
        QString before;
        QDateTime now;
        QString after;
    };
    const Case cases[] = {
        {"new file", "", monday, "# Journal\n\n" + mondayHead + "\n\n- 09:05 Fed the cat\n"},
        {"same day", "# Journal\n\n" + mondayHead + "\n\n- 08:00 Woke\n", monday,
         "# Journal\n\n" + mondayHead + "\n\n- 08:00 Woke\n- 09:05 Fed the cat\n"},
        {"next day", "# Journal\n\n" + mondayHead + "\n\n- 08:00 Woke\n", tuesday,
         "# Journal\n\n" + mondayHead + "\n\n- 08:00 Woke\n\n## Tuesday 15 December 2026\n\n- 07:30 Fed the cat\n"},
        {"no final line feed", "# Journal\n\n" + mondayHead + "\n\n- 08:00 Woke", monday,
         "# Journal\n\n" + mondayHead + "\n\n- 08:00 Woke\n- 09:05 Fed the cat\n"},
        {"edited by hand", "# Journal\n\n" + mondayHead + "\n\nA thought of my own", monday,
         "# Journal\n\n" + mondayHead + "\n\nA thought of my own\n- 09:05 Fed the cat\n"},
        {"no heading at all", "my notes", monday, "my notes\n\n" + mondayHead + "\n\n- 09:05 Fed the cat\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionRunner::journalAppending("Fed the cat", c.before, c.now, kZone), c.after) << c.name;
}

TEST_F(ActionRunnerTest, JournalAppendsAndKeepsWhatWasThere)
{
    run(Action::journal("Fed the cat"));
    Outcome o = outcome();
    EXPECT_EQ(o.heard, QStringList{"Tink"});
    EXPECT_EQ(o.shown, "Added to your journal");
    EXPECT_EQ(read("Journal.md"), "# Journal\n\n## Monday 14 December 2026\n\n- 09:05 Fed the cat\n");

    // Bytes that are not UTF-8 stay exactly as they were.
    const QByteArray odd = "# Journal\n\nlatin-1 caf\xe9";
    testing_support::writeFile(folder() + "/Journal.md", odd);
    run(Action::journal("More"));
    EXPECT_EQ(testing_support::readFile(folder() + "/Journal.md"),
              odd + "\n\n## Monday 14 December 2026\n\n- 09:05 More\n");
}

TEST_F(ActionRunnerTest, JournalThatCannotBeReadOrWrittenFailsAndStaysWhole)
{
    const QString path = folder() + "/Journal.md";
    testing_support::writeFile(path, "# Journal\n\nprecious\n");
    const auto expectFailure = [&] {
        run(Action::journal("Words"));
        const Outcome o = outcome();
        EXPECT_EQ(o.heard, (QStringList{"Basso", "she: I couldn't save that to your journal."}));
        EXPECT_EQ(o.shown, "Couldn't write the journal");
        ASSERT_FALSE(logged.isEmpty());
        EXPECT_TRUE(logged.takeLast().startsWith("Pellix: journal: "));
    };
    if (::geteuid() != 0) {
        QFile::setPermissions(path, QFileDevice::WriteOwner); // unreadable: must not be replaced
        expectFailure();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(testing_support::readFile(path), "# Journal\n\nprecious\n");

        QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner); // no new file can go in
        expectFailure();
        QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(testing_support::readFile(path), "# Journal\n\nprecious\n");
    }
    // Wherever the folder cannot be made.
    settings.folder = path + "/inside";
    expectFailure();
}

TEST(ActionRunnerMeeting, DocumentAndName)
{
    const QDateTime start = at(14, 9, 5);
    EXPECT_EQ(ActionRunner::meetingDocument({"First", "Second"}, start, start.addSecs(40), kZone),
              "# Meeting notes\n\nMonday 14 December 2026, 09:05 · 1 min\n\nFirst\n\nSecond\n");
    EXPECT_TRUE(ActionRunner::meetingDocument({"x"}, start, start.addSecs(359), kZone).contains(" · 5 min\n"));
    EXPECT_EQ(ActionRunner::meetingFileName(start, kZone), "Meeting 2026-12-14 09.05.md");
}

TEST_F(ActionRunnerTest, MeetingNotesStartCaptureAndSave)
{
    QList<bool> changes;
    runner.onMeetingChange = [&](bool on) { changes << on; };
    feedback.speech = Feedback::Speech::refusalsAndState;

    run(Action::meetingEnd());
    EXPECT_EQ(outcome().shown, "No meeting notes running");

    run(Action::meetingStart());
    Outcome o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Pop", "she: Taking meeting notes."}));
    EXPECT_EQ(o.shown, QString::fromUtf8("Taking notes. Say “Pellix, end meeting” to finish."));
    runner.capture("  Budget is fine \n");
    runner.capture("   ");
    run(Action::meetingStart());
    EXPECT_EQ(outcome().heard, (QStringList{"Funk", "she: I'm already taking meeting notes."}));
    runner.capture("Ship on Friday");
    EXPECT_EQ(runner.meeting, (QStringList{"Budget is fine", "", "Ship on Friday"}));

    clock.advance(300);
    run(Action::meetingEnd());
    o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Blow", "she: Meeting notes saved."}));
    EXPECT_EQ(o.shown, QString::fromUtf8("Notes saved to Documents › Pellix › Meetings"));
    EXPECT_EQ(read("Meetings/Meeting 2026-12-14 09.05.md"),
              "# Meeting notes\n\nMonday 14 December 2026, 09:05 · 5 min\n\nBudget is fine\n\nShip on Friday\n");
    EXPECT_FALSE(runner.meeting);
    EXPECT_EQ(changes, (QList<bool>{true, false}));

    run(Action::meetingStart());
    runner.capture("");
    run(Action::meetingEnd());
    o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Pop", "she: Taking meeting notes.", "Blow"}));
    EXPECT_EQ(o.shown, "Meeting ended. Nothing to save.");
}

TEST_F(ActionRunnerTest, MeetingNotesThatCannotBeSavedGoToTheClipboard)
{
    testing_support::writeFile(folder() + "/Meetings", "a file where the folder should be");
    run(Action::meetingStart());
    runner.capture("One");
    runner.capture("Two");
    outcome();
    run(Action::meetingEnd());
    const Outcome o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Basso", "she: I couldn't save the meeting notes, so they're on your clipboard."}));
    EXPECT_EQ(o.shown, QString::fromUtf8("Couldn’t save the notes. They’re copied, press Ctrl+V."));
    EXPECT_EQ(desk.clipboard.text(), "One\n\nTwo");
    EXPECT_FALSE(runner.meeting);
}

// ---- Shortcuts and webhooks -----------------------------------------------

TEST_F(ActionRunnerTest, ShortcutsRunWithTheWordsOnStandardInput)
{
    const QString dir = folder() + "/Shortcuts";
    const QString got = support.root() + "/got.txt";
    testing_support::writeFile(dir + "/Log it", ("#!/bin/sh\ncat > '" + got + "'\n").toUtf8());
    testing_support::writeFile(dir + "/Broken", "#!/bin/sh\necho 'no network' >&2\nexit 3\n");
    testing_support::writeFile(dir + "/Not executable", "#!/bin/sh\nexit 0\n");
    for (const char* name : {"/Log it", "/Broken"})
        QFile::setPermissions(dir + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto shortcut = [](const char* name, const char* target) {
        return Destination{name, Destination::Kind::shortcut, target};
    };

    run(Action::send(shortcut("Diary", "Log it"), "Dear diary; rm -rf / $(echo hi)"));
    Outcome o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Tink", "Tink"}));
    EXPECT_EQ(o.shown, "Sent to Diary");
    EXPECT_EQ(testing_support::readFile(got), "Dear diary; rm -rf / $(echo hi)");

    run(Action::send(shortcut("Diary", "Log it"), ""));
    EXPECT_EQ(outcome().shown, "Sent to Diary");
    EXPECT_EQ(testing_support::readFile(got), "");

    run(Action::send(shortcut("Net", "Broken"), "x"));
    o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Tink", "Basso", "she: That shortcut didn't run."}));
    EXPECT_EQ(o.shown, "Net didn't run");
    EXPECT_EQ(logged, QStringList{"Pellix: shortcut Broken: no network\n"});

    for (const char* target : {"Not executable", "Missing", "../Shortcuts/Log it", "/bin/true"}) {
        run(Action::send(shortcut("Other", target), "x"));
        EXPECT_EQ(outcome().shown, "Other didn't run") << target;
    }

    QDir(dir).removeRecursively();
    run(Action::send(shortcut("Diary", "Log it"), "x"));
    o = outcome();
    EXPECT_EQ(o.heard, (QStringList{"Basso", "she: I can't find your Shortcuts folder."}));
    EXPECT_EQ(o.shown, "No Shortcuts folder yet");
}

TEST(ActionRunnerWebhook, AllowedAddresses)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://hooks.example.com/x", true}, {"  https://hooks.example.com/x \n", true},
        {"HTTPS://hooks.example.com/x", true},  {"http://localhost:8080/x", true},
        {"http://127.0.0.1/x", true},           {"http://[::1]:9/x", true},
        {"http://hooks.example.com/x", false},  {"https:///nohost", false},
        {"ftp://hooks.example.com/x", false},   {"hooks.example.com", false},
        {"", false},                            {"javascript:alert(1)", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(ActionRunner::allowedWebhook(address).has_value(), allowed) << address;
}

TEST_F(ActionRunnerTest, WebhooksPostTheWordsAndReportTheAnswer)
{
    const Destination hook{"Team", Destination::Kind::webhook, " https://hooks.example.com/in "};
    run(Action::send(hook, "Standup moved"));
    ASSERT_EQ(http.requests.size(), 1);
    const platform::HttpRequest& request = http.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, QUrl("https://hooks.example.com/in"));
    EXPECT_TRUE(request.headers.contains(std::pair<QByteArray, QByteArray>{"Content-Type", "application/json"}));
    EXPECT_EQ(request.timeoutSeconds, 15);
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
              (QJsonObject{{"text", "Standup moved"}, {"said_at", "2026-12-14T08:05:00Z"}, {"source", "Pellix"}}));
    EXPECT_EQ(outcome().heard, QStringList()) << "nothing is said when sending starts";

    struct Answer {
        platform::HttpResponse response;
        QStringList heard;
        QString shown;
    };
    const QStringList failedLine = {"Basso", "she: I couldn't reach it. Nothing was sent."};
    const Answer answers[] = {
        {{true, 204, {}, {}}, {"Tink"}, "Sent to Team"},
        {{true, 404, {}, {}}, failedLine, "Team didn't answer"},
        {{true, 500, {}, {}}, failedLine, "Team didn't answer"},
        {{false, 0, {}, "Operation timed out"}, failedLine, "Team didn't answer"},
    };
    for (const Answer& a : answers) {
        http.pending.takeFirst()(a.response);
        clock.runPending();
        const Outcome o = outcome();
        EXPECT_EQ(o.heard, a.heard) << a.shown.toStdString();
        EXPECT_EQ(o.shown, a.shown);
        run(Action::send(hook, "again"));
    }
    EXPECT_EQ(logged, (QStringList{"Pellix: webhook Team: 404 ", "Pellix: webhook Team: 500 ",
                                   "Pellix: webhook Team: 0 Operation timed out"}));

    http.requests.clear();
    run(Action::send({"Plain", Destination::Kind::webhook, "http://hooks.example.com/in"}, "x"));
    const Outcome refused = outcome();
    EXPECT_EQ(refused.heard, (QStringList{"Funk", "she: That address isn't secure, so I didn't send it."}));
    EXPECT_EQ(refused.shown, "Plain needs an https address");
    EXPECT_TRUE(http.requests.isEmpty());
}

// ---- Access ---------------------------------------------------------------

TEST_F(ActionRunnerTest, AccessAnswersLaterOnTheMainThread)
{
    struct Answer {
        bool granted;
        QString what;
        QString anchor;
    };
    QList<Answer> answers;
    const auto ask = [&](const QString& key, const QString& in) {
        ActionRunner::requestAccess(key, in, [&](bool g, const QString& w, const QString& a) {
            answers.append({g, w, a});
        }, clock);
    };
    ask("apps", folder());
    EXPECT_TRUE(answers.isEmpty()) << "never answered before the call returns";
    clock.runPending();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers[0].granted);
    EXPECT_EQ(answers[0].what, "");

    ask("journal", folder());
    clock.runPending();
    store.answers = false;
    ask("remind", folder());
    clock.runPending();
    testing_support::writeFile(support.root() + "/file", "x");
    ask("journal", support.root() + "/file/inside");
    clock.runPending();
    ASSERT_EQ(answers.size(), 4);
    EXPECT_TRUE(answers[1].granted);
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(answers[1].what, "your Documents folder");
    EXPECT_EQ(answers[1].anchor, "Privacy_FilesAndFolders");
    EXPECT_FALSE(answers[2].granted);
    EXPECT_EQ(answers[2].what, "Reminders");
    EXPECT_EQ(answers[2].anchor, "Privacy_Reminders");
    EXPECT_FALSE(answers[3].granted);
}

// ---- Wired to app control -------------------------------------------------

TEST_F(ActionRunnerTest, PlacesOpenThroughAppControl)
{
    QTemporaryDir data;
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("XDG_DATA_DIRS", (data.path() + "/none").toUtf8());
    AppCatalog::resetForTesting();
    platform::FakeAppWindows windows;
    platform::FakeLauncher launcher;
    AppControl control{desk.workspace, windows, launcher, 4000};
    runner.useAppControl(control);

    run(Action::open("remind"));
    Outcome o = outcome();
    EXPECT_EQ(o.heard, QStringList());
    EXPECT_EQ(o.shown, QString::fromUtf8("Can’t find Reminders on this computer"));

    const QString todo = data.path() + "/applications/org.gnome.Todo.desktop";
    testing_support::writeFile(todo, "[Desktop Entry]\nType=Application\nExec=gnome-todo\nName=To Do\n");
    AppCatalog::resetForTesting();
    run(Action::open("remind"));
    o = outcome();
    EXPECT_EQ(o.heard, QStringList{"Tink"});
    EXPECT_EQ(o.shown, "Opening Reminders");
    EXPECT_EQ(launcher.launched, QStringList{todo});

    run(Action::open("note"));
    EXPECT_EQ(outcome().shown, "Opening Notes");
    run(Action::newNote());
    EXPECT_EQ(outcome().shown, "New note open. Keep talking.");
    EXPECT_EQ(launcher.opened, (QStringList{folder() + "/Notes", folder() + "/Notes/New note.md"}));

    run(Action::app(AppVerb::hide, "to do"));
    o = outcome();
    EXPECT_EQ(o.heard, QStringList());
    EXPECT_EQ(o.shown, QString::fromUtf8("to do isn’t open"));

    qputenv("XDG_DATA_HOME", savedHome);
    qputenv("XDG_DATA_DIRS", savedDirs);
    AppCatalog::resetForTesting();
}
