#include "settings_window/EssentialsPanel.h"

#include "settings_window/PhrasesPanel.h"

namespace EssentialsPanel {

namespace {

struct GroupDef {
    const char* title;
    const char* help;
    QStringList keys;
};

const QList<GroupDef>& groupTable()
{
    static const QList<GroupDef> table{
        {"Fix mistakes", "Change your mind about what you just said.",
         {"scratchThat", "deleteWords", "deleteSentence", "deleteParagraph", "undo", "redo", "select", "correct"}},
        {"Lines and paragraphs", "Lay out your writing without touching the keyboard.", {"newLine", "newParagraph"}},
        {"Capitals and styles", "Change how the last thing you said looks.",
         {"capThat", "allCapsThat", "lowercase", "sentenceCase", "formatting"}},
        {"Where your words go", "Read in one app while you talk into another.", {"lock", "unlock", "pasteHere"}},
        {"Pellix itself", "Stop listening, or see every command.", {"stopListening", "whatCanISay"}},
    };
    return table;
}

} // namespace

QList<Group> groups(const QList<VoiceCommands::Reference>& listed)
{
    QList<Group> out;
    QStringList grouped;
    for (const GroupDef& def : groupTable()) {
        Group group{QString::fromUtf8(def.title), QString::fromUtf8(def.help), {}};
        for (const VoiceCommands::Reference& row : listed)
            if (def.keys.contains(row.key))
                group.rows.push_back(row);
        grouped += def.keys;
        if (!group.rows.isEmpty())
            out.push_back(group);
    }
    Group more{QStringLiteral("More"), QString(), {}};
    for (const VoiceCommands::Reference& row : listed)
        if (!grouped.contains(row.key))
            more.rows.push_back(row);
    if (!more.rows.isEmpty())
        out.push_back(more);
    return out;
}

QStringList shownPhrases(const VoiceCommands::Reference& row, const Settings& settings)
{
    const auto chosen = settings.voice.secondPhrase.constFind(row.key);
    if (chosen != settings.voice.secondPhrase.constEnd() && !row.say.isEmpty() && row.choices().contains(*chosen))
        return {row.say.first(), *chosen};
    return row.say;
}

QString tryPlaceholder(const VoiceCommands::Reference& row, const Settings& settings)
{
    const QStringList shown = shownPhrases(row, settings);
    return PhrasesPanel::tryExample(shown.isEmpty() ? row.name : shown.first());
}

bool isOn(const Settings& settings, const QString& key)
{
    return !settings.voice.disabled.contains(key);
}

void setOn(Settings& settings, const QString& key, bool on)
{
    if (on)
        settings.voice.disabled.removeAll(key);
    else if (!settings.voice.disabled.contains(key))
        settings.voice.disabled.push_back(key);
}

SecondChoice secondChoice(const VoiceCommands::Reference& row, const Settings& settings)
{
    SecondChoice out;
    const QStringList choices = row.choices();
    for (const QString& choice : choices)
        out.options.push_back(QStringLiteral("“") + choice + QStringLiteral("”"));
    const QStringList shown = shownPhrases(row, settings);
    if (!shown.isEmpty()) {
        const qsizetype at = choices.indexOf(shown.last());
        if (at >= 0)
            out.selected = int(at);
    }
    return out;
}

void pickSecond(Settings& settings, const VoiceCommands::Reference& row, int option)
{
    const QStringList choices = row.choices();
    if (option < 0 || option >= choices.size())
        return;
    if (option == 0)
        settings.voice.secondPhrase.remove(row.key);
    else
        settings.voice.secondPhrase.insert(row.key, choices.at(option));
}

std::optional<VoiceCommands::Reference> row(const QString& key)
{
    for (const VoiceCommands::Reference& entry : VoiceCommands::reference())
        if (entry.key == key)
            return entry;
    return std::nullopt;
}

QList<RuleExample> ruleExamples(const Settings& settings)
{
    QList<RuleExample> out;
    for (const QString& line : {QStringLiteral("Scratch that."), QStringLiteral("Pellix, scratch that."),
                                QStringLiteral("I told him to scratch that itch.")}) {
        bool command = false;
        for (const VoiceCommands::Item& item :
             VoiceCommands::parse(line, VoiceCommands::Rule::wake, settings.resolvedWakeWord()))
            command = command || item.kind == VoiceCommands::Item::Kind::command;
        out.push_back({line, command});
    }
    return out;
}

QString verdict(bool command)
{
    return command ? QStringLiteral("Deletes the last phrase") : QStringLiteral("Typed as you said it");
}

const QList<SupportLevel>& supportLevels()
{
    // Applications of this desktop in place of the other platform's examples.
    static const QList<SupportLevel> levels{
        {QStringLiteral("Full editing"), QStringLiteral("Every command, including bold and select."),
         QStringLiteral("Thunderbird · LibreOffice Writer · Text Editor · gedit · Firefox")},
        {QStringLiteral("Editing"), QStringLiteral("Every command, checked against the text before each change."),
         QStringLiteral("Slack · VS Code · Cursor · Obsidian · Discord")},
        {QStringLiteral("Typing"), QStringLiteral("Words always type in. Deleting the last word works; bigger edits don’t."),
         QStringLiteral("Figma · Google Docs · apps that draw their own text")},
    };
    return levels;
}

} // namespace EssentialsPanel
