#include "actions/ActionPatterns.h"

#include "actions/Words.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <mutex>

namespace ActionPatterns {

namespace {

const QSet<QString>& trailing()
{
    static const QSet<QString> s{"please", "thanks", "thank", "you", "now"};
    return s;
}

const QSet<QString>& nameStops()
{
    static const QSet<QString> s{"saying", "that", "about", "asking", "with", "re", "and", "to", "by"};
    return s;
}

bool endsWithPunctuation(QChar c)
{
    return c == u',' || c == u':' || c == u';' || c == u'.' || c == u'!' || c == u'?';
}

struct Matcher {
    const std::vector<Item>& items;
    const std::vector<Token>& toks;
    int end;
    const std::vector<std::pair<VoiceActions::Destination, QStringList>>& dests;
    const QStringList& named;  // each token as destination names are compared
    Match m;

    bool run(size_t i, int t)
    {
        if (i == items.size())
            return t == end;
        const Item& item = items[i];
        switch (item.kind) {
        case Item::Kind::words:
            if (t < end && item.words.contains(toks[size_t(t)].norm) && run(i + 1, t + 1))
                return true;
            return item.optional && run(i + 1, t);
        case Item::Kind::content:
            for (int e = t + 1; e <= end; ++e) {
                m.content.push_back({t, e});
                if (run(i + 1, e))
                    return true;
                m.content.pop_back();
            }
            return false;
        case Item::Kind::name: {
            const int last = std::min(t + 4, end);
            for (int e = t + 1; e <= last; ++e) {
                if (nameStops().contains(toks[size_t(e - 1)].norm))
                    break;
                const auto saved = m.name;
                m.name = Range{t, e};
                if (run(i + 1, e))
                    return true;
                m.name = saved;
                if (toks[size_t(e - 1)].ends)
                    break;
            }
            return false;
        }
        case Item::Kind::destination:
            for (const auto& [dest, words] : dests) {
                const int k = int(words.size());
                if (t + k > end)
                    continue;
                bool equal = true;
                for (int j = 0; j < k && equal; ++j)
                    equal = named[t + j] == words[j];
                if (!equal)
                    continue;
                const auto saved = m.destination;
                m.destination = dest;
                if (run(i + 1, t + k))
                    return true;
                m.destination = saved;
            }
            return false;
        case Item::Kind::comma:
            return t > 0 && toks[size_t(t - 1)].ends && run(i + 1, t);
        }
        return false;
    }
};

using Compiled = std::vector<std::vector<Item>>;

const Compiled& compiledTable(const QStringList& patterns)
{
    // One compiled copy per table; the tables never change.
    static std::map<const QStringList*, Compiled> cache;
    static std::mutex lock;
    std::lock_guard guard(lock);
    auto it = cache.find(&patterns);
    if (it == cache.end()) {
        Compiled c;
        for (const QString& p : patterns)
            c.push_back(compile(p));
        it = cache.emplace(&patterns, std::move(c)).first;
    }
    return it->second;
}

std::optional<Match> firstMatch(const QStringList& table, const std::vector<Token>& toks,
                                const QList<VoiceActions::Destination>& destinations)
{
    for (const auto& items : compiledTable(table))
        if (auto m = match(items, toks, destinations))
            return m;
    return std::nullopt;
}

} // namespace

std::vector<Token> tokens(const QString& text)
{
    std::vector<Token> out;
    ActionWords::forEachRun(text, [&](int start, int end) {
        const QString word = text.mid(start, end - start);
        QString norm;
        ActionWords::forEachCodePoint(word.toLower(), [&](char32_t c, int, int) {
            if (ActionWords::isAlnumOrMark(c))
                norm += QString::fromUcs4(&c, 1);
            else if ((c == U'\'' || c == U'\u2019') && !norm.isEmpty())
                norm += u'\'';
            else if (c == U'-' && !norm.isEmpty())
                norm += u'-';
        });
        while (!norm.isEmpty() && (norm.endsWith(u'\'') || norm.endsWith(u'-')))
            norm.chop(1);
        if (!norm.isEmpty())
            out.push_back({norm, start, end - start, endsWithPunctuation(word.back())});
    });
    return out;
}

std::vector<Item> compile(const QString& pattern)
{
    std::vector<Item> items;
    for (const QString& piece : pattern.split(u' ', Qt::SkipEmptyParts)) {
        Item item;
        if (piece == QLatin1String("{X}"))
            item.kind = Item::Kind::content;
        else if (piece == QLatin1String("{N}"))
            item.kind = Item::Kind::name;
        else if (piece == QLatin1String("{D}"))
            item.kind = Item::Kind::destination;
        else if (piece == QLatin1String(","))
            item.kind = Item::Kind::comma;
        else {
            QString body = piece;
            if (body.endsWith(u'?')) {
                body.chop(1);
                item.optional = true;
            }
            for (const QString& w : body.split(u'|'))
                item.words.insert(w);
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<Match> match(const std::vector<Item>& items, const std::vector<Token>& toks,
                           const QList<VoiceActions::Destination>& destinations)
{
    int end = int(toks.size());
    while (end > 0 && trailing().contains(toks[size_t(end - 1)].norm))
        --end;
    std::vector<std::pair<VoiceActions::Destination, QStringList>> dests;
    for (const auto& d : destinations) {
        QStringList words = VoiceActions::normalisedName(d.name);
        if (!words.isEmpty())
            dests.emplace_back(d, std::move(words));
    }
    QStringList named;
    if (!dests.empty())
        for (const Token& token : toks)
            named << VoiceActions::normalisedName(token.norm).join(QString());
    Matcher matcher{items, toks, end, dests, named, {}};
    if (matcher.run(0, 0))
        return std::move(matcher.m);
    return std::nullopt;
}

QString text(const std::vector<Range>& ranges, const std::vector<Token>& toks, const QString& request)
{
    QStringList pieces;
    for (const Range& r : ranges) {
        if (r.hi <= r.lo)
            continue;
        const Token& a = toks[size_t(r.lo)];
        const Token& b = toks[size_t(r.hi - 1)];
        pieces << request.mid(a.location, b.location + b.length - a.location);
    }
    QString s = ActionWords::trimChars(pieces.join(u' '), QStringLiteral(" ,:;-\u2014"));
    // The word that joins the request to its content goes once: where the
    // request already said one ("email Anna that that works", "that to be
    // fair ..."), what follows is the content as said; only "saying that"
    // joins twice. "for me" goes whole or not at all.
    const auto first = std::find_if(ranges.begin(), ranges.end(), [](const Range& r) { return r.hi > r.lo; });
    const QString before = first != ranges.end() && first->lo > 0 ? toks[size_t(first->lo - 1)].norm : QString();
    static const QSet<QString> joining{"that", "saying", "about", "asking", "with", "re", "to", "of", "for"};
    static const QRegularExpression forUs(QStringLiteral("^for\\s+(me|us)[\\s,:;]+(?=\\S)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression lead(QStringLiteral("^(that|saying|about|to|for)[\\s,:;]+(?=\\S{2,})"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression that(QStringLiteral("^that[\\s,:;]+(?=\\S{2,})"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    if (!joining.contains(before)) {
        s.remove(forUs);
        s.remove(lead);
    } else if (before == QLatin1String("saying")) {
        s.remove(that);
    }
    const QString lower = s.toLower();
    for (const char* suffix : {", please.", ", please", " please.", " please", " thanks.", " thanks", " thank you.",
                               " thank you"}) {
        if (lower.endsWith(QLatin1String(suffix))) {
            s.chop(qsizetype(strlen(suffix)));
            break;
        }
    }
    return ActionWords::capitalFirst(s);
}

std::optional<VoiceActions::Action> find(const QString& request, const QList<VoiceActions::Destination>& destinations,
                                         const VoiceActions::EnableTest& isEnabled)
{
    using VoiceActions::Action;
    const auto toks = tokens(request);
    if (toks.empty())
        return std::nullopt;
    auto cut = [&](const Match& m) { return text(m.content, toks, request); };

    if (isEnabled(QStringLiteral("send")) && !destinations.isEmpty()) {
        if (auto m = firstMatch(sendPatterns(), toks, destinations); m && m->destination)
            return Action::send(*m->destination, cut(*m));
    }
    if (isEnabled(QStringLiteral("calendar"))) {
        if (auto m = firstMatch(calendarPatterns(), toks, destinations)) {
            if (QString t = cut(*m); !t.isEmpty())
                return Action::calendar(t);
        }
    }
    if (isEnabled(QStringLiteral("email"))) {
        if (auto m = firstMatch(emailPatterns(), toks, destinations)) {
            const QString body = cut(*m);
            const QString to = m->name ? text({*m->name}, toks, request) : QString();
            if (!body.isEmpty())
                return Action::email(to, body);
        }
    }
    if (isEnabled(QStringLiteral("remind"))) {
        if (auto m = firstMatch(remindPatterns(), toks, destinations)) {
            if (QString t = cut(*m); !t.isEmpty())
                return Action::remind(t);
        }
    }
    if (isEnabled(QStringLiteral("note"))) {
        if (auto m = firstMatch(notePatterns(), toks, destinations)) {
            if (QString t = cut(*m); !t.isEmpty())
                return Action::note(t);
        }
    }
    return std::nullopt;
}

const QStringList& sendPatterns()
{
    static const QStringList t{
        "send|post|add|save|put|drop|log|record|push|share|forward|write this|that|it|a|an|the? message|update|note? "
        "to|in|on|into|onto my|the? {D} , that|saying? {X}",
        "send|post|add|save|put|drop|log|record|push|share|forward|write this|that|it|a|an|the? message|update|note? "
        "to|in|on|into|onto my|the? {D} that|saying? {X}",
        "send|post|add|save|put|drop|log|record|push|share|forward this|that|it? to|in|on|into|onto my|the? {D} "
        "inbox|page|channel , {X}",
        "send|post|add|save|put|drop|log|record|push|share|forward this|that|it? to|in|on|into|onto my|the? {D} "
        "inbox|page|channel {X}",
        "send|post a|an {D} message|update|note , {X}",
        "send|post a|an {D} message|update|note {X}",
        "tell|message|update|ping {D} , that? {X}",
        "tell|message|update|ping {D} that? {X}",
        "{D} the team|everyone|channel , that? {X}",
        "{D} the team|everyone|channel that? {X}",
        "{D} , {X}",
    };
    return t;
}

const QStringList& calendarPatterns()
{
    static const QStringList t{
        "put|add|create a|an reminder|event|entry in|on|to my|the calendar {X}",
        "add|put|stick {X} to|in|on|into my|the? calendar {X}",
        "add|put|stick {X} to|in|on|into my|the? calendar",
        "i? had {X} to|in|on|into my|the? calendar {X}",
        "i? had {X} to|in|on|into my|the? calendar",
        "{X} , add|put it to|in|on|into my|the calendar",
        "{X} add|put it to|in|on|into my|the calendar",
        "schedule|book|block|arrange|plan out? {X}",
        "set up {X}",
        "new|create|add a|an? calendar? event , for? {X}",
        "new|create|add a|an? calendar? event for? {X}",
        "calendar event , for? {X}",
        "calendar event for? {X}",
        "calendar , {X}",
    };
    return t;
}

const QStringList& emailPatterns()
{
    static const QStringList t{
        "email|e-mail|mail {N} saying|that|about|asking|with|re {X}",
        "email|e-mail|mail {N} , {X}",
        "draft|write|compose|start|send|shoot|do a|an? quick? email|e-mail|mail|reply to {N} "
        "saying|that|about|asking|with|re {X}",
        "draft|write|compose|start|send|shoot|do a|an? quick? email|e-mail|mail|reply to {N} , {X}",
        "draft|write|compose|start|send|shoot|do a|an? quick? email|e-mail|mail|reply to {N} {X}",
        "send|shoot|drop {N} an|a email|e-mail|mail|note saying|that|about|asking|with|re {X}",
        "send|shoot|drop {N} an|a email|e-mail|mail|note , {X}",
        "write|reply to {N} by|via|over email|e-mail|mail , {X}",
        "write|reply to {N} by|via|over email|e-mail|mail {X}",
        "new email|e-mail|mail to {N} , {X}",
        "draft|write|compose|start a|an new? email|e-mail|mail , {X}",
        "draft|write|compose|start a|an new? email|e-mail|mail saying|that {X}",
    };
    return t;
}

const QStringList& remindPatterns()
{
    static const QStringList t{
        "remind me to|that|about|of? {X}",
        "{X} , remind me {X}",
        "{X} , remind me",
        "{X} remind me",
        "set|add|create|make|new a|an? reminder {X}",
        "reminder , {X}",
        "reminder {X}",
        "i need|want a reminder {X}",
        "don't|dont let me forget to|about? {X}",
        "do not let me forget to|about? {X}",
        "ping|nudge|alert|buzz|prompt me {X}",
        "make sure i {X}",
        "remember to {X}",
        "add|put|stick {X} to|on|in|onto my|the reminders|reminder|list|to-do|todo",
        "add|put|stick {X} to|on|in|onto my|the to-do|todo|to|reminders list",
        "add|put|stick {X} to|on|in|onto my|the to do list",
        "add to|on my|the to-do|todo|reminders list? , {X}",
        "add to|on my|the to do list , {X}",
        "add to|on my|the to-do|todo|reminders list? {X}",
        "add|new|create a? task , {X}",
        "add|new|create a? task {X}",
        "task , {X}",
        "to-do|todo , {X}",
        "to-do|todo {X}",
    };
    return t;
}

const QStringList& notePatterns()
{
    static const QStringList t{
        "note to self , {X}",
        "note to self {X}",
        "{X} , note it|that",
        "take|make|add|save|keep|write|leave a|an? quick? note about|that|of? , {X}",
        "take|make|add|save|keep|write|leave a|an? quick? note about|that|of? {X}",
        "take note , {X}",
        "take note that? {X}",
        "quick note , {X}",
        "quick note {X}",
        "note|jot|write this|that|it? down , {X}",
        "note|jot|write this|that|it? down that? {X}",
        "note this , {X}",
        "note that {X}",
        "note , {X}",
        "note {X}",
        "save|capture|remember|keep|store this|that|the thought|idea|note? , {X}",
        "save|capture|remember|keep|store this|that|the thought|idea|note? {X}",
        "put|add|keep|store|save this|that|it|a note? in|to|into my|the? notes , {X}",
        "put|add|keep|store|save this|that|it|a note? in|to|into my|the? notes {X}",
        "add|put to|in my|the? notes , {X}",
        "new note , {X}",
        "new note {X}",
    };
    return t;
}

} // namespace ActionPatterns
