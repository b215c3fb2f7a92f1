// The first-run setup's step machine, its two gates and the personal
// details, as tables.
#include "firstrun/OnboardingFlow.h"

#include <gtest/gtest.h>

using namespace OnboardingFlow;

namespace {

QString name(Step s)
{
    return title(s);
}

} // namespace

TEST(OnboardingFlow, ResumesAtTheSavedStepUnderTheRule)
{
    struct Case {
        int resumeAt;
        bool agreed;
        Step step;
        QSet<Step> passed;
    } cases[] = {
        {3, true, Step::welcome, {}},
        {7, true, Step::welcome, {}},
        {-5, true, Step::welcome, {}},
        {-1, false, Step::welcome, {}},
        {6, false, Step::terms, {Step::welcome}},
        {2, false, Step::welcome, {}},
        {5, false, Step::welcome, {}},
        {2, true, Step::typing, {Step::welcome, Step::terms, Step::microphone}},
        {5, true, Step::ready, {Step::welcome, Step::terms, Step::microphone, Step::typing, Step::personal}},
        {6, true, Step::terms, {Step::welcome}},
    };
    for (const Case& c : cases) {
        const Flow flow = Flow::resume(c.resumeAt, c.agreed);
        EXPECT_EQ(flow.step, c.step) << c.resumeAt << " agreed " << c.agreed;
        EXPECT_EQ(flow.passed, c.passed) << c.resumeAt << " agreed " << c.agreed;
    }
}

TEST(OnboardingFlow, StepTableAndPositions)
{
    EXPECT_EQ(steps().size(), 6);
    QStringList titles;
    QList<int> raws;
    for (Step s : steps())
        titles << name(s), raws << int(s);
    EXPECT_EQ(titles, QStringList({"Welcome", "Terms", "Microphone", "Typing", "Make it yours", "Ready"}));
    EXPECT_EQ(raws, QList<int>({0, 6, 1, 2, 4, 5}));
    EXPECT_FALSE(stepFrom(3));
    EXPECT_FALSE(stepFrom(7));
    EXPECT_EQ(stepFrom(6), Step::terms);
}

TEST(OnboardingFlow, TermsGateHoldsUntilAgreement)
{
    struct Case {
        Step from;
        Step target;
        bool agreed;
        Step landsOn;
        QList<int> reported;
        bool render;
    } cases[] = {
        // The sidebar's "Ready" from the welcome page goes to the terms first.
        {Step::welcome, Step::ready, false, Step::terms, {6}, true},
        // ...and from the terms page it does nothing at all.
        {Step::terms, Step::ready, false, Step::terms, {}, false},
        {Step::terms, Step::microphone, false, Step::terms, {}, false},
        // Moving back or to the terms needs no agreement.
        {Step::terms, Step::welcome, false, Step::welcome, {0}, true},
        {Step::welcome, Step::terms, false, Step::terms, {6}, true},
        {Step::terms, Step::microphone, true, Step::microphone, {1}, true},
    };
    for (const Case& c : cases) {
        Flow flow;
        flow.step = c.from;
        flow.agreed = c.agreed;
        const Flow::Moved moved = flow.go(c.target, {}, [] { return true; });
        EXPECT_EQ(flow.step, c.landsOn) << name(c.from).toStdString() << " to " << name(c.target).toStdString();
        EXPECT_EQ(moved.reported, c.reported) << name(c.from).toStdString() << " to " << name(c.target).toStdString();
        EXPECT_EQ(moved.render, c.render);
        EXPECT_EQ(flow.passed.contains(c.from), c.render && c.landsOn != c.from);
    }
}

TEST(OnboardingFlow, PersonalGateSendsTheUserBackWithTheError)
{
    struct Case {
        Step from;
        Step target;
        bool complete;
        Step landsOn;
        QList<int> reported;
        bool error;
        bool collected;
    } cases[] = {
        {Step::personal, Step::ready, false, Step::personal, {}, true, true},
        {Step::personal, Step::ready, true, Step::ready, {5}, false, true},
        {Step::typing, Step::ready, false, Step::personal, {4}, true, false},
        {Step::welcome, Step::ready, false, Step::personal, {4}, true, false},
        // Going back leaves the personal step without its gate, but reads the fields.
        {Step::personal, Step::typing, false, Step::typing, {2}, false, true},
        {Step::typing, Step::personal, false, Step::personal, {4}, false, false},
    };
    for (const Case& c : cases) {
        Flow flow;
        flow.step = c.from;
        flow.agreed = true;
        bool collected = false;
        const Flow::Moved moved = flow.go(c.target, [&] { collected = true; }, [&] { return c.complete; });
        EXPECT_EQ(flow.step, c.landsOn) << name(c.from).toStdString() << " to " << name(c.target).toStdString();
        EXPECT_EQ(moved.reported, c.reported) << name(c.from).toStdString() << " to " << name(c.target).toStdString();
        EXPECT_EQ(moved.personalError, c.error);
        EXPECT_EQ(collected, c.collected);
    }
}

TEST(OnboardingFlow, LooksLikeEmail)
{
    const QString domain = QStringLiteral("@example.com");
    const QString longest = QString(kLongestEmail - domain.size(), QLatin1Char('a')).left(kLongestEmailName)
                            + QStringLiteral("@") + QString(kLongestEmail - kLongestEmailName - 5, QLatin1Char('b'))
                            + QStringLiteral(".com");
    ASSERT_EQ(longest.size(), kLongestEmail);
    struct Case {
        QString text;
        bool ok;
    } cases[] = {
        {"alex@example.com", true},
        // Exactly one "@", a name before it and a domain of labels none of
        // which is empty.
        {"alex@@example.com", false},
        {"@alex@example.com", false},
        {"alex@example.com@", false},
        {"alex@.com", false},
        {"alex@example..com", false},
        {"alex", false},
        {"@example.com", false},
        {"alex@example", false},
        {"alex@example.", false},
        {"a@b@example.com", false},
        {"alex@example.co.uk", true},
        {"o'brien+news@example.com", true},
        {"zoë@exämple.de", true},
        // Pasted with what surrounded it: trimmed.
        {"  alex@example.com\n", true},
        {"\talex@example.com ", true},
        // White space, control characters and quotes inside never belong.
        {"alex@example.com\nalex@example.org", false},
        {"alex\t@example.com", false},
        {"alex smith@example.com", false},
        {"alex\u00A0smith@example.com", false},
        {"alex\u200B@example.com", false},
        {"alex\u0007@example.com", false},
        {"alex@exa\rmple.com", false},
        {"\"alex\"@example.com", false},
        {"\u201Calex@example.com\u201D", false},
        {"Alex <alex@example.com>", false},
        {"\uFF02alex\uFF02@example.com", false},      // fullwidth quotes
        {"\uFF07alex\uFF07@example.com", false},
        {"\u300Calex\u300D@example.com", false},      // CJK corner brackets
        {"\u300Ealex@example.com\u300F", false},
        {"\u301Dalex\u301E@example.com", false},      // double prime quotes
        {"\uFF62alex\uFF63@example.com", false},      // halfwidth corner brackets
        {"\u201Ealex\u201C@example.com", false},
        {"alex\uFF20example.com", false},              // a fullwidth at sign is no "@"
        {"\uFF41lex@example.com", false},
        {"alex@example.com, sam@example.com", false},
        // The longest an address may be, and its name.
        {longest, true},
        {longest + QStringLiteral("m"), false},
        {QString(kLongestEmailName, QLatin1Char('a')) + domain, true},
        {QString(kLongestEmailName + 1, QLatin1Char('a')) + domain, false},
        // Bytes, not characters: 32 two-byte letters fill the name, 33 are too many.
        {QString(kLongestEmailName / 2, QChar(0x00E9)) + domain, true},
        {QString(kLongestEmailName / 2 + 1, QChar(0x00E9)) + domain, false},
        {QString(kLongestEmailName, QChar(0x00E9)) + domain, false},
        {QString(10000, QLatin1Char('a')) + domain, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeEmail(c.text), c.ok) << c.text.left(80).toStdString();
}

TEST(OnboardingFlow, PersonalComplete)
{
    const QString noName = "Add your first name to carry on.";
    const QString neither = "Add your first name to carry on. If you add an email, check it’s complete.";
    const QString badEmail = "Check that your email is complete.";
    struct Case {
        QMap<QString, QString> details;
        QString error; // empty: complete
    } cases[] = {
        {{}, noName},
        {{{"first", "   "}}, noName},
        {{{"first", "Alex"}}, ""},
        {{{"first", "Alex"}, {"email", ""}}, ""},
        {{{"first", "Alex"}, {"email", "  "}}, ""},
        {{{"first", "Alex"}, {"email", "alex@example.com "}}, ""},
        // A given name is never asked for again: only the e-mail is at fault.
        {{{"first", "Alex"}, {"email", "alex@"}}, badEmail},
        {{{"email", "alex@example.com"}}, noName},
        {{{"email", "alex@"}}, neither},
        {{{"first", " "}, {"email", "alex@example."}}, neither},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(personalComplete(c.details), c.error.isEmpty()) << c.details.value("first").toStdString() << "|"
                                                                  << c.details.value("email").toStdString();
        EXPECT_EQ(personalError(c.details), c.error) << c.details.value("first").toStdString() << "|"
                                                     << c.details.value("email").toStdString();
    }
}

TEST(OnboardingFlow, PhrasesPutTheFullNameFirstThenTableOrder)
{
    const QList<Settings::CustomPhrase> made =
        phrases({{"website", "example.com"}, {"last", " Morgan "}, {"first", "Alex"}, {"phone", "  "}});
    QStringList said, typed;
    for (const auto& p : made) {
        said << p.phrase, typed << p.value;
        EXPECT_EQ(p.action, "text");
        EXPECT_FALSE(p.off);
    }
    EXPECT_EQ(said, QStringList({"my name", "my first name", "my last name", "my website"}));
    EXPECT_EQ(typed, QStringList({"Alex Morgan", "Alex", "Morgan", "example.com"}));
    EXPECT_TRUE(phrases({}).isEmpty());
    EXPECT_EQ(phrases({{"last", "Morgan"}}).first().value, "Morgan");
}
