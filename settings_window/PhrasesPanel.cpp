#include "settings_window/PhrasesPanel.h"

#include "foundation/CommandWords.h"
#include "settings_window/SettingsWindow.h"

namespace PhrasesPanel {

namespace {

const QString kEmptyPreview = QStringLiteral("Two to six words. Pellix types your text where the cursor is.");

bool isEdgePunctuation(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

} // namespace

QString cleanedPhrase(const QString& phrase)
{
    QString out = phrase.trimmed();
    if (out.toLower().startsWith(QLatin1String("pellix"))) {
        out = out.mid(6);
        int start = 0;
        int end = int(out.size());
        while (start < end && isEdgePunctuation(out[start]))
            ++start;
        while (end > start && isEdgePunctuation(out[end - 1]))
            --end;
        out = out.mid(start, end - start);
    }
    return out;
}

QString customPreview(const std::optional<QString>& phrase, const std::optional<QString>& value)
{
    const QString said = cleanedPhrase(phrase.value_or(QString()));
    const QString typed = SettingsWindow::oneLine(value.value_or(QString()).trimmed(), 40);
    if (said.isEmpty() && typed.isEmpty())
        return kEmptyPreview;
    const QString spoken = said.isEmpty() ? QStringLiteral("“Pellix, …”") : QStringLiteral("“Pellix, ") + said + QStringLiteral("”");
    const QString types = typed.isEmpty() ? QStringLiteral("your text") : QStringLiteral("“") + typed + QStringLiteral("”");
    return QStringLiteral("Say ") + spoken + QStringLiteral(" and it types ") + types + QStringLiteral(".");
}

std::variant<Settings::CustomPhrase, CustomProblem> checkedCustom(const QList<Settings::CustomPhrase>& list,
                                                                  const QString& phrase, const QString& value,
                                                                  const std::optional<QString>& replacing)
{
    const QString said = cleanedPhrase(phrase);
    const QString typed = value.trimmed();
    if (said.isEmpty())
        return CustomProblem{QStringLiteral("Give the phrase something to be.")};
    if (!VoiceCommands::CustomCommand::make(said, VoiceCommands::Command::snippet(typed)))
        return CustomProblem{QStringLiteral("Use two to six words after “Pellix”.")};
    if (typed.isEmpty())
        return CustomProblem{QStringLiteral("Say what it should type.")};
    for (const Settings::CustomPhrase& stored : list) {
        if (replacing && stored.phrase == *replacing)
            continue;
        if (stored.phrase.compare(said, Qt::CaseInsensitive) == 0)
            return CustomProblem{QStringLiteral("You already have that phrase.")};
    }
    return Settings::CustomPhrase{said, QStringLiteral("text"), typed, false};
}

QString spokenForm(const QString& phrase)
{
    if (phrase.isEmpty() || phrase.startsWith(QLatin1String("I'm")))
        return phrase;
    return phrase.left(1).toLower() + phrase.mid(1);
}

QString tryExample(const QString& phrase)
{
    QString said = rowTitle(phrase);
    while (said.startsWith(QStringLiteral("“")) || said.startsWith(QStringLiteral("”")))
        said.remove(0, 1);
    while (said.endsWith(QStringLiteral("“")) || said.endsWith(QStringLiteral("”")))
        said.chop(1);
    return QStringLiteral("We ship on Friday. ") + said + QStringLiteral(".");
}

QString rowTitle(const QString& phrase)
{
    return QStringLiteral("“Pellix, ") + spokenForm(phrase) + QStringLiteral("”");
}

QString rowHelp(const QString& value)
{
    return QStringLiteral("Types “") + SettingsWindow::oneLine(value, 48) + QStringLiteral("”");
}

bool listed(const Settings::CustomPhrase& phrase)
{
    return phrase.action == QLatin1String("text") || phrase.action == QLatin1String("snippet");
}

void append(Settings& settings, const Settings::CustomPhrase& phrase)
{
    settings.voice.custom.push_back(phrase);
}

bool setOn(Settings& settings, const QString& phrase, bool on)
{
    for (Settings::CustomPhrase& stored : settings.voice.custom) {
        if (stored.phrase == phrase) {
            stored.off = !on;
            return true;
        }
    }
    return false;
}

bool replace(Settings& settings, const QString& replaced, Settings::CustomPhrase with)
{
    for (Settings::CustomPhrase& stored : settings.voice.custom) {
        if (stored.phrase == replaced) {
            with.off = stored.off;
            stored = with;
            return true;
        }
    }
    return false;
}

int remove(Settings& settings, const QString& phrase)
{
    return int(settings.voice.custom.removeIf([&](const Settings::CustomPhrase& p) { return p.phrase == phrase; }));
}

} // namespace PhrasesPanel
