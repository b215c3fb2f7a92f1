#include "actions/VoiceActionParser.h"

#include "actions/ActionPatterns.h"
#include "actions/VoiceActionTables.h"
#include "actions/Words.h"
#include "commands/VoiceCommands.h"

namespace VoiceActions {

namespace T = Tables;

namespace {

bool opensWith(const QStringList& words, const QStringList& phrase)
{
    if (phrase.size() > words.size())
        return false;
    for (qsizetype i = 0; i < phrase.size(); ++i)
        if (words[i] != phrase[i])
            return false;
    return true;
}

bool hasLetterOrDigit(const QString& s)
{
    bool found = false;
    ActionWords::forEachCodePoint(s, [&](char32_t c, int, int) { found = found || ActionWords::isLetterOrDigit(c); });
    return found;
}

// Lower case, anything but letters and digits a space, runs collapsed.
QString plainForm(const QString& s)
{
    QString out;
    bool space = false;
    ActionWords::forEachCodePoint(s.toLower(), [&](char32_t c, int, int) {
        if (ActionWords::isLetterOrDigit(c)) {
            if (space && !out.isEmpty())
                out += u' ';
            space = false;
            out += QString::fromUcs4(&c, 1);
        } else {
            space = true;
        }
    });
    return out;
}

QStringList without(QStringList words, const QStringList& drop)
{
    words.removeIf([&](const QString& w) { return drop.contains(w); });
    return words;
}

std::optional<Action> matchDestination(const QStringList& words, const QString& rest,
                                       const QList<Destination>& destinations)
{
    if (destinations.isEmpty())
        return std::nullopt;
    // The spoken words as destination names are compared: "bob's" is "bobs".
    QStringList spoken;
    for (const QString& w : words)
        spoken << normalisedName(w).join(QString());
    std::optional<Destination> best;
    int bestEnd = -1;
    for (const QStringList& phrase : T::sendPhrases()) {
        if (phrase.size() >= words.size() || !opensWith(words, phrase))
            continue;
        const int u = int(phrase.size());
        for (const Destination& d : destinations) {
            const QStringList name = normalisedName(d.name);
            if (name.isEmpty())
                continue;
            int start = u;
            if (T::articles().contains(words[u]) && spoken[u] != name[0])
                start = u + 1;
            const int end = start + int(name.size());
            if (end > words.size() || spoken.mid(start, name.size()) != name)
                continue;
            if (end > bestEnd) {
                bestEnd = end;
                best = d;
            }
        }
    }
    if (!best)
        return std::nullopt;
    return Action::send(*best, payload(rest, bestEnd));
}

std::optional<Action> appRequest(const QStringList& words)
{
    const auto longest = prefix(words, [] {
        QList<QStringList> phrases;
        for (const auto& row : T::appVerbs())
            phrases << row.first;
        return phrases;
    }());
    if (!longest)
        return std::nullopt;
    AppVerb verb = AppVerb::open;
    for (const auto& [phrase, v] : T::appVerbs()) {
        if (phrase.size() == *longest && opensWith(words, phrase)) {
            verb = v;
            break;
        }
    }
    const int n = *longest;
    const QStringList after = remainder(words, n);
    QStringList named = without(after, T::appFillers());
    const bool namesNothing = named.isEmpty() || named == QStringList{"this"} || named == QStringList{"window"} ||
                              named == QStringList{"this", "window"};
    if (verb == AppVerb::minimize && namesNothing)
        return Action::app(AppVerb::minimize, {});
    if (verb == AppVerb::quit && words[0] == QLatin1String("close") &&
        (named == QStringList{"window"} || named == QStringList{"this", "window"}))
        return Action::app(AppVerb::closeWindow, {});
    if (verb == AppVerb::quit && after == QStringList{"this", "app"})
        return Action::app(AppVerb::quit, {});
    if (verb == AppVerb::minimize && !named.isEmpty() && named.last() == QLatin1String("window"))
        named.removeLast();
    std::optional<QString> name = matchApp(after);
    if (!name)
        name = matchApp(without(after, {"the", "my"}));
    if (!name && !named.isEmpty())
        name = matchApp(named);
    if (!name)
        return std::nullopt;
    return Action::app(verb, *name);
}

} // namespace

std::optional<int> prefix(const QStringList& words, const QList<QStringList>& table)
{
    std::optional<int> best;
    for (const QStringList& phrase : table)
        if (opensWith(words, phrase) && (!best || phrase.size() > *best))
            best = int(phrase.size());
    return best;
}

QStringList remainder(const QStringList& words, int n)
{
    return without(words.mid(n), T::politeWords());
}

QString payload(const QString& rest, int droppingWords)
{
    QStringList pieces = rest.split(u' ', Qt::SkipEmptyParts);
    int dropped = 0;
    QString last; // the last spoken word dropped
    while (dropped < droppingWords && !pieces.isEmpty()) {
        const QString piece = pieces.takeFirst();
        if (hasLetterOrDigit(piece)) {
            ++dropped;
            last = ActionWords::letters(piece.toLower());
        }
    }
    // A joining word goes once: after "remind me that", "that works" is what was said.
    const auto joins = [](const QString& word) { return T::joiners().contains(word); };
    if (pieces.size() >= 2 && !joins(last) && joins(ActionWords::letters(pieces.first().toLower())))
        pieces.removeFirst();
    QString text = ActionWords::trimChars(pieces.join(u' '), QStringLiteral(" ,:;-\u2014"), true);
    for (const QString& suffix : T::payloadSuffixes()) {
        if (text.toLower().endsWith(suffix))
            text.chop(suffix.size());
    }
    return ActionWords::capitalFirst(text);
}

std::optional<QString> matchApp(const QStringList& words)
{
    if (words.isEmpty())
        return std::nullopt;
    const QStringList apps = installedApps();
    const QString spoken = plainForm(words.join(u' '));
    if (spoken.isEmpty())
        return std::nullopt;
    QString squeezed = spoken;
    squeezed.remove(u' ');
    for (const QString& app : apps) {
        const QString plain = plainForm(app);
        if (plain == spoken || QString(plain).remove(u' ') == squeezed)
            return app;
    }
    std::optional<QString> only;
    int count = 0;
    for (const QString& app : apps) {
        if (plainForm(app).endsWith(u' ' + spoken)) {
            ++count;
            only = app;
        }
    }
    return count == 1 ? only : std::nullopt;
}

std::optional<Action> parse(const QString& utterance, const QStringList& wakeWord,
                            const QList<Destination>& destinations, const EnableTest& isEnabled)
{
    const auto after = VoiceCommands::afterWakeWordDetail(utterance, wakeWord);
    if (!after)
        return std::nullopt;
    return parseRequest({after->rest, after->words, after->skipped}, destinations, isEnabled);
}

std::optional<Action> parse(const QString& utterance, const QStringList& wakeWord, const Settings::Actions& actions)
{
    return parse(utterance, wakeWord, actions.destinations, standardTest(actions));
}

std::optional<Action> parseAnyKey(const QString& utterance, const QStringList& wakeWord,
                                  const QList<Destination>& destinations)
{
    return parse(utterance, wakeWord, destinations, everyKey());
}

std::optional<Action> parseRequest(const Request& request, const QList<Destination>& destinations,
                                   const EnableTest& isEnabled)
{
    const QStringList& words = request.words;
    const QString& rest = request.rest;

    if (!request.skipped.isEmpty()) {
        const QString& first = request.skipped.first();
        if (T::modals().contains(first) && !request.skipped.contains(QLatin1String("you")))
            return std::nullopt; // a remark about the program, not a request to it
        if (first == QLatin1String("and"))
            return std::nullopt;
    }
    if (!words.isEmpty() && T::aboutTheName().contains(words.first()))
        return std::nullopt;

    if (isEnabled(QStringLiteral("send"))) {
        if (auto send = matchDestination(words, rest, destinations))
            return send;
    }

    if (isEnabled(QStringLiteral("meeting"))) {
        if (auto n = prefix(words, T::meetingEnds()); n && remainder(words, *n).isEmpty())
            return Action::meetingEnd();
        if (auto n = prefix(words, T::meetingStarts()); n && remainder(words, *n).isEmpty())
            return Action::meetingStart();
    }

    if (auto n = prefix(words, T::openPrefixes())) {
        const QStringList target = remainder(words, *n);
        for (const auto& [phrase, key] : T::openTargets()) {
            if (phrase == target) {
                if (isEnabled(key))
                    return Action::open(key);
                break;
            }
        }
    }

    if (isEnabled(QStringLiteral("note"))) {
        if (auto n = prefix(words, T::addToNotePhrases())) {
            const QString text = payload(rest, *n);
            return text.isEmpty() ? Action::open(QStringLiteral("note")) : Action::addToNote(text);
        }
        if (auto n = prefix(words, T::newNotePhrases()); n && remainder(words, *n).isEmpty())
            return Action::newNote();
    }

    if (words.size() == 1) {
        if (T::journalWords().contains(words.first()) && isEnabled(QStringLiteral("journal")))
            return Action::open(QStringLiteral("journal"));
        if (words.first() == QLatin1String("reminders") && isEnabled(QStringLiteral("remind")))
            return Action::open(QStringLiteral("remind"));
    }

    if (isEnabled(QStringLiteral("apps")) && !words.isEmpty()) {
        if (auto app = appRequest(words))
            return app;
    }

    if (auto found = ActionPatterns::find(rest, destinations, isEnabled))
        return found;

    struct PrefixTable {
        const char* key;
        const QList<QStringList>& (*phrases)();
        Action (*make)(const QString&);
    };
    static const PrefixTable tables[] = {
        {"remind", T::remindPrefixes, [](const QString& t) { return Action::remind(t); }},
        {"calendar", T::calendarPrefixes, [](const QString& t) { return Action::calendar(t); }},
        {"email", T::emailPrefixes, [](const QString& t) { return Action::email({}, t); }},
        {"journal", T::journalPrefixes, [](const QString& t) { return Action::journal(t); }},
        {"note", T::notePrefixes, [](const QString& t) { return Action::note(t); }},
    };
    for (const PrefixTable& table : tables) {
        if (!isEnabled(QString::fromLatin1(table.key)))
            continue;
        if (auto n = prefix(words, table.phrases())) {
            const QString text = payload(rest, *n);
            if (text.isEmpty())
                return std::nullopt;
            return table.make(text);
        }
    }
    return std::nullopt;
}

} // namespace VoiceActions
