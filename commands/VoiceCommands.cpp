#include "commands/VoiceCommands.h"

#include <QHash>

namespace VoiceCommands {

QString Item::describe() const
{
    if (kind == Kind::text)
        return QString::fromLatin1(literal ? "literal(\"%1\")" : "text(\"%1\")").arg(text);
    return command.describe();
}

// ---- Tables ----------------------------------------------------------------

const QList<PhraseRow>& phraseTable()
{
    static const QList<PhraseRow> rows = [] {
        const QList<std::pair<Command, QStringList>> groups = {
            {Command::scratchThat(),
             {"scratch that", "delete that", "strike that", "scratch this", "scratch it", "delete it",
              "delete this", "erase that", "erase it", "remove that", "cancel that", "clear that",
              "never mind", "nevermind", "forget that", "forget it", "take that back", "get rid of that",
              "delete what i said", "delete what i just said"}},
            {Command::deleteWords(1),
             {"delete last word", "delete the last word", "delete word", "scratch that word",
              "scratch last word", "scratch the last word", "strike last word", "strike the last word"}},
            {Command::deleteSentences(1),
             {"delete last sentence", "delete the last sentence", "delete sentence", "scratch that sentence",
              "scratch last sentence", "scratch the last sentence", "strike last sentence",
              "strike the last sentence"}},
            {Command::deleteParagraphs(1),
             {"delete paragraph", "delete this paragraph", "delete that paragraph", "scratch that paragraph",
              "remove that paragraph"}},
            {Command::redo(), {"redo", "redo that", "redo it", "re do that"}},
            {Command::undo(),
             {"undo that", "undo", "undo it", "undo last", "undo the last thing", "revert that", "put it back",
              "bring it back", "restore that"}},
            {Command::newLine(),
             {"new line", "newline", "line break", "next line", "new lines", "start a new line",
              "go to the next line", "go to a new line", "break line"}},
            {Command::newParagraph(),
             {"new paragraph", "next paragraph", "paragraph break", "new para", "start a new paragraph",
              "paragraph"}},
            {Command::select(Scope::that()),
             {"select that", "select it", "select this", "select last", "highlight that", "highlight it"}},
            {Command::lock(),
             {"keep it here", "keep it in here", "stay here", "pin it here", "pin this", "pin here", "turn on lock"}},
            {Command::unlock(),
             {"unlock", "unlock it", "unlock this", "unlock that", "unlock cursor", "unlock the cursor", "un lock",
              "release lock", "release it", "lock off", "stop locking", "turn off lock", "follow me"}},
            {Command::pasteHere(),
             {"paste here", "paste it here", "paste it", "paste that here", "drop it here", "drop here",
              "put it here", "bring it here", "send it here"}},
            {Command::stopListening(),
             {"stop listening", "stop", "done", "i'm done", "im done", "that's it", "thats it", "finish", "end",
              "stop now", "stop dictation", "go to sleep", "sleep", "pause"}},
            {Command::whatCanISay(),
             {"what can i say", "show commands", "list commands", "voice commands", "commands", "shortcuts",
              "show shortcuts", "help", "what can you do", "what do you do", "how does this work",
              "show me commands", "show help", "open commands", "command list", "list of commands", "options"}},
        };
        QList<PhraseRow> out;
        for (const auto& [command, phrases] : groups)
            for (const QString& phrase : phrases)
                out.append(PhraseRow{phrase.split(QLatin1Char(' ')), command});
        return out;
    }();
    return rows;
}

const QHash<QString, int>& numbers()
{
    static const QHash<QString, int> table = [] {
        const QStringList spelled = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
        QHash<QString, int> h;
        for (int i = 0; i < spelled.size(); ++i) {
            h.insert(spelled[i], i + 1);
            h.insert(QString::number(i + 1), i + 1);
        }
        return h;
    }();
    return table;
}

const QHash<QString, int>& spokenNumbers()
{
    static const QHash<QString, int> table = {{"won", 1}, {"to", 2},  {"too", 2}, {"for", 4},
                                              {"fore", 4}, {"ate", 8}, {"tin", 10}};
    return table;
}

const QSet<QString>& softWords()
{
    static const QSet<QString> words = {"the", "a", "please", "just", "uh", "um", "now"};
    return words;
}

const QSet<QString>& trailingWords()
{
    static const QSet<QString> words = {"please", "thanks", "now"};
    return words;
}

const QSet<QString>& leadingWords()
{
    static const QSet<QString> words = {"please", "can", "could", "would", "will", "you",  "just", "okay", "ok",
                                        "hey",    "now", "and",   "then",  "so",   "uh",   "um",   "go",   "ahead"};
    return words;
}

const QSet<QString>& actionVerbs()
{
    static const QSet<QString> words = {"add",   "put",  "note",     "remind",   "journal", "email", "mail",
                                        "send",  "calendar", "schedule", "create", "new",   "meeting"};
    return words;
}

const QSet<QString>& literalWords()
{
    static const QSet<QString> words = {"literally", "type"};
    return words;
}

// ---- Parser ----------------------------------------------------------------

namespace {

struct Match {
    Command command;
    int length = 0;
};

enum class Unit { words, sentences, paragraphs };

struct CountedScope {
    int count = 1;
    Unit unit = Unit::words;
    int length = 0;

    Scope scope() const
    {
        switch (unit) {
        case Unit::words: return Scope::words(count);
        case Unit::sentences: return Scope::sentences(count);
        case Unit::paragraphs: return Scope::paragraphs(count);
        }
        return Scope::that();
    }
};

using Tokens = QList<Token>;

bool at(const Tokens& t, int i, QStringView word)
{
    return i >= 0 && i < t.size() && t[i].norm == word;
}

bool in(const Tokens& t, int i, std::initializer_list<QStringView> words)
{
    if (i < 0 || i >= t.size())
        return false;
    for (QStringView w : words)
        if (t[i].norm == w)
            return true;
    return false;
}

bool in(const Tokens& t, int i, const QSet<QString>& set)
{
    return i >= 0 && i < t.size() && set.contains(t[i].norm);
}

int absorbTrailing(const Tokens& t, int p)
{
    while (in(t, p, trailingWords()))
        ++p;
    return p;
}

// Table rows by their first word, in table order.
const QHash<QString, QList<int>>& rowsByFirstWord()
{
    static const QHash<QString, QList<int>> index = [] {
        QHash<QString, QList<int>> h;
        const auto& rows = phraseTable();
        for (int r = 0; r < rows.size(); ++r)
            h[rows[r].words.first()].append(r);
        return h;
    }();
    return index;
}

std::optional<int> span(const QStringList& phrase, const Tokens& t, int i)
{
    if (!at(t, i, phrase.first()))
        return std::nullopt;
    int p = i + 1;
    for (int k = 1; k < phrase.size(); ++k) {
        for (;;) {
            if (p >= t.size())
                return std::nullopt;
            const QString& word = t[p].norm;
            if (word == phrase[k]) {
                ++p;
                break;
            }
            if (softWords().contains(word) && !phrase.contains(word)) {
                ++p;
                continue;
            }
            return std::nullopt;
        }
    }
    return absorbTrailing(t, p) - i;
}

std::optional<CountedScope> matchCountedScope(const Tokens& t, int i)
{
    int p = i;
    if (p >= t.size())
        return std::nullopt;
    if (at(t, p, u"the"))
        ++p;
    bool sawLast = false;
    if (at(t, p, u"last")) {
        sawLast = true;
        ++p;
    }
    if (p >= t.size())
        return std::nullopt;
    CountedScope out;
    bool counted = false;
    if (auto n = numbers().constFind(t[p].norm); n != numbers().constEnd()) {
        out.count = *n;
        counted = true;
        ++p;
    } else if (sawLast) {
        if (auto s = spokenNumbers().constFind(t[p].norm); s != spokenNumbers().constEnd()) {
            out.count = *s;
            counted = true;
            ++p;
        }
    }
    if (!sawLast && !counted)
        return std::nullopt;
    if (in(t, p, {u"word", u"words"}))
        out.unit = Unit::words;
    else if (in(t, p, {u"sentence", u"sentences"}))
        out.unit = Unit::sentences;
    else if (in(t, p, {u"paragraph", u"paragraphs"}))
        out.unit = Unit::paragraphs;
    else
        return std::nullopt;
    out.length = p - i + 1;
    return out;
}

std::optional<Match> matchDeleteN(const Tokens& t, int i)
{
    if (!in(t, i, {u"delete", u"scratch", u"strike", u"remove", u"erase", u"clear"}))
        return std::nullopt;
    const auto cs = matchCountedScope(t, i + 1);
    if (!cs)
        return std::nullopt;
    Command c;
    switch (cs->unit) {
    case Unit::words: c = Command::deleteWords(cs->count); break;
    case Unit::sentences: c = Command::deleteSentences(cs->count); break;
    case Unit::paragraphs: c = Command::deleteParagraphs(cs->count); break;
    }
    return Match{c, cs->length + 1};
}

// What a recase/style/select phrase asks for, before its scope is known.
struct Styling {
    enum class Kind { recase, style, select } kind;
    Case letterCase = Case::title;
    Style style = Style::bold;

    Command with(Scope s) const
    {
        switch (kind) {
        case Kind::recase: return Command::recase(letterCase, s);
        case Kind::style: return Command::styled(style, s);
        case Kind::select: return Command::select(s);
        }
        return Command::select(s);
    }
};

Styling recasing(Case c) { return {Styling::Kind::recase, c, Style::bold}; }
Styling styling(Style s) { return {Styling::Kind::style, Case::title, s}; }

// The two-word style forms shared by both phrasings.
std::optional<Styling> caseWords(const Tokens& t, int p, std::initializer_list<QStringView> allWords)
{
    if (at(t, p, u"all") && in(t, p + 1, allWords))
        return recasing(Case::upper);
    if ((at(t, p, u"capital") && at(t, p + 1, u"letters")) || (at(t, p, u"upper") && at(t, p + 1, u"case")))
        return recasing(Case::upper);
    if ((at(t, p, u"lower") && at(t, p + 1, u"case")) || (at(t, p, u"small") && at(t, p + 1, u"letters")))
        return recasing(Case::lower);
    if (at(t, p, u"sentence") && at(t, p + 1, u"case"))
        return recasing(Case::sentence);
    if (at(t, p, u"title") && at(t, p + 1, u"case"))
        return recasing(Case::title);
    return std::nullopt;
}

std::optional<Match> matchScoped(const Tokens& t, int i)
{
    if (in(t, i, {u"make", u"put", u"turn", u"set", u"change"})) {
        Scope scope;
        int p;
        if (in(t, i + 1, {u"that", u"it", u"this"})) {
            scope = Scope::that();
            p = i + 2;
        } else if (auto cs = matchCountedScope(t, i + 1)) {
            scope = cs->scope();
            p = i + 1 + cs->length;
        } else {
            return std::nullopt;
        }
        while (in(t, p, {u"in", u"into", u"to", u"as", u"all"})) {
            if (at(t, p, u"all") && in(t, p + 1, {u"caps", u"capitals", u"cap"}))
                break;
            ++p;
        }
        if (p >= t.size())
            return std::nullopt;
        std::optional<Styling> s;
        int end = p + 1;
        if (p + 1 < t.size() && (s = caseWords(t, p, {u"caps", u"cap", u"capitals"})))
            end = p + 2;
        else if (in(t, p, {u"bold"}))
            s = styling(Style::bold);
        else if (in(t, p, {u"italic", u"italics", u"italicised", u"italicized"}))
            s = styling(Style::italic);
        else if (in(t, p, {u"underline", u"underlined"}))
            s = styling(Style::underline);
        else if (in(t, p, {u"caps", u"capitals", u"uppercase"}))
            s = recasing(Case::upper);
        else if (in(t, p, {u"lowercase"}))
            s = recasing(Case::lower);
        else if (in(t, p, {u"capitalise", u"capitalize", u"capitalised", u"capitalized"}))
            s = recasing(Case::title);
        if (!s)
            return std::nullopt;
        return Match{s->with(scope), absorbTrailing(t, end) - i};
    }

    std::optional<Styling> s;
    int e = i + 1;
    if (i + 1 < t.size()) {
        if (at(t, i, u"remove") && at(t, i + 1, u"bold"))
            s = styling(Style::bold);
        else if (at(t, i, u"remove") && in(t, i + 1, {u"italic", u"italics"}))
            s = styling(Style::italic);
        else if (at(t, i, u"remove") && at(t, i + 1, u"underline"))
            s = styling(Style::underline);
        else if (at(t, i, u"no") && at(t, i + 1, u"caps"))
            s = recasing(Case::lower);
        else
            s = caseWords(t, i, {u"caps", u"cap", u"capital", u"capitals"});
        if (s)
            e = i + 2;
    }
    if (!s) {
        if (in(t, i, {u"cap", u"caps", u"capitalise", u"capitalize", u"capitalised", u"capitalized"}))
            s = recasing(Case::title);
        else if (in(t, i, {u"uppercase", u"uppercased"}))
            s = recasing(Case::upper);
        else if (in(t, i, {u"lowercase", u"lowercased"}))
            s = recasing(Case::lower);
        else if (in(t, i, {u"bold", u"embolden", u"unbold"}))
            s = styling(Style::bold);
        else if (in(t, i, {u"italic", u"italics", u"italicise", u"italicize", u"italicised", u"italicized",
                           u"unitalicise", u"unitalicize"}))
            s = styling(Style::italic);
        else if (in(t, i, {u"underline", u"underlined", u"underscore", u"ununderline"}))
            s = styling(Style::underline);
        else if (in(t, i, {u"select", u"highlight"}))
            s = Styling{Styling::Kind::select};
        else
            return std::nullopt;
    }
    if (in(t, e, {u"that", u"it", u"this"}))
        return Match{s->with(Scope::that()), e + 1 - i};
    const auto cs = matchCountedScope(t, e);
    if (!cs)
        return std::nullopt;
    return Match{s->with(cs->scope()), e + cs->length - i};
}

std::optional<Match> matchLock(const Tokens& t, int i, const QStringList& apps)
{
    if (!in(t, i, {u"lock", u"locked", u"locks", u"locking"}))
        return std::nullopt;
    static const QSet<QString> skip = {"the",  "my",   "this", "that", "it",  "in",    "on",
                                       "onto", "to",   "into", "up",   "down", "here", "box",
                                       "field", "mode", "please", "now", "text"};
    int q = i + 1;
    bool pointing = false;
    while (in(t, q, skip)) {
        pointing = pointing || in(t, q, {u"the", u"my", u"this", u"text"});
        ++q;
    }
    for (int n = 3; n >= 1; --n) {
        if (q + n > t.size())
            continue;
        QStringList parts;
        for (int k = q; k < q + n; ++k)
            parts.append(t[k].norm);
        const QString name = parts.join(QLatin1Char(' '));
        int end = q + n;
        const bool appWord = in(t, end, {u"app", u"window"});
        if (appWord)
            ++end;
        if (name == u"cursor") {
            const auto app = appNamed(name, apps);
            if (app && (!pointing || appWord))
                return Match{Command::lock(*app), end - i};
            return Match{Command::lock(), end - i};
        }
        if (const auto app = appNamed(name, apps))
            return Match{Command::lock(*app), end - i};
    }
    return Match{Command::lock(), q - i};
}

std::optional<Match> match(const Tokens& t, int i, const Enabled& enabled, const QList<CustomCommand>& custom,
                           const QStringList& apps)
{
    std::optional<Match> best;
    const auto allowed = [&](const Command& c) { return !enabled || enabled(c); };

    for (const CustomCommand& cc : custom) {
        if (!allowed(cc.command))
            continue;
        const int n = int(cc.words.size());
        if (t[i].norm == cc.words.join(QString())) {
            if (!best)
                best = Match{cc.command, 1};
            continue;
        }
        if (i + n > t.size())
            continue;
        bool equal = true;
        for (int k = 0; k < n && equal; ++k)
            equal = t[i + k].norm == cc.words[k];
        if (equal && (!best || n >= best->length))
            best = Match{cc.command, n};
    }

    if (auto rows = rowsByFirstWord().constFind(t[i].norm); rows != rowsByFirstWord().constEnd()) {
        const auto& table = phraseTable();
        for (int r : *rows) {
            const auto len = span(table[r].words, t, i);
            if (len && allowed(table[r].command) && (!best || *len > best->length))
                best = Match{table[r].command, *len};
        }
    }

    for (auto m : {matchDeleteN(t, i), matchScoped(t, i), matchLock(t, i, apps)})
        if (m && allowed(m->command) && (!best || m->length > best->length))
            best = m;
    return best;
}

std::optional<Command> matchCorrect(const Tokens& t, const QString& utterance)
{
    if (t.size() <= 3)
        return std::nullopt;
    QStringView a, b;
    if (in(t, 0, {u"correct", u"change", u"fix"}))
        a = u"to", b = u"into";
    else if (at(t, 0, u"replace"))
        a = u"with", b = u"by";
    else if (at(t, 0, u"swap"))
        a = u"for", b = u"with";
    else
        return std::nullopt;
    int sep = -1;
    for (int k = 2; k < t.size() && sep < 0; ++k)
        if (at(t, k, a) || at(t, k, b))
            sep = k;
    if (sep < 0 || sep + 1 >= t.size())
        return std::nullopt;
    const auto cut = [&](int first, int last) {
        QString s = utterance.mid(t[first].location, t[last].end() - t[first].location);
        const auto marks = [](QChar c) { return QStringView(u".,;:!?").contains(c); };
        qsizetype a = 0, b = s.size();
        while (a < b && marks(s[a]))
            ++a;
        while (b > a && marks(s[b - 1]))
            --b;
        return s.mid(a, b - a);
    };
    const QString from = cut(1, sep - 1);
    const QString to = cut(sep + 1, int(t.size()) - 1);
    if (from.isEmpty() || to.isEmpty())
        return std::nullopt;
    return Command::correct(from, to);
}

QString between(const QString& line, const Tokens& t, int first, int last)
{
    return line.mid(t[first].location, t[last].end() - t[first].location);
}

} // namespace

QList<Item> parse(const QString& utterance, Rule rule, const QStringList& wakeWord,
                  const QList<CustomCommand>& custom, const QStringList& apps, const Enabled& isEnabled)
{
    const QString line = utterance.trimmed();
    if (line.isEmpty())
        return {};
    const Tokens t = tokenise(line);
    if (t.isEmpty())
        return {};
    const int count = int(t.size());
    const auto allowed = [&](const Command& c) { return !isEnabled || isEnabled(c); };

    if (literalWords().contains(t[0].norm)) {
        if (count == 1)
            return {};
        return {Item::makeLiteral(line.mid(t[1].location))};
    }
    if (rule == Rule::off)
        return {Item::makeText(line)};

    if (rule == Rule::whole || rule == Rule::both) {
        if (const auto m = match(t, 0, isEnabled, custom, apps); m && m->length == count)
            return {Item::makeCommand(m->command)};
        if (at(t, 0, u"correct")) {
            if (const auto c = matchCorrect(t, line); c && allowed(*c))
                return {Item::makeCommand(*c)};
        }
        if (rule == Rule::whole)
            return {Item::makeText(line)};
    }

    // A correction after the wake word takes the rest of the line as its words.
    for (int c = 0; c < count; ++c) {
        if (!in(t, c, {u"correct", u"change", u"replace", u"fix", u"swap"}))
            continue;
        if (c > 0) {
            int v = c;
            while (v > 0 && in(t, v - 1, leadingWords()))
                --v;
            if (const auto w = wakeLength(v, t, wakeWord)) {
                if (const auto cmd = matchCorrect(t.mid(c), line); cmd && allowed(*cmd)) {
                    QList<Item> items;
                    if (v - *w > 0)
                        items.append(Item::makeText(between(line, t, 0, v - *w - 1)));
                    items.append(Item::makeCommand(*cmd));
                    return items;
                }
            }
        }
        break;
    }

    QList<Item> items;
    int start = 0;
    bool accepted = false;
    for (int f = 0; f < count;) {
        if (const auto m = match(t, f, isEnabled, custom, apps)) {
            int v = f;
            while (v > start && in(t, v - 1, leadingWords()))
                --v;
            if (const auto w = wakeLength(v, t, wakeWord); w && v - *w >= start) {
                if (start < v - *w)
                    items.append(Item::makeText(between(line, t, start, v - *w - 1)));
                items.append(Item::makeCommand(m->command));
                start = f + m->length;
                f = start;
                accepted = true;
                continue;
            }
        }
        ++f;
    }
    if (!accepted)
        return {Item::makeText(line)};
    if (start < count)
        items.append(Item::makeText(line.mid(t[start].location)));
    return items;
}

} // namespace VoiceCommands
