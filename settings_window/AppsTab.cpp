#include "settings_window/AppsTab.h"

#include "actions/ActionRunner.h"
#include "actions/VoiceActionParser.h"
#include "commands/VoiceCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace AppsTab {

const QList<Shown>& shown()
{
    static const QList<Shown> rows{
        {QStringLiteral("remind"), QStringLiteral("Reminders"),
         QStringLiteral("Opens Reminders, or adds a reminder straight in. Say a time and you get an alert then."),
         {QStringLiteral("Pellix, open reminders"), QStringLiteral("Pellix, remind me to call the bank at five"),
          QStringLiteral("Pellix, remind me to buy milk tomorrow"), QStringLiteral("Pellix, add a task, renew the domain")}},
        {QStringLiteral("note"), QStringLiteral("Notes"),
         QStringLiteral("Opens Notes, starts a blank note to keep talking into, makes a quick note, or adds to your "
                        "last one."),
         {QStringLiteral("Pellix, open notes"), QStringLiteral("Pellix, new note"),
          QStringLiteral("Pellix, note pricing idea, yearly only"),
          QStringLiteral("Pellix, add to my note, and ask about yearly")}},
        {QStringLiteral("journal"), QStringLiteral("Journal"),
         QStringLiteral("Opens your journal, or adds a line under today’s date. Every day goes into one file on this "
                        "computer."),
         {QStringLiteral("Pellix, open my journal"), QStringLiteral("Pellix, journal long day, good call today"),
          QStringLiteral("Pellix, dear diary, today was strange")}},
    };
    return rows;
}

const Shown& sendRow()
{
    static const Shown row{QStringLiteral("send"), QStringLiteral("Send to your own Shortcut"),
                           QStringLiteral("Runs your own Shortcut or flow with your words."),
                           {QStringLiteral("Pellix, send to Notion we ship on Friday")}};
    return row;
}

bool sendOffered()
{
    return !VoiceActions::held().contains(QStringLiteral("send"));
}

bool isEnabled(const QString& key, const Settings& settings)
{
    return VoiceActions::isEnabled(key, settings.actions);
}

QString tryPhrase(const Shown& row)
{
    if (!row.examples.isEmpty())
        return row.examples.first() + QLatin1Char('.');
    return QStringLiteral("Pellix, ") + row.title.toLower() + QLatin1Char('.');
}

namespace {

QString withoutFinalStop(QString line)
{
    if (line.endsWith(QLatin1Char('.')))
        line.chop(1);
    return line;
}

} // namespace

Verdict tryRequest(const QString& text, const Settings& settings)
{
    using Kind = VoiceActions::Action::Kind;
    const QStringList wake = settings.resolvedWakeWord();
    const auto action =
        VoiceActions::parse(text, wake, settings.actions.destinations, VoiceActions::standardTest(settings.actions));
    if (action) {
        const bool opens = action->kind == Kind::open
                           || (action->kind == Kind::app && action->verb == VoiceActions::AppVerb::open);
        if (!opens)
            return {VoiceActions::preview(*action), std::nullopt};
        QString said = withoutFinalStop(VoiceActions::preview(*action));
        said.replace(QStringLiteral("Opens"), QStringLiteral("Opening"));
        return {said + QLatin1Char('.'), action};
    }
    if (!VoiceCommands::afterWakeWordDetail(text, wake))
        return {QStringLiteral("No “Pellix” first, so this would just be typed."), std::nullopt};
    const auto any = VoiceActions::parseAnyKey(text, wake, settings.actions.destinations);
    if (any && !VoiceActions::held().contains(any->enableKey()))
        return {withoutFinalStop(VoiceActions::preview(*any)) + QStringLiteral(". It’s off for now, so switch it on first."),
                std::nullopt};
    return {QStringLiteral("That isn’t an action Pellix knows yet."), std::nullopt};
}

std::optional<QString> destinationProblem(const QString& name, VoiceActions::Destination::Kind kind,
                                          const QString& target, const QList<VoiceActions::Destination>& existing)
{
    const QString trimmed = name.trimmed();
    const QStringList words = VoiceActions::normalisedName(trimmed);
    if (words.isEmpty())
        return QStringLiteral("Give it a name you'll say, like Notion.");
    if (words.size() > 4)
        return QStringLiteral("Keep the name to four words or fewer.");
    for (const VoiceActions::Destination& stored : existing)
        if (VoiceActions::normalisedName(stored.name) == words)
            return QStringLiteral("You already have one called ") + trimmed + QLatin1Char('.');
    if (kind == VoiceActions::Destination::Kind::webhook) {
        if (!ActionRunner::allowedWebhook(target.trimmed()))
            return QStringLiteral("Paste the full https address. Plain http only works for this computer (localhost).");
    } else if (target.isEmpty()) {
        return QStringLiteral("Put a Shortcut in your Shortcuts folder first, then pick it here.");
    }
    return std::nullopt;
}

QString destinationHelp(const VoiceActions::Destination& destination)
{
    if (destination.kind == VoiceActions::Destination::Kind::webhook) {
        const QString host = QUrl(destination.target).host();
        return QStringLiteral("Posts to ") + (host.isEmpty() ? destination.target : host);
    }
    return QStringLiteral("Runs the Shortcut “") + destination.target + QStringLiteral("”");
}

QString shortPath(const QString& path, const QString& home)
{
    if (!home.isEmpty() && path.startsWith(home)
        && (path.size() == home.size() || path.at(home.size()) == QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QStringList installedShortcuts(const QString& folder)
{
    QStringList names;
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName().trimmed();
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('.')))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QString accessRefused(const QString& what)
{
    return QStringLiteral("Pellix needs access to ") + what
           + QStringLiteral(". Allow it in your system settings, then switch this on again.");
}

} // namespace AppsTab
