#include "actions/ActionRunner.h"

#include "actions/DateReader.h"
#include "foundation/LocalFormat.h"
#include "foundation/Permissions.h"
#include "foundation/UserDefaults.h"
#include "platform/CalendarStore.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/Http.h"
#include "platform/Processes.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

namespace {

using VoiceActions::Action;

const QString kNotes = QStringLiteral("Notes");
const QString kLastNote = QStringLiteral("lastNoteID");

// Task apps the desktops ship, by .desktop id, the most likely first.
const QStringList kTaskApps = {
    QStringLiteral("org.gnome.Todo"),        QStringLiteral("org.gnome.Endeavour"),
    QStringLiteral("io.github.mrvladus.List"), QStringLiteral("io.github.alainm23.planify"),
    QStringLiteral("org.kde.korganizer"),    QStringLiteral("org.gnome.Evolution"),
};

const QHash<QString, int>& numberWords()
{
    static const QHash<QString, int> table = {
        {QStringLiteral("one"), 1},     {QStringLiteral("two"), 2},      {QStringLiteral("three"), 3},
        {QStringLiteral("four"), 4},    {QStringLiteral("five"), 5},     {QStringLiteral("six"), 6},
        {QStringLiteral("seven"), 7},   {QStringLiteral("eight"), 8},    {QStringLiteral("nine"), 9},
        {QStringLiteral("ten"), 10},    {QStringLiteral("eleven"), 11},  {QStringLiteral("twelve"), 12},
        {QStringLiteral("fifteen"), 15}, {QStringLiteral("twenty"), 20}, {QStringLiteral("thirty"), 30},
        {QStringLiteral("forty"), 40},  {QStringLiteral("forty-five"), 45}, {QStringLiteral("an"), 1},
        {QStringLiteral("a"), 1},
    };
    return table;
}

// A decimal number or a number word; nullopt for anything else.
std::optional<int> amount(const QString& word)
{
    bool ok = false;
    const int n = word.toInt(&ok);
    if (ok)
        return n;
    const auto it = numberWords().constFind(word.toLower());
    if (it == numberWords().constEnd())
        return std::nullopt;
    return *it;
}

QRegularExpression caseless(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// "at three", "by 9:30", "at 12 o'clock": an hour said without am or pm.
const QRegularExpression& bareTime()
{
    static const QRegularExpression expression = caseless(QStringLiteral(
        "\\b(at|by)\\s+(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|\\d{1,2})(?::(\\d{2}))?"
        "(?:\\s*(o'clock|oclock))?(?!\\s*(?:am|pm|a\\.m|p\\.m|in the|tonight|\\d|:\\d))\\b"));
    return expression;
}

QString trimmedOfPunctuation(const QString& s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    const auto skip = [](QChar c) { return c.isSpace() || c.isPunct(); };
    while (from < to && skip(s.at(from)))
        ++from;
    while (to > from && skip(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

// The locale's medium date and short time, the day named where it has a
// word for it: "Tomorrow, 09:00", "18 Dec 2026, 15:00".
QString dueText(const QDateTime& due, const QDateTime& now, const QTimeZone& zone)
{
    return LocalFormat(QLocale().name(), zone).relativeDateTime(due, now);
}

QString notesFolder(const QString& folder)
{
    return folder + QLatin1Char('/') + kNotes;
}

// A name that stays one file inside its folder.
bool plainFileName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

// A note's file name without ".md": the spoken title without the full
// stop a transcript ends on, so "Buy milk." is "Buy milk.md".
QString noteStem(const QString& title)
{
    QString stem = ActionRunner::safeFileName(title, QString());
    while (!stem.isEmpty() && (stem.back() == QLatin1Char('.') || stem.back().isSpace()))
        stem.chop(1);
    return stem.isEmpty() ? QStringLiteral("Note") : stem;
}

// The first free "<stem>.md", "<stem> 2.md", ... in the folder.
QString freeNoteName(const QString& dir, const QString& stem)
{
    QString name = stem + QStringLiteral(".md");
    for (int n = 2; QFileInfo::exists(dir + QLatin1Char('/') + name); ++n)
        name = stem + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".md");
    return name;
}

// The file with text appended: the old bytes stay exactly as they were.
std::optional<QString> appendWhole(const QString& path, const QByteArray& old, const QString& text)
{
    QString error;
    if (!platform::files::writeAtomically(path, old + text.toUtf8(), true, &error))
        return error.isEmpty() ? QStringLiteral("The file could not be written.") : error;
    return std::nullopt;
}

// What an existing file holds; an empty file when there is none, nullopt
// when one is there but cannot be read (it must then not be replaced).
std::optional<QByteArray> currentBytes(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QByteArray();
    return platform::files::readAll(path);
}

bool makeFolder(const QString& path)
{
    return QDir().mkpath(path);
}

} // namespace

struct ActionRunner::Alive {
    ActionRunner* runner;
};

ActionRunner::ActionRunner(Feedback& feedback, platform::Scheduler& scheduler)
    : feedback(feedback), meetingStarted(scheduler.now()), scheduler_(scheduler),
      alive_(std::make_shared<Alive>(Alive{this}))
{
    startProgram = [](const QString& program, const QStringList& arguments) {
        const QString path = QStandardPaths::findExecutable(program);
        return !path.isEmpty() && platform::processes::startDetached(path, arguments);
    };
}

ActionRunner::~ActionRunner() = default;

// ---- Dispatch and outcomes ------------------------------------------------

void ActionRunner::run(const Action& action, const Settings::Actions& settings)
{
    const QString folder = settings.folderURL();
    switch (action.kind) {
    case Action::Kind::remind:
        remind(action.text);
        break;
    case Action::Kind::calendar:
        calendar(action.text);
        break;
    case Action::Kind::note:
        note(action.text, folder);
        break;
    case Action::Kind::addToNote:
        addToNote(action.text, folder);
        break;
    case Action::Kind::open:
        open(action.text, folder);
        break;
    case Action::Kind::app:
        app(action.verb, action.text);
        break;
    case Action::Kind::email:
        email(action.to, action.text);
        break;
    case Action::Kind::journal:
        journal(action.text, folder);
        break;
    case Action::Kind::send:
        send(action.destination, action.text, folder);
        break;
    case Action::Kind::newNote:
        newNote(folder);
        break;
    case Action::Kind::meetingStart:
        startMeeting();
        break;
    case Action::Kind::meetingEnd:
        endMeeting(folder);
        break;
    }
}

void ActionRunner::done(const QString& text)
{
    feedback.announce(text, Feedback::Tone::confirm);
}

void ActionRunner::quiet(const QString& text)
{
    feedback.announce(text, Feedback::Tone::silent);
}

void ActionRunner::report(const AppControl::Outcome& outcome)
{
    switch (outcome.kind) {
    case AppControl::Outcome::Kind::nothing:
        break;
    case AppControl::Outcome::Kind::done:
        done(outcome.text);
        break;
    case AppControl::Outcome::Kind::quiet:
        quiet(outcome.text);
        break;
    }
}

platform::CalendarStore& ActionRunner::store()
{
    return calendarStore ? *calendarStore : platform::CalendarStore::shared();
}

void ActionRunner::offMain(const QString& queue, std::function<Report()> job)
{
    // One queue per piece of work: several may run at once. The job holds
    // the last reference to its queue, which then ends with it.
    platform::QueuePtr q = scheduler_.makeQueue(queue);
    std::weak_ptr<Alive> weak = alive_;
    platform::Scheduler* scheduler = &scheduler_;
    q->async([q, weak, scheduler, job = std::move(job)]() mutable {
        Report report = job();
        scheduler->onMain([weak, report = std::move(report)] {
            if (const auto alive = weak.lock())
                report(*alive->runner);
        });
    });
}

// ---- Access ---------------------------------------------------------------

void ActionRunner::requestAccess(const QString& key, const QString& folder, AccessAnswer done,
                                 platform::Scheduler& scheduler)
{
    const auto answer = [&scheduler, done](bool granted, const QString& what, const QString& anchor) {
        scheduler.onMain([done, granted, what, anchor] { done(granted, what, anchor); });
    };
    if (key == QLatin1String("remind")) {
        platform::QueuePtr q = scheduler.makeQueue(QStringLiteral("pellix.calendar.access"));
        q->async([q, answer] {
            const bool granted = platform::CalendarStore::shared().reachable(platform::CalendarStore::List::tasks);
            answer(granted, QStringLiteral("Reminders"), QStringLiteral("Privacy_Reminders"));
        });
        return;
    }
    const auto writable = [](const QString& path) { return makeFolder(path) && QFileInfo(path).isWritable(); };
    if (key == QLatin1String("note"))
        answer(writable(notesFolder(folder)), QStringLiteral("Notes"), QStringLiteral("Privacy_FilesAndFolders"));
    else if (key == QLatin1String("journal"))
        answer(writable(folder), QStringLiteral("your Documents folder"), QStringLiteral("Privacy_FilesAndFolders"));
    else
        answer(true, QString(), QString());
}

void ActionRunner::openPrivacy(const QString& anchor)
{
    Permissions::open(Permissions::privacyPanes + anchor);
}

// ---- Reminders and calendar events ----------------------------------------

void ActionRunner::remind(const QString& words)
{
    platform::CalendarStore* calendar = &store();
    offMain(QStringLiteral("pellix.calendar"), [calendar, words]() -> Report {
        const bool granted = calendar->reachable(platform::CalendarStore::List::tasks);
        return [granted, words, calendar](ActionRunner& runner) {
            if (!granted) {
                runner.feedback.refuse(QStringLiteral("Pellix can't reach Reminders"),
                                       QStringLiteral("Pellix isn't allowed to use Reminders yet."));
                openPrivacy(QStringLiteral("Privacy_Reminders"));
                return;
            }
            const QDateTime now = runner.scheduler_.now();
            const Split split = splitDate(words, now, runner.zone);
            const QTimeZone zone = runner.zone;
            runner.offMain(QStringLiteral("pellix.calendar"), [calendar, split, now, zone]() -> Report {
                const auto error = calendar->addTask({split.title, split.due});
                return [error, split, now, zone](ActionRunner& runner) {
                    if (error) {
                        runner.feedback.failed(QStringLiteral("Couldn't add the reminder"),
                                               QStringLiteral("I couldn't add that to Reminders."));
                        platform::systemLog(QStringLiteral("Pellix: reminder: ") + *error);
                        return;
                    }
                    QString text = QStringLiteral("Added to Reminders");
                    if (split.due)
                        text += QStringLiteral(" · ") + dueText(*split.due, now, zone);
                    runner.done(text);
                };
            });
        };
    });
}

void ActionRunner::calendar(const QString& words)
{
    const QDateTime now = scheduler_.now();
    const Split split = splitDate(words, now, zone);
    if (!split.due) {
        feedback.refuse(QStringLiteral("Say when, and I'll add it"),
                        QStringLiteral("When should I put that in your calendar?"));
        return;
    }
    platform::CalendarStore::Event event;
    event.summary = split.title;
    if (saysATime(words)) {
        event.start = *split.due;
        event.end = split.due->addSecs(3600);
    } else {
        event.day = split.due->toTimeZone(zone).date();
    }
    platform::CalendarStore* calendar = &store();
    const QDateTime due = *split.due;
    const QTimeZone inZone = zone;
    offMain(QStringLiteral("pellix.calendar"), [calendar, event, due, now, inZone]() -> Report {
        if (!calendar->reachable(platform::CalendarStore::List::events)) {
            return [](ActionRunner& runner) {
                runner.feedback.refuse(QStringLiteral("Pellix can't reach Calendar"),
                                       QStringLiteral("Pellix isn't allowed to use Calendar yet."));
                openPrivacy(QStringLiteral("Privacy_Calendars"));
            };
        }
        const auto error = calendar->addEvent(event);
        return [error, due, now, inZone](ActionRunner& runner) {
            if (error) {
                runner.feedback.failed(QStringLiteral("Couldn't add the event"),
                                       QStringLiteral("I couldn't add that to your calendar."));
                platform::systemLog(QStringLiteral("Pellix: calendar: ") + *error);
                return;
            }
            runner.done(QStringLiteral("Added to Calendar · ") + dueText(due, now, inZone));
        };
    });
}

ActionRunner::Split ActionRunner::splitDate(const QString& words, const QDateTime& now, const QTimeZone& zone)
{
    if (const auto relative = relativeTime(words))
        return {tidy(relative->rest), now.addMSecs(qint64(relative->seconds * 1000))};

    const QString text = withoutTakenBack(spokenTimes(words), now, zone);
    const auto found = DateReader::firstDate(text, now, zone);
    if (!found || !found->date.isValid())
        return {tidy(text), std::nullopt};

    QDateTime date = found->date;
    const qint64 ahead = now.secsTo(date);
    if (ahead < 0 && ahead > -86400) {
        const QDateTime local = date.toTimeZone(zone);
        date = DateReader::civil(local.date().addDays(1), local.time(), zone);
    }

    // The word that leads into a time said before the rest goes with it:
    // "at 5: call the electrician".
    QString before = text.left(found->location);
    const QString after = text.mid(found->location + found->length);
    static const QRegularExpression lead = caseless(QStringLiteral("\\b(?:at|on|by|for)\\s*$"));
    if (!trimmedOfPunctuation(after).isEmpty())
        before.remove(lead);
    QString rest = before + QLatin1Char(' ') + after;
    static const QStringList connectors = {
        QStringLiteral(" at"), QStringLiteral(" on"),   QStringLiteral(" by"), QStringLiteral(" for"),
        QStringLiteral(" this"), QStringLiteral(" next"), QStringLiteral(" in"),
    };
    for (const QString& word : connectors) {
        const QString s = trimmedOfPunctuation(rest);
        if (s.toLower().endsWith(word))
            rest = s.chopped(word.size());
    }
    QString title = tidy(rest);
    if (title.isEmpty())
        title = tidy(text);
    return {title, date};
}

QString ActionRunner::withoutTakenBack(const QString& text, const QDateTime& now, const QTimeZone& zone)
{
    static const QRegularExpression mark = caseless(QStringLiteral(
        "^\\s*[,;:.\\-\u2013\u2014]*\\s*(?:no wait|i mean|i meant|make that|sorry|no|wait|actually)\\b"
        "[\\s,;:.\\-\u2013\u2014]*"));
    // A bare hour after the mark is a time of day: "at 9, sorry, 10".
    static const QRegularExpression bareHour = caseless(QStringLiteral(
        "^(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|\\d{1,2}(?::\\d{2})?)\\b"));
    static const QRegularExpression lead = caseless(QStringLiteral("\\s*\\b(?:at|by|on|for)\\s*$"));
    QString out = text;
    for (int from = 0; from < out.size();) {
        const auto taken = DateReader::firstDate(out.mid(from), now, zone);
        if (!taken)
            break;
        const int start = from + taken->location, end = start + taken->length;
        from = end;
        const QRegularExpressionMatch said = mark.match(out.mid(end));
        if (!said.hasMatch())
            continue;
        QString rest = out.mid(end + said.capturedLength(0));
        if (bareHour.match(rest).hasMatch())
            rest = spokenTimes(QStringLiteral("at ") + rest);
        const auto kept = DateReader::firstDate(rest, now, zone);
        // Only a time said at once after the mark, and of the same kind.
        static const QRegularExpression only = caseless(QStringLiteral("^\\s*(?:(?:at|by|on|for)\\s+)?$"));
        if (!kept || !only.match(rest.left(kept->location)).hasMatch()
            || !((kept->dated && taken->dated) || (kept->timed && taken->timed)))
            continue;
        QString before = out.left(start);
        before.remove(lead);
        out = before + QLatin1Char(' ') + rest;
        from = int(before.size()) + 1;
    }
    return out;
}

std::optional<ActionRunner::Relative> ActionRunner::relativeTime(const QString& words)
{
    static const QRegularExpression halfHour =
        caseless(QStringLiteral("\\b(?:in|after)\\s+(?:half an|half a|a half)\\s+hour\\b"));
    if (const QRegularExpressionMatch match = halfHour.match(words); match.hasMatch()) {
        QString rest = words;
        rest.replace(match.capturedStart(0), match.capturedLength(0), QStringLiteral(" "));
        return Relative{rest, 1800};
    }
    static const QRegularExpression expression = caseless(QStringLiteral(
        "\\b(?:in|after)\\s+(an|a|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|fifteen|twenty|"
        "thirty|forty|forty-five|\\d{1,3})\\s+(minutes?|mins?|hours?|hrs?)\\b"));
    const QRegularExpressionMatch match = expression.match(words);
    if (!match.hasMatch())
        return std::nullopt;
    const auto n = amount(match.captured(1).toLower());
    if (!n || *n <= 0)
        return std::nullopt;
    const double unit = match.captured(2).toLower().startsWith(QLatin1Char('h')) ? 3600 : 60;
    QString rest = words;
    rest.replace(match.capturedStart(0), match.capturedLength(0), QStringLiteral(" "));
    return Relative{rest, *n * unit};
}

const QRegularExpression& ActionRunner::clockTime()
{
    static const QRegularExpression expression = caseless(QStringLiteral(
        "\\b(?:(at|by|around)\\s+)?(half|quarter|a quarter|five|ten|twenty|twenty[- ]five|\\d{1,2})"
        "\\s+(?:minutes\\s+)?(past|after|to)\\s+"
        "(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|\\d{1,2})\\b(?!:\\d)"
        "(\\s*(?:am|pm|a\\.m|p\\.m)\\b)?"));
    return expression;
}

QString ActionRunner::spokenTimes(const QString& words)
{
    QString said = words;
    QList<QRegularExpressionMatch> clock;
    for (auto it = clockTime().globalMatch(said); it.hasNext();)
        clock.append(it.next());
    for (auto it = clock.crbegin(); it != clock.crend(); ++it) {
        const QRegularExpressionMatch& match = *it;
        const QString minuteWord = match.captured(2).toLower();
        int minutes = minuteWord == QLatin1String("half") ? 30
                      : minuteWord.endsWith(QLatin1String("quarter")) ? 15
                      : minuteWord.startsWith(QLatin1String("twenty")) && minuteWord.size() > 6 ? 25
                                                                                              : amount(minuteWord).value_or(-1);
        auto hour = amount(match.captured(4).toLower());
        if (minutes < 1 || minutes > 59 || !hour || *hour < 1 || *hour > 12)
            continue;
        if (match.captured(3).toLower() == QLatin1String("to")) {
            minutes = 60 - minutes;
            *hour = *hour == 1 ? 12 : *hour - 1;
        }
        const QString lead = match.capturedLength(1) > 0 ? match.captured(1) : QStringLiteral("at");
        QString time = lead + QLatin1Char(' ') + QString::number(*hour) + QLatin1Char(':')
                       + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'));
        time += match.capturedLength(5) > 0 ? match.captured(5)
                : (*hour == 12 || *hour <= 6) ? QStringLiteral("pm")
                                              : QStringLiteral("am");
        said.replace(match.capturedStart(0), match.capturedLength(0), time);
    }
    QList<QRegularExpressionMatch> matches;
    for (auto it = bareTime().globalMatch(said); it.hasNext();)
        matches.append(it.next());
    QString text = said;
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const QRegularExpressionMatch& match = *it;
        const auto hour = amount(match.captured(2).toLower());
        if (!hour || *hour < 1 || *hour > 12)
            continue;
        QString time = match.captured(1) + QLatin1Char(' ') + QString::number(*hour);
        if (match.capturedLength(3) > 0)
            time += QLatin1Char(':') + match.captured(3);
        time += (*hour == 12 || *hour <= 6) ? QStringLiteral("pm") : QStringLiteral("am");
        text.replace(match.capturedStart(0), match.capturedLength(0), time);
    }
    return text;
}

bool ActionRunner::saysATime(const QString& words)
{
    static const QRegularExpression expression(QStringLiteral(
        "\\b\\d{1,2}(:\\d{2})?\\s*(am|pm|a\\.m|p\\.m)|\\b(noon|midday|morning|afternoon|evening|tonight|o'clock)\\b"
        "|\\bin \\S+ (hours?|minutes?|mins?)\\b|\\bin (half an|half a|a half) hour\\b"));
    return expression.match(spokenTimes(words).toLower()).hasMatch();
}

QString ActionRunner::tidy(const QString& text)
{
    QString s = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    const auto trim = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char(';')
            || c == QLatin1Char(':');
    };
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && trim(s.at(from)))
        ++from;
    while (to > from && trim(s.at(to - 1)))
        --to;
    s = s.mid(from, to - from);
    if (!s.isEmpty())
        s[0] = s.at(0).toUpper();
    return s;
}

// ---- Notes and mail -------------------------------------------------------

QString ActionRunner::safeFileName(const QString& spoken, const QString& fallback)
{
    QString name;
    name.reserve(spoken.size());
    for (const QChar c : spoken) {
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\');
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph;
        name += (separator || control) ? QLatin1Char(' ') : c;
    }
    name = name.simplified();
    // No hidden files, and neither "." nor "..".
    while (!name.isEmpty() && (name.at(0) == QLatin1Char('.') || name.at(0) == QLatin1Char(' ')))
        name.remove(0, 1);
    while (name.toUtf8().size() > 120)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    name = name.trimmed();
    return name.isEmpty() ? fallback : name;
}

QStringList ActionRunner::foldersWritten(const QString& folder)
{
    return {folder, notesFolder(folder), folder + QStringLiteral("/Meetings")};
}

void ActionRunner::note(const QString& words, const QString& folder)
{
    const QString dir = notesFolder(folder);
    const QString firstLine = words.trimmed().section(QLatin1Char('\n'), 0, 0);
    const QString name = freeNoteName(dir, noteStem(firstLine));
    QString error;
    if (!platform::files::writeAtomically(dir + QLatin1Char('/') + name, (words + QLatin1Char('\n')).toUtf8(), true,
                                          &error)) {
        feedback.failed(QStringLiteral("Couldn't make the note"), QStringLiteral("I couldn't make that note."));
        platform::systemLog(QStringLiteral("Pellix: note: ") + error);
        return;
    }
    UserDefaults::set(kLastNote, name);
    done(QStringLiteral("Added to Notes"));
}

void ActionRunner::addToNote(const QString& words, const QString& folder)
{
    const auto id = UserDefaults::string(kLastNote);
    if (!id) {
        note(words, folder);
        return;
    }
    const QString path = notesFolder(folder) + QLatin1Char('/') + *id;
    const QFileInfo info(path);
    const auto old = plainFileName(*id) && info.isFile() ? platform::files::readAll(path) : std::nullopt;
    if (old) {
        QString addition;
        if (!old->isEmpty() && !old->endsWith('\n'))
            addition += QLatin1Char('\n');
        if (!old->isEmpty())
            addition += QLatin1Char('\n');
        addition += words + QLatin1Char('\n');
        if (!appendWhole(path, *old, addition)) {
            done(QStringLiteral("Added to your last note"));
            return;
        }
    }
    // The note is gone, unreadable or could not be written: start a new one.
    UserDefaults::remove(kLastNote);
    note(words, folder);
}

void ActionRunner::newNote(const QString& folder)
{
    const QString dir = notesFolder(folder);
    const QString name = freeNoteName(dir, QStringLiteral("New note"));
    const QString path = dir + QLatin1Char('/') + name;
    QString error;
    if (!platform::files::writeAtomically(path, QByteArray(), true, &error)) {
        feedback.failed(QStringLiteral("Couldn't make the note"), QStringLiteral("I couldn't make that note."));
        platform::systemLog(QStringLiteral("Pellix: note: ") + error);
        return;
    }
    // Only a note in front takes the dictation that follows; when nothing
    // opened it, the empty file goes again and nothing is remembered.
    if (!apps.openPath || !apps.openPath(path)) {
        QFile::remove(path);
        feedback.failed(QStringLiteral("Couldn't make the note"), QStringLiteral("I couldn't make that note."));
        platform::systemLog(QStringLiteral("Pellix: note: no application opened ") + path);
        return;
    }
    UserDefaults::set(kLastNote, name);
    done(QStringLiteral("New note open. Keep talking."));
}

QStringList ActionRunner::mailDraftArguments(const QString& to, const QString& body)
{
    const bool address = to.contains(QLatin1Char('@')) && !to.contains(QLatin1Char(' '));
    QStringList arguments;
    if (!address && !to.isEmpty())
        arguments << QStringLiteral("--subject") << QStringLiteral("To ") + to;
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body;
    // As a mailto address it can be neither an option nor add headers of its own.
    if (address)
        arguments << QStringLiteral("mailto:") + QString::fromUtf8(QUrl::toPercentEncoding(to, "@"));
    return arguments;
}

void ActionRunner::email(const QString& to, const QString& body)
{
    if (!startProgram(QStringLiteral("xdg-email"), mailDraftArguments(to, body))) {
        feedback.failed(QStringLiteral("Couldn't start the email"), QStringLiteral("I couldn't start that email."));
        platform::systemLog(QStringLiteral("Pellix: mail: xdg-email could not be started"));
        return;
    }
    done(QStringLiteral("Email drafted. Check it, then press Send."));
}

// ---- Places and apps ------------------------------------------------------

void ActionRunner::open(const QString& what, const QString& folder)
{
    if (what == QLatin1String("remind")) {
        if (apps.openFirst && apps.openFirst(kTaskApps))
            done(QStringLiteral("Opening Reminders"));
        else
            quiet(QStringLiteral("Can’t find Reminders on this computer"));
    } else if (what == QLatin1String("note")) {
        const QString dir = notesFolder(folder);
        makeFolder(dir);
        if (apps.openPath && apps.openPath(dir))
            done(QStringLiteral("Opening Notes"));
        else
            quiet(QStringLiteral("Couldn’t open Notes"));
    } else if (what == QLatin1String("journal")) {
        if (apps.openJournal)
            report(apps.openJournal(folder));
    }
}

void ActionRunner::app(VoiceActions::AppVerb verb, const QString& name)
{
    if (apps.app)
        report(apps.app(verb, name));
}

// ---- Journal and meeting notes --------------------------------------------

QString ActionRunner::journalAppending(const QString& words, const QString& text, const QDateTime& now,
                                       const QTimeZone& zone)
{
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime local = now.toTimeZone(zone);
    const QString heading = QStringLiteral("## ") + british.toString(local, QStringLiteral("dddd d MMMM yyyy"));
    const QString time = british.toString(local, QStringLiteral("HH:mm"));

    QString doc = text.isEmpty() ? QStringLiteral("# Journal\n") : text;
    const QStringList lines = doc.split(QLatin1Char('\n'));
    const auto last = std::find_if(lines.crbegin(), lines.crend(),
                                   [](const QString& line) { return line.startsWith(QLatin1String("## ")); });
    if (!doc.endsWith(QLatin1Char('\n')))
        doc += QLatin1Char('\n');
    if (last == lines.crend() || *last != heading)
        doc += QLatin1Char('\n') + heading + QStringLiteral("\n\n");
    doc += QStringLiteral("- ") + time + QLatin1Char(' ') + words + QLatin1Char('\n');
    return doc;
}

void ActionRunner::journal(const QString& words, const QString& folder)
{
    const QString path = folder + QStringLiteral("/Journal.md");
    const auto fail = [this](const QString& why) {
        feedback.failed(QStringLiteral("Couldn't write the journal"),
                        QStringLiteral("I couldn't save that to your journal."));
        platform::systemLog(QStringLiteral("Pellix: journal: ") + why);
    };
    if (!makeFolder(folder))
        return fail(QStringLiteral("The folder %1 could not be made.").arg(folder));
    // A journal that is there but cannot be read is never replaced.
    const auto old = currentBytes(path);
    if (!old)
        return fail(QStringLiteral("%1 could not be read.").arg(path));
    const QString text = QString::fromUtf8(*old);
    const QString next = journalAppending(words, text, scheduler_.now(), zone);
    // Only ever appended to: the bytes there stay exactly as they were.
    const QString addition = old->isEmpty() ? next : next.mid(text.size());
    if (const auto error = appendWhole(path, *old, addition))
        return fail(*error);
    done(QStringLiteral("Added to your journal"));
}

void ActionRunner::startMeeting()
{
    if (meeting) {
        feedback.refuse(QStringLiteral("Already taking meeting notes"),
                        QStringLiteral("I'm already taking meeting notes."));
        return;
    }
    meeting = QStringList();
    meetingStarted = scheduler_.now();
    if (onMeetingChange)
        onMeetingChange(true);
    feedback.announce(QStringLiteral("Taking notes. Say “Pellix, end meeting” to finish."), Feedback::Tone::opening,
                      QStringLiteral("Taking meeting notes."));
}

void ActionRunner::capture(const QString& line)
{
    if (meeting)
        meeting->append(line.trimmed());
}

QString ActionRunner::meetingFileName(const QDateTime& started, const QTimeZone& zone)
{
    return QStringLiteral("Meeting ")
        + QLocale::c().toString(started.toTimeZone(zone), QStringLiteral("yyyy-MM-dd HH.mm")) + QStringLiteral(".md");
}

QString ActionRunner::meetingDocument(const QStringList& lines, const QDateTime& started, const QDateTime& ended,
                                      const QTimeZone& zone)
{
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    const qint64 minutes = std::max<qint64>(1, started.secsTo(ended) / 60);
    return QStringLiteral("# Meeting notes\n\n")
        + british.toString(started.toTimeZone(zone), QStringLiteral("dddd d MMMM yyyy, HH:mm"))
        + QStringLiteral(" · ") + QString::number(minutes) + QStringLiteral(" min\n\n")
        + lines.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

void ActionRunner::endMeeting(const QString& folder)
{
    if (!meeting) {
        feedback.refuse(QStringLiteral("No meeting notes running"),
                        QStringLiteral("There are no meeting notes running."));
        return;
    }
    const QStringList lines = *meeting;
    meeting.reset();
    if (onMeetingChange)
        onMeetingChange(false);
    QStringList kept;
    for (const QString& line : lines)
        if (!line.isEmpty())
            kept.append(line);
    if (kept.isEmpty()) {
        feedback.announce(QStringLiteral("Meeting ended. Nothing to save."), Feedback::Tone::closing);
        return;
    }
    const QString dir = foldersWritten(folder).last();
    QString error;
    const bool saved = makeFolder(dir)
        && platform::files::writeAtomically(dir + QLatin1Char('/') + meetingFileName(meetingStarted, zone),
                                            meetingDocument(kept, meetingStarted, scheduler_.now(), zone).toUtf8(),
                                            true, &error);
    if (saved) {
        feedback.announce(QStringLiteral("Notes saved to Documents › Pellix › Meetings"), Feedback::Tone::closing,
                          QStringLiteral("Meeting notes saved."));
        return;
    }
    platform::Clipboard* clipboard = platform::Desktop::shared().clipboard;
    if (clipboard) {
        clipboard->clear();
        clipboard->setText(kept.join(QStringLiteral("\n\n")));
    }
    feedback.failed(QStringLiteral("Couldn’t save the notes. They’re copied, press Ctrl+V."),
                    QStringLiteral("I couldn't save the meeting notes, so they're on your clipboard."));
}

// ---- Shortcuts and webhooks -----------------------------------------------

void ActionRunner::send(const VoiceActions::Destination& destination, const QString& text, const QString& folder)
{
    if (destination.kind == VoiceActions::Destination::Kind::webhook)
        postWebhook(destination, text);
    else
        runShortcut(destination, text, folder);
}

void ActionRunner::runShortcut(const VoiceActions::Destination& destination, const QString& text,
                               const QString& folder)
{
    const QString dir = folder + QStringLiteral("/Shortcuts");
    if (!QFileInfo(dir).isDir()) {
        feedback.failed(QStringLiteral("No Shortcuts folder yet"),
                        QStringLiteral("I can't find your Shortcuts folder."));
        return;
    }
    // Whatever the name says, the program is a file of this folder.
    const QString program = dir + QLatin1Char('/') + safeFileName(destination.target, QStringLiteral("Shortcut"));
    done(QStringLiteral("Running ") + destination.name + QStringLiteral("…"));
    const QByteArray input = text.toUtf8();
    offMain(QStringLiteral("pellix.shortcut"), [program, input, destination]() -> Report {
        const QFileInfo info(program);
        platform::processes::RunResult result;
        if (info.isFile() && info.isExecutable())
            result = platform::processes::runFeeding(program, {}, input);
        return [result, destination](ActionRunner& runner) {
            if (result.started && result.exitStatus == 0) {
                runner.done(QStringLiteral("Sent to ") + destination.name);
                return;
            }
            runner.feedback.failed(destination.name + QStringLiteral(" didn't run"),
                                   QStringLiteral("That shortcut didn't run."));
            if (result.started) {
                QStringDecoder utf8(QStringDecoder::Utf8);
                QString errors = utf8.decode(result.errors);
                if (utf8.hasError())
                    errors.clear();
                platform::systemLog(QStringLiteral("Pellix: shortcut %1: %2").arg(destination.target, errors));
            }
        };
    });
}

std::optional<QUrl> ActionRunner::allowedWebhook(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme.isEmpty() || host.isEmpty())
        return std::nullopt;
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http")
        && (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")))
        return url;
    return std::nullopt;
}

void ActionRunner::postWebhook(const VoiceActions::Destination& destination, const QString& text)
{
    const auto url = allowedWebhook(destination.target);
    if (!url) {
        feedback.refuse(destination.name + QStringLiteral(" needs an https address"),
                        QStringLiteral("That address isn't secure, so I didn't send it."));
        return;
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    request.timeoutSeconds = 15;
    request.body = platform::files::compactJson(QJsonObject{
        {QStringLiteral("text"), text},
        {QStringLiteral("said_at"), platform::files::isoSeconds(scheduler_.now())},
        {QStringLiteral("source"), QStringLiteral("Pellix")},
    });
    std::weak_ptr<Alive> weak = alive_;
    platform::Scheduler* scheduler = &scheduler_;
    platform::HttpClient::shared().send(request, [weak, scheduler, destination](platform::HttpResponse response) {
        scheduler->onMain([weak, destination, response] {
            const auto alive = weak.lock();
            if (!alive)
                return;
            ActionRunner& runner = *alive->runner;
            const int status = response.completed ? response.status : 0;
            if (!response.completed || status < 200 || status > 299) {
                runner.feedback.failed(destination.name + QStringLiteral(" didn't answer"),
                                       QStringLiteral("I couldn't reach it. Nothing was sent."));
                platform::systemLog(QStringLiteral("Pellix: webhook %1: %2 %3")
                                        .arg(destination.name)
                                        .arg(status)
                                        .arg(response.error));
                return;
            }
            runner.done(QStringLiteral("Sent to ") + destination.name);
        });
    });
}
