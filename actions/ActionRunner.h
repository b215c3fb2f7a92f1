// ActionRunner: carries out the voice actions a wake-word request asks for
// and tells the user how each went through Feedback; it never answers its
// caller.
//
// On this desktop:
// - reminders are tasks in the default task list and calendar events are
//   events in the default calendar of the desktop's calendar store
//   (platform/CalendarStore.h: Evolution Data Server);
// - notes are Markdown files, one per note, in "Notes" inside the actions
//   folder; the last one made is remembered under the user default
//   "lastNoteID" (its file name); mail drafts open through xdg-email;
// - the journal is "Journal.md" and meeting notes are files in "Meetings",
//   both in the actions folder; every file is written whole and atomically,
//   so a failed write leaves the old file as it was;
// - Shortcuts are executables in "Shortcuts" inside the actions folder, run
//   directly with the words on standard input; webhooks are HTTPS posts;
// - app verbs and opening places go to app control (the `apps` hooks).
// A spoken name that becomes a file name is made safe first (safeFileName),
// so nothing said can reach outside its folder.
//
// Outcomes, as every family of actions reports them:
//   done      announce(text, confirm)      "Tink" and the text for 4 s
//   quiet     announce(text, silent)       the text only
//   refusal   refuse(text, spoken)         "Funk", text, spoken line
//   failure   failed(text, spoken)         "Basso", text, spoken line
//   start/stop announce(text, opening/closing, spoken)
// Failures that carry a system error also write one system-log line.
//
// Threading: every entry point and every report is on the main thread.
// Blocking work (the calendar store, Shortcut processes) runs on background
// queues of the scheduler; results come back through Scheduler::onMain and
// reach the runner only while it exists.
#pragma once

#include "actions/AppControl.h"
#include "actions/VoiceActions.h"
#include "foundation/Settings.h"
#include "platform/Scheduler.h"
#include "presentation/Feedback.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class CalendarStore;
}

class ActionRunner {
public:
    explicit ActionRunner(Feedback& feedback, platform::Scheduler& scheduler = platform::Scheduler::shared());
    ~ActionRunner();
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    Feedback& feedback;
    // The lines of running meeting notes; none while no meeting notes run.
    std::optional<QStringList> meeting;
    // When the running (or last) meeting notes started; creation time until then.
    QDateTime meetingStarted;
    // Called with true when meeting notes start, false when they end.
    std::function<void(bool)> onMeetingChange;

    // What the runner uses of app control; the application object fills
    // these with AppControl's calls. Unset, the action finds nothing to act on.
    struct Apps {
        // An app verb on a named app, or the one in front (empty name).
        std::function<AppControl::Outcome(VoiceActions::AppVerb verb, const QString& name)> app;
        // Opens Journal.md in the folder, making it first when missing.
        std::function<AppControl::Outcome(const QString& folder)> openJournal;
        // Opens the first installed app among these .desktop ids; false when
        // none is installed or it could not be started.
        std::function<bool(const QStringList& desktopIds)> openFirst;
        // Opens a file or folder with its default application.
        std::function<bool(const QString& path)> openPath;
    };
    Apps apps;
    // Fills the hooks from one AppControl and reports its late outcomes here.
    void useAppControl(AppControl& control);
    // Reports an app-control outcome (AppControl's late ones come here too).
    void report(const AppControl::Outcome& outcome);

    // The zone in which spoken times are read and dates are written.
    QTimeZone zone = QTimeZone::systemTimeZone();

    // Carries out one action. Whether it is switched on was decided before.
    void run(const VoiceActions::Action& action, const Settings::Actions& settings);

    // Meeting notes: a dictated line while they run, and their end (also
    // when a hands-free session stops while they run).
    void capture(const QString& line);
    void endMeeting(const QString& folder);

    // Asks what the action under an enable key needs ("remind": the calendar
    // store answers and its default task list is writable; "note" and
    // "journal": their folder can be made and written; any other key is
    // granted) and calls done once, later, on the main thread, with what was
    // asked for and the privacy anchor the settings window names on a refusal.
    using AccessAnswer = std::function<void(bool granted, const QString& what, const QString& anchor)>;
    static void requestAccess(const QString& key, const QString& folder, AccessAnswer done,
                              platform::Scheduler& scheduler = platform::Scheduler::shared());
    // Opens the desktop's settings page for a privacy anchor when this
    // desktop has one; otherwise nothing.
    static void openPrivacy(const QString& anchor);
    // The address as a URL when words may be posted to it: https anywhere,
    // http only to this computer (localhost, 127.0.0.1, ::1).
    static std::optional<QUrl> allowedWebhook(const QString& address);

    // Reading times out of spoken words. Pure.
    struct Split {
        QString title;
        std::optional<QDateTime> due;
    };
    struct Relative {
        QString rest;
        double seconds = 0;
    };
    static Split splitDate(const QString& words, const QDateTime& now, const QTimeZone& zone);
    static std::optional<Relative> relativeTime(const QString& words);
    static QString spokenTimes(const QString& words);
    // "half past six", "quarter to 7", "ten after five": a time of day said
    // by the clock's face; captured 2 on are the minutes, the word past or
    // to, and the hour.
    static const QRegularExpression& clockTime();
    // The words without a time the speaker took back for another ("at 9,
    // sorry, at 10" as "at 10"); `text` as spokenTimes gives it.
    static QString withoutTakenBack(const QString& text, const QDateTime& now, const QTimeZone& zone);
    static bool saysATime(const QString& words);
    // Single blanks, no blank, comma, full stop, semicolon or colon at either
    // end, the first character in upper case.
    static QString tidy(const QString& text);

    // The journal file after one more entry (appends only). Pure.
    static QString journalAppending(const QString& words, const QString& text, const QDateTime& now,
                                    const QTimeZone& zone);
    // A meeting file's text. Pure.
    static QString meetingDocument(const QStringList& lines, const QDateTime& started, const QDateTime& ended,
                                   const QTimeZone& zone);
    // A meeting file's name ("Meeting 2026-03-01 09.05.md").
    static QString meetingFileName(const QDateTime& started, const QTimeZone& zone);
    // The xdg-email arguments of a draft: an address ("@" and no blank)
    // becomes the recipient with no subject; a name the subject "To " + name.
    static QStringList mailDraftArguments(const QString& to, const QString& body);

    // A file name made of spoken words that stays in its folder: no path
    // separators or control characters, no leading dot, not "." or "..",
    // at most 120 bytes of UTF-8; the fallback when nothing is left.
    static QString safeFileName(const QString& spoken, const QString& fallback);
    // The folders the actions write files into, for the actions folder:
    // the folder itself, its notes and its meeting notes.
    static QStringList foldersWritten(const QString& folder);

    // The calendar store used for reminders and events (tests give a fake).
    platform::CalendarStore* calendarStore = nullptr;
    // Starts a desktop helper program (xdg-email) found on the PATH, directly,
    // never through a shell; false when it is missing or did not start.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;

private:
    struct Alive;

    void remind(const QString& words);
    void calendar(const QString& words);
    void note(const QString& words, const QString& folder);
    void addToNote(const QString& words, const QString& folder);
    void newNote(const QString& folder);
    void email(const QString& to, const QString& body);
    void open(const QString& what, const QString& folder);
    void app(VoiceActions::AppVerb verb, const QString& name);
    void journal(const QString& words, const QString& folder);
    void startMeeting();
    void send(const VoiceActions::Destination& destination, const QString& text, const QString& folder);
    void runShortcut(const VoiceActions::Destination& destination, const QString& text, const QString& folder);
    void postWebhook(const VoiceActions::Destination& destination, const QString& text);

    void done(const QString& text);
    void quiet(const QString& text);
    platform::CalendarStore& store();
    // Runs job on a background queue; what it gives back runs on the main
    // thread afterwards, only while the runner exists.
    using Report = std::function<void(ActionRunner&)>;
    void offMain(const QString& queue, std::function<Report()> job);

    platform::Scheduler& scheduler_;
    std::shared_ptr<Alive> alive_;
};

// Inline, so only a program that wires app control links it.
inline void ActionRunner::useAppControl(AppControl& control)
{
    apps.app = [&control](VoiceActions::AppVerb verb, const QString& name) { return control.app(verb, name); };
    apps.openJournal = [&control](const QString& folder) { return control.openJournal(folder); };
    apps.openFirst = [&control](const QStringList& desktopIds) {
        const auto app = AppControl::installed(desktopIds);
        return app && control.openApp(*app);
    };
    apps.openPath = [&control](const QString& path) { return control.openPath(path); };
    control.onLate = [this](const AppControl::Outcome& outcome) { report(outcome); };
}
