#include "actions/Intelligence.h"

#include "actions/ActionTexts.h"
#include "actions/Words.h"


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

platform::LanguageModel::RequestPtr readNow(
    const QString& utterance, const QStringList& destinations,
    std::function<void(const std::optional<Reading>&, const QString& error)> done, platform::LanguageModel& model,
    const QStringList& wakeWord)
{
    const platform::LanguageModel::Session session{instructions(destinations), {}};
    platform::LanguageModel::Options options;
    options.greedy = true;
    options.temperature = 0;
    // Every field is words of the utterance, so its length bounds the answer.
    options.maxTokens = int(utterance.size()) + 64;
    return model.generate(session, utterance, schema(), options,
                          [done, utterance, wakeWord, destinations](const platform::LanguageModel::Reply& reply) {
                              if (!reply.ok())
                                  return done(std::nullopt, reply.error);
                              const auto reading = reply.fields ? fromFields(*reply.fields) : std::nullopt;
                              if (!reading)
                                  return done(std::nullopt, QStringLiteral("the answer lacks a field"));
                              if (!drawnFrom(*reading, utterance))
                                  return done(std::nullopt, QStringLiteral("the answer holds words not said"));
                              if (!keepsMeaning(*reading, utterance, wakeWord, QDateTime::currentDateTime(),
                                                QTimeZone::systemTimeZone(), destinations))
                                  return done(std::nullopt, QStringLiteral("the answer is not what was said"));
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
    const auto finish = [once, done, log = deps.log](const std::optional<Reading>& reading, const QString& why) {
        if (once->called)
            return;
        once->called = true;
        if (!reading && log)
            log(why);
        if (once->limit)
            once->limit->cancel();
        once->limit.reset();
        once->request.reset();
        done(reading);
    };
    once->request = readNow(
        utterance, destinations,
        [scheduler, finish](const std::optional<Reading>& reading, const QString& error) {
            scheduler->onMain([finish, reading, error] { finish(reading, error); });
        },
        deps.model, deps.wakeWord);
    once->limit = scheduler->after(deps.limitSeconds, [once, finish] {
        if (auto request = once->request)
            request->cancel();
        finish(std::nullopt, QStringLiteral("the model did not answer in time"));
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
