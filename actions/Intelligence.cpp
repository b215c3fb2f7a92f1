#include "actions/Intelligence.h"

#include "actions/ActionTexts.h"
#include "actions/MeaningWords.h"
#include "actions/Polish.h"
#include "actions/Words.h"

#include <QSet>

#include <vector>

namespace Intelligence {

namespace {
const QString placeholder = QStringLiteral("{DESTINATIONS}");

QString template_()
{
    const QStringList lines{
        ActionTexts::readerOpening(),
        QStringLiteral("remind: a reminder or a to-do (\"remind me\", \"don't let me forget\", \"ping me\", \"add a "
                       "task\")."),
        QStringLiteral("calendar: an event at a time (\"put \u2026 in my calendar\", \"schedule\", \"book\", \"add a "
                       "meeting\", \"block out\")."),
        QStringLiteral("note: write something down to keep (\"note\", \"write down\", \"save this thought\", "
                       "\"remember this idea\")."),
        QStringLiteral("email: draft an email to someone (\"email\", \"write to\", \"draft a message to \u2026 by "
                       "email\")."),
        QStringLiteral("journal: a personal diary line about the day or feelings (\"journal\", \"diary\", \"today I "
                       "felt\")."),
        QStringLiteral("send: send the words to one of these named destinations: {DESTINATIONS}."),
        QStringLiteral("none: anything else, including questions, chit-chat, typing instructions, or anything you "
                       "are not sure about."),
        QStringLiteral("content is the thing itself in the speaker's own words, without the request words and "
                       "without the time."),
        QStringLiteral("For email, content is the message body."),
        QStringLiteral("when is the time or date exactly as said, or empty. target is the email recipient's name or "
                       "the destination name, or empty."),
        QStringLiteral("Never invent content that was not said."),
    };
    return lines.join(u'\n');
}
} // namespace

QString instructions(const QStringList& destinations)
{
    const QString names =
        destinations.isEmpty() ? QStringLiteral("(none set up, so never choose send)") : destinations.join(", ");
    return QString(template_()).replace(placeholder, names);
}

QList<platform::LanguageModel::Field> schema()
{
    return {
        {QStringLiteral("action"), QStringLiteral("The one action"),
         {"remind", "calendar", "note", "email", "journal", "send", "none"}},
        {QStringLiteral("content"),
         QStringLiteral("The content in the speaker's own words, without request words or the time"),
         {}},
        {QStringLiteral("when"), QStringLiteral("The time or date exactly as said, or empty"), {}},
        {QStringLiteral("target"), QStringLiteral("Email recipient or destination name, or empty"), {}},
    };
}

namespace {

// Line breaks, control characters and direction overrides would forge
// lines or headings where the field is written as one line.
QString oneLine(const QString& text)
{
    QString out;
    ActionWords::forEachCodePoint(text, [&](char32_t c, int i, int units) {
        const auto category = QChar::category(c);
        const bool control = category == QChar::Other_Control || category == QChar::Separator_Line ||
                             category == QChar::Separator_Paragraph || (c >= 0x202A && c <= 0x202E) ||
                             (c >= 0x2066 && c <= 0x2069);
        out += control ? QStringLiteral(" ") : text.mid(i, units);
    });
    return out.simplified();
}

bool subsequence(const QStringList& part, const QStringList& whole)
{
    qsizetype at = 0;
    for (const QString& word : part) {
        while (at < whole.size() && whole[at] != word)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

QStringList lowerTokens(const QString& text)
{
    QStringList out;
    for (const QString& t : Polish::rawTokens(text))
        out << t.toLower();
    return out;
}

} // namespace

std::optional<Reading> fromFields(const QJsonObject& fields)
{
    QStringList values;
    for (const auto& field : schema()) {
        const QJsonValue v = fields.value(field.name);
        if (!v.isString())
            return std::nullopt;
        values << oneLine(v.toString());
    }
    return Reading{values[0], values[1], values[2], values[3]};
}

bool drawnFrom(const Reading& reading, const QString& utterance)
{
    const QStringList said = lowerTokens(utterance);
    for (const QString& field : {reading.content, reading.when, reading.target}) {
        const QStringList words = lowerTokens(field);
        // A field of punctuation alone says nothing that was said.
        if ((words.isEmpty() && !field.isEmpty()) || !subsequence(words, said))
            return false;
    }
    return true;
}

namespace {

// The fields an action keeps: the time only for a reminder or an event, the
// target only for an e-mail or a send.
QStringList keptWords(const Reading& r)
{
    QStringList fields{r.content};
    if (r.action == QLatin1String("remind") || r.action == QLatin1String("calendar"))
        fields << r.when;
    if (r.action == QLatin1String("email") || r.action == QLatin1String("send"))
        fields << r.target;
    return lowerTokens(fields.join(u' '));
}

// A negation that belongs to the request: "don't forget", "do not let me
// forget", "not to forget".
bool asksNotToForget(const QStringList& said, qsizetype i)
{
    const auto at = [&](qsizetype k) { return k < said.size() ? said[k] : QString(); };
    const QString forget = QStringLiteral("forget");
    return at(i + 1) == forget || (at(i + 1) == QLatin1String("to") && at(i + 2) == forget) ||
           (at(i + 1) == QLatin1String("let") && at(i + 3) == forget);
}

// A time word that stands for a time or date of its own: "3" in "3
// o'clock", "tomorrow", "Friday", not "o'clock", "pm" or "minutes".
bool anchorsTime(const QString& word)
{
    static const QSet<QString> parts{"o'clock", "am", "pm", "a.m", "p.m", "minute", "minutes", "hour", "hours",
                                     "day", "days", "week", "weeks", "month", "months", "year", "years"};
    return MeaningWords::namesTime(word) && !parts.contains(word.toLower());
}

bool isPronounI(const QString& word)
{
    return word == QLatin1String("I") || word.startsWith(QLatin1String("I'"));
}

// Words a field may pass over inside the stretch it was taken from: a
// filler sound, a word said twice, a small joining word.
bool mayPassOver(const QStringList& said, qsizetype k)
{
    static const QSet<QString> joining{"at", "on", "in", "by", "for", "to", "the", "a", "an", "that", "of",
                                       "about", "please", "just", "so", "um", "uh", "er", "erm", "hmm", "umm", "uhm"};
    return joining.contains(said[k]) || (k > 0 && said[k - 1] == said[k]) ||
           (k + 1 < said.size() && said[k + 1] == said[k]);
}

// The shortest stretch of the utterance that holds the field's words in
// order, as the positions of those words; empty when there is none.
std::vector<qsizetype> tightest(const QStringList& field, const QStringList& said)
{
    std::vector<qsizetype> best;
    if (field.isEmpty())
        return best;
    for (qsizetype start = 0; start < said.size(); ++start) {
        if (said[start] != field.first())
            continue;
        std::vector<qsizetype> at{start};
        for (qsizetype k = start + 1, f = 1; k < said.size() && f < field.size(); ++k)
            if (said[k] == field[f]) {
                at.push_back(k);
                ++f;
            }
        if (at.size() == size_t(field.size()) && (best.empty() || at.back() - at.front() < best.back() - best.front()))
            best = at;
    }
    return best;
}

} // namespace

bool keepsMeaning(const Reading& reading, const QString& utterance)
{
    static const QStringList acting{"remind", "calendar", "note", "journal", "email", "send"};
    if (!acting.contains(reading.action))
        return true; // no action comes of it
    const QStringList spoken = Polish::rawTokens(utterance);
    const QStringList said = lowerTokens(utterance);
    const QStringList kept = keptWords(reading);

    // Every "not", "never", "hardly" the request itself does not use.
    qsizetype saidNegations = 0, keptNegations = 0;
    for (qsizetype i = 0; i < said.size(); ++i)
        if (MeaningWords::isNegation(said[i]) && !asksNotToForget(said, i))
            ++saidNegations;
    for (const QString& w : kept)
        if (MeaningWords::isNegation(w))
            ++keptNegations;
    if (keptNegations < saidNegations)
        return false;

    // Of two times or dates, or two people, none is left out: "not tonight
    // but tomorrow", "from Monday to Friday", "write to Anna that Bob is
    // sick". A person is a capitalised word after the request has begun (the
    // wake word before it is no one).
    QSet<QString> times, people;
    bool begun = false;
    for (qsizetype i = 0; i < spoken.size(); ++i) {
        const QString& w = spoken[i];
        if (anchorsTime(w))
            times.insert(said[i]);
        else if (begun && w.at(0).isUpper() && !isPronounI(w))
            people.insert(said[i]);
        begun = begun || w.at(0).isLower();
    }
    for (const QSet<QString>& named : {times, people})
        if (named.size() >= 2)
            for (const QString& w : named)
                if (!kept.contains(w))
                    return false;

    // A field is taken from one stretch of the utterance: inside it only
    // the time may stand between its words, and small words go.
    std::vector<bool> ofTime(size_t(said.size()), false);
    for (const qsizetype k : tightest(lowerTokens(reading.when), said))
        ofTime[size_t(k)] = true;
    for (const QString& field : {reading.content, reading.target}) {
        const std::vector<qsizetype> at = tightest(lowerTokens(field), said);
        for (size_t f = 1; f < at.size(); ++f)
            for (qsizetype k = at[f - 1] + 1; k < at[f]; ++k)
                if (!ofTime[size_t(k)] && !mayPassOver(said, k))
                    return false;
    }
    return true;
}

platform::LanguageModel::RequestPtr readNow(
    const QString& utterance, const QStringList& destinations,
    std::function<void(const std::optional<Reading>&, const QString& error)> done, platform::LanguageModel& model)
{
    const platform::LanguageModel::Session session{instructions(destinations), {}};
    platform::LanguageModel::Options options;
    options.greedy = true;
    options.temperature = 0;
    // Every field is words of the utterance, so its length bounds the answer.
    options.maxTokens = int(utterance.size()) + 64;
    return model.generate(session, utterance, schema(), options,
                          [done, utterance](const platform::LanguageModel::Reply& reply) {
                              if (!reply.ok())
                                  return done(std::nullopt, reply.error);
                              const auto reading = reply.fields ? fromFields(*reply.fields) : std::nullopt;
                              if (!reading)
                                  return done(std::nullopt, QStringLiteral("the answer lacks a field"));
                              if (!drawnFrom(*reading, utterance))
                                  return done(std::nullopt, QStringLiteral("the answer holds words not said"));
                              if (!keepsMeaning(*reading, utterance))
                                  return done(std::nullopt, QStringLiteral("the answer leaves out words that matter"));
                              done(reading, QString());
                          });
}

void prewarm(const QStringList& destinations, platform::LanguageModel& model)
{
    if (model.availability() != platform::LanguageModel::Availability::available)
        return;
    model.prewarm({instructions(destinations), {}}, schema());
}

void read(const QString& utterance, const QStringList& destinations,
          std::function<void(const std::optional<Reading>&)> done, Deps deps)
{
    platform::Scheduler* scheduler = &deps.scheduler;
    if (deps.model.availability() != platform::LanguageModel::Availability::available ||
        utterance.size() > maxRequestChars) {
        scheduler->onMain([done] { done(std::nullopt); });
        return;
    }
    // The answer and the time limit both end on the main thread; the first
    // one calls done, the other finds it called.
    struct Once {
        bool called = false;
        platform::TimerPtr limit;
        platform::LanguageModel::RequestPtr request;
    };
    auto once = std::make_shared<Once>();
    const auto finish = [once, done](const std::optional<Reading>& reading) {
        if (once->called)
            return;
        once->called = true;
        if (once->limit)
            once->limit->cancel();
        once->limit.reset();
        once->request.reset();
        done(reading);
    };
    once->request = readNow(
        utterance, destinations,
        [scheduler, finish](const std::optional<Reading>& reading, const QString&) {
            scheduler->onMain([finish, reading] { finish(reading); });
        },
        deps.model);
    once->limit = scheduler->after(deps.limitSeconds, [once, finish] {
        if (auto request = once->request)
            request->cancel();
        finish(std::nullopt);
    });
}

std::optional<VoiceActions::Action> action(const Reading& r, const QList<VoiceActions::Destination>& destinations)
{
    using VoiceActions::Action;
    QStringList parts;
    for (const QString& p : {r.content, r.when})
        if (!p.isEmpty())
            parts << p;
    const QString joined = parts.join(u' ');
    const QString content = ActionWords::capitalFirst(r.content);
    const bool hasContent = !r.content.isEmpty();

    if (r.action == QLatin1String("remind"))
        return hasContent ? std::optional(Action::remind(joined)) : std::nullopt;
    if (r.action == QLatin1String("calendar"))
        return hasContent && !r.when.isEmpty() ? std::optional(Action::calendar(joined)) : std::nullopt;
    if (r.action == QLatin1String("note"))
        return hasContent ? std::optional(Action::note(content)) : std::nullopt;
    if (r.action == QLatin1String("journal"))
        return hasContent ? std::optional(Action::journal(content)) : std::nullopt;
    if (r.action == QLatin1String("email"))
        return hasContent ? std::optional(Action::email(r.target, content)) : std::nullopt;
    if (r.action == QLatin1String("send")) {
        const QStringList target = VoiceActions::normalisedName(r.target);
        if (target.isEmpty())
            return std::nullopt;
        for (const auto& d : destinations)
            if (VoiceActions::normalisedName(d.name) == target)
                return Action::send(d, content);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace Intelligence
