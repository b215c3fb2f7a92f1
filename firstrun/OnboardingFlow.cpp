#include "firstrun/OnboardingFlow.h"

#include <algorithm>

namespace OnboardingFlow {

const QList<Step>& steps()
{
    static const QList<Step> shown = {Step::welcome, Step::terms, Step::microphone,
                                      Step::typing,  Step::personal, Step::ready};
    return shown;
}

std::optional<Step> stepFrom(int raw)
{
    for (Step step : steps())
        if (int(step) == raw)
            return step;
    return std::nullopt;
}

int position(Step step)
{
    return int(steps().indexOf(step));
}

QString title(Step step)
{
    switch (step) {
    case Step::welcome: return QStringLiteral("Welcome");
    case Step::terms: return QStringLiteral("Terms");
    case Step::microphone: return QStringLiteral("Microphone");
    case Step::typing: return QStringLiteral("Typing");
    case Step::personal: return QStringLiteral("Make it yours");
    case Step::ready: return QStringLiteral("Ready");
    }
    return {};
}

Flow Flow::resume(int resumeAt, bool agreed)
{
    Flow flow;
    flow.agreed = agreed;
    Step step = stepFrom(std::max(resumeAt, 0)).value_or(Step::welcome);
    if (!agreed && step != Step::terms)
        step = Step::welcome;
    flow.step = step;
    for (int i = 0; i < position(step); ++i)
        flow.passed.insert(steps()[i]);
    return flow;
}

Flow::Moved Flow::go(Step target, const std::function<void()>& leavePersonal, const std::function<bool()>& complete)
{
    Moved moved;
    if (!agreed && position(target) > position(Step::terms)) {
        if (step == Step::terms)
            return moved;
        passed.insert(step);
        step = Step::terms;
        moved.render = true;
        moved.reported << int(Step::terms);
        return moved;
    }
    if (step == Step::personal && target != Step::personal && leavePersonal)
        leavePersonal();
    if (position(target) > position(Step::personal) && !(complete && complete())) {
        if (step != Step::personal) {
            step = Step::personal;
            moved.render = true;
            moved.reported << int(Step::personal);
        }
        moved.personalError = true;
        return moved;
    }
    if (target != step)
        passed.insert(step);
    step = target;
    moved.render = true;
    moved.reported << int(target);
    return moved;
}

const QList<Field>& fields()
{
    static const QList<Field> table = {
        {QStringLiteral("first"), QStringLiteral("First name"), QStringLiteral("my first name"), QStringLiteral("Alex"), true},
        {QStringLiteral("last"), QStringLiteral("Last name"), QStringLiteral("my last name"), QStringLiteral("Morgan"), false},
        {QStringLiteral("email"), QStringLiteral("Email"), QStringLiteral("my email"), QStringLiteral("alex@example.com"), false},
        {QStringLiteral("phone"), QStringLiteral("Phone"), QStringLiteral("my phone"), QStringLiteral("+44 20 7946 0000"), false},
        {QStringLiteral("address"), QStringLiteral("Address"), QStringLiteral("my address"),
         QStringLiteral("1 High Street, Springfield"), false},
        {QStringLiteral("signoff"), QStringLiteral("Sign-off"), QStringLiteral("my sign off"), QStringLiteral("Best wishes, Alex"), false},
        {QStringLiteral("website"), QStringLiteral("Website"), QStringLiteral("my website"), QStringLiteral("example.com"), false},
    };
    return table;
}

namespace {

// What an address never holds outside quotes, which a phrase that types it
// has no use for: white space, control and invisible format characters,
// quotes of any kind (also the fullwidth forms and the corner brackets CJK
// text quotes with) and the other separators of mail headers.
bool foreignToAnAddress(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote: return true;
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
        if (c.unicode() > 0x7F)
            return true;
        break;
    default: break;
    }
    if (c.decompositionTag() == QChar::Wide || c.decompositionTag() == QChar::Narrow)
        return true;
    return c.isSpace() || QStringLiteral("\"(),:;<>[\\]").contains(c);
}

} // namespace

bool looksLikeEmail(const QString& text)
{
    const QString address = text.trimmed();
    if (address.toUtf8().size() > kLongestEmail || std::any_of(address.begin(), address.end(), foreignToAnAddress))
        return false;
    const QStringList pieces = address.split(QLatin1Char('@'));
    if (pieces.size() != 2 || pieces[0].isEmpty() || pieces[0].toUtf8().size() > kLongestEmailName)
        return false;
    const QStringList labels = pieces[1].split(QLatin1Char('.'));
    return labels.size() >= 2 && std::none_of(labels.begin(), labels.end(), [](const QString& label) {
        return label.isEmpty();
    });
}

bool personalComplete(const QMap<QString, QString>& personal)
{
    return personalError(personal).isEmpty();
}

QString personalError(const QMap<QString, QString>& personal)
{
    const QString email = personal.value(QStringLiteral("email")).trimmed();
    const bool emailFault = !email.isEmpty() && !looksLikeEmail(email);
    // The e-mail is only mentioned when one was entered.
    if (personal.value(QStringLiteral("first")).trimmed().isEmpty())
        return emailFault ? QStringLiteral("Add your first name to carry on. If you add an email, check it’s complete.")
                          : QStringLiteral("Add your first name to carry on.");
    return emailFault ? QStringLiteral("Check that your email is complete.") : QString();
}

QList<Settings::CustomPhrase> phrases(const QMap<QString, QString>& personal)
{
    const auto make = [](const QString& phrase, const QString& value) {
        return Settings::CustomPhrase{phrase, QStringLiteral("text"), value, false};
    };
    QList<Settings::CustomPhrase> list;
    for (const Field& field : fields()) {
        const QString value = personal.value(field.key).trimmed();
        if (!value.isEmpty())
            list << make(field.phrase, value);
    }
    QStringList name;
    for (const char* key : {"first", "last"})
        if (const QString part = personal.value(QLatin1String(key)).trimmed(); !part.isEmpty())
            name << part;
    if (!name.isEmpty())
        list.prepend(make(QStringLiteral("my name"), name.join(QLatin1Char(' '))));
    return list;
}

} // namespace OnboardingFlow
