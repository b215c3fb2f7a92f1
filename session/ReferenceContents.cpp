#include "session/ReferenceContents.h"

#include "actions/VoiceActions.h"
#include "actions/Words.h"
#include "commands/VoiceCommands.h"

namespace ReferenceContents {

namespace {

struct BuiltInGroup {
    QString title;
    QStringList keys;
};

const QList<BuiltInGroup>& builtInGroups()
{
    static const QList<BuiltInGroup> groups{
        {QStringLiteral("Fix mistakes"),
         {"scratchThat", "deleteWords", "deleteSentence", "deleteParagraph", "undo", "redo", "select", "correct"}},
        {QStringLiteral("Lines and paragraphs"), {"newLine", "newParagraph"}},
        {QStringLiteral("Capitals and styles"), {"capThat", "allCapsThat", "lowercase", "sentenceCase", "formatting"}},
        {QStringLiteral("Where your words go"), {"lock", "unlock", "pasteHere"}},
        {QStringLiteral("Pellix itself"), {"stopListening", "whatCanISay"}},
    };
    return groups;
}

struct ActionRow {
    const char* key;
    const char* say;
    const char* does;
};

// The send row is never shown itself: its destinations get lines of their own.
constexpr ActionRow actionRows[] = {
    {"apps", "open / switch to / quit …", "opens, switches to or quits any app by its name"},
    {"remind", "remind me to …", "adds it to Reminders, with a time if you say one"},
    {"calendar", "add to my calendar …", "puts an event in Calendar at the time you say"},
    {"note", "note …", "makes a new note in Notes"},
    {"note", "new note", "opens a blank note to keep talking into"},
    {"note", "add to my note …", "adds to the last note instead of a new one"},
    {"note", "open notes / reminders / my journal", "opens it"},
    {"email", "draft an email …", "opens a Mail draft for you to check and send"},
    {"journal", "journal …", "adds a line under today's date in your journal"},
    {"meeting", "meeting notes", "then talk, and “%1, end meeting” saves it all as one note"},
    {"send", "", ""},
};

CommandsPanel::Line lineOf(const VoiceCommands::Reference& row, const Settings& settings)
{
    return {row.say.value(0), row.note(settings.voice.secondPhrase.contains(row.key)
                                           ? std::optional<QString>(settings.voice.secondPhrase.value(row.key))
                                           : std::nullopt)};
}

bool blank(const QString& s)
{
    for (QChar c : s)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

std::optional<CommandsPanel::Group> personal(const Settings& settings)
{
    CommandsPanel::Group group{QStringLiteral("Personal"), {}};
    for (const Settings::CustomPhrase& custom : settings.voice.custom) {
        if (blank(custom.phrase))
            continue;
        QString note;
        if ((custom.action == u"text" || custom.action == u"snippet") && !custom.value.isEmpty()) {
            const qsizetype lineEnd = custom.value.indexOf(u'\n');
            const QString shown = lineEnd < 0 ? custom.value : custom.value.left(lineEnd) + QStringLiteral("…");
            note = QStringLiteral("types “") + shown + QStringLiteral("”");
        }
        group.lines.append({ActionWords::capitalFirst(custom.phrase), note});
    }
    return group.lines.isEmpty() ? std::nullopt : std::optional(group);
}

std::optional<CommandsPanel::Group> actions(const Settings& settings, const QString& wake)
{
    CommandsPanel::Group group{QStringLiteral("Actions"), {}};
    const Settings::Actions& choices = settings.actions;
    for (const ActionRow& row : actionRows) {
        const QString key = QString::fromLatin1(row.key);
        if (key == u"send" || !VoiceActions::isEnabled(key, choices))
            continue;
        group.lines.append({wake + QStringLiteral(", ") + QString::fromUtf8(row.say), QString::fromUtf8(row.does).replace(QStringLiteral("%1"), wake)});
    }
    if (VoiceActions::isEnabled(QStringLiteral("send"), choices)) {
        for (const VoiceActions::Destination& destination : choices.destinations)
            group.lines.append({wake + QStringLiteral(", send to ") + destination.name + QStringLiteral(" …"),
                                destination.kind == VoiceActions::Destination::Kind::shortcut
                                    ? QStringLiteral("runs your Shortcut")
                                    : QStringLiteral("sends to your flow")});
    }
    return group.lines.isEmpty() ? std::nullopt : std::optional(group);
}

} // namespace

QString wakeLabel(const Settings& settings)
{
    const QStringList words = settings.resolvedWakeWord();
    return words.isEmpty() ? QStringLiteral("Pellix") : ActionWords::capitalFirst(words.join(u' '));
}

CommandsPanel::Content build(const Settings& settings, bool actionsAllowed)
{
    QList<VoiceCommands::Reference> on;
    for (const VoiceCommands::Reference& row : VoiceCommands::listed())
        if (!settings.voice.disabled.contains(row.key))
            on.append(row);

    CommandsPanel::Content content;
    QStringList grouped;
    for (const BuiltInGroup& builtIn : builtInGroups()) {
        grouped += builtIn.keys;
        CommandsPanel::Group group{builtIn.title, {}};
        for (const VoiceCommands::Reference& row : on)
            if (builtIn.keys.contains(row.key))
                group.lines.append(lineOf(row, settings));
        if (!group.lines.isEmpty())
            content.groups.append(group);
    }
    CommandsPanel::Group more{QStringLiteral("More"), {}};
    for (const VoiceCommands::Reference& row : on)
        if (!grouped.contains(row.key))
            more.lines.append(lineOf(row, settings));
    if (!more.lines.isEmpty())
        content.groups.append(more);

    const QString wake = wakeLabel(settings);
    if (auto group = personal(settings))
        content.groups.append(*group);
    if (actionsAllowed)
        if (auto group = actions(settings, wake))
            content.groups.append(*group);

    content.wake = wake;
    content.ruleLine = QStringLiteral(", then any line below. Say it naturally: “") + wake
                       + QStringLiteral(", can you scratch that please” works too.");
    return content;
}

} // namespace ReferenceContents
