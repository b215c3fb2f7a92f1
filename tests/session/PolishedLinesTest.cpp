// Polished lines and loose requests through the transcript handler: lines
// land in the order said, the end of a session waits for a reading in
// flight, the model's time is the whole line's, and the rules polish even
// without a model.
#include "session/AppHarness.h"

#include "actions/Intelligence.h"
#include "platform/FakeLanguageModel.h"
#include "support/Installed.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

using session_tests::AppHarness;

namespace {

// The harness with a scripted language model in place of this desktop's.
class WithModel {
public:
    platform::FakeLanguageModel model;
    testing_support::Installed<platform::LanguageModel> withModel{model};
};

QJsonObject reading(const char* action, const char* content, const char* when = "")
{
    return {{"action", action}, {"content", content}, {"when", when}, {"target", ""}};
}

void hear(AppHarness& h, const QStringList& lines)
{
    for (const QString& line : lines) {
        h.willHear(line);
        h.say();
        h.quiet(1.0);
    }
    h.run();
}

} // namespace

TEST(PolishedLines, ALooseRequestJustBeforeTheStopLandsInOrder)
{
    struct Case {
        QJsonObject answer;
        const char* typed;
        bool journal;
    };
    const Case cases[] = {
        // read as a request: it runs, then the line said after it is typed
        {reading("journal", "felt calm today in the garden"), "After that. ", true},
        // not understood: typed as said, before the line said after it
        {reading("none", ""), "Pellix felt calm today in the garden After that. ", false},
    };
    for (const Case& c : cases) {
        WithModel m;
        m.model.hang();
        AppHarness h;
        h.app->settings.actions.on = {QStringLiteral("journal")};
        h.app->startSession();
        hear(h, {QStringLiteral("Pellix felt calm today in the garden"), QStringLiteral("After that.")});
        ASSERT_EQ(m.model.asked().size(), 1u);
        EXPECT_EQ(h.pill(), QStringLiteral("Working on your request…"));
        EXPECT_EQ(h.typed(), QString()) << "a line said after the request waits for it";

        h.app->stopSession();
        h.advance(5); // the model is still reading
        EXPECT_EQ(h.typed(), QString());
        EXPECT_TRUE(h.app->routerOpen) << "the session's end waits for the reading";
        EXPECT_EQ(h.app->draining, 1);

        m.model.releaseFields(c.answer);
        h.settle();
        EXPECT_EQ(h.typed(), QString::fromUtf8(c.typed));
        EXPECT_EQ(h.journalWritten(), c.journal);
        EXPECT_FALSE(h.app->routerOpen);
        EXPECT_EQ(h.app->draining, 0);
    }
}

TEST(PolishedLines, TheModelsTimeIsTheWholeLines)
{
    WithModel m;
    for (int i = 0; i < 3; ++i)
        m.model.hang();
    AppHarness h;
    h.app->settings.polished = true;
    const QString run = QStringLiteral("Book the table for four, no wait, five people.");
    h.app->handle(run + QStringLiteral(" Pellix new line ") + run + QStringLiteral(" Pellix new line ") + run, false,
                  std::nullopt, false, false, std::nullopt);
    h.settle();
    // The first run had the line's whole time; the others take the rules' result.
    EXPECT_EQ(m.model.asked().size(), 1u);
    EXPECT_EQ(h.typed(), run + u'\n' + run + u'\n' + run + u' ');
    m.model.release(run);
}

TEST(PolishedLines, TheRulesPolishWithoutAModelAndTheAnswerIsNotSpelledTwice)
{
    {
        AppHarness h; // no language model on this computer
        ASSERT_NE(platform::LanguageModel::shared().availability(), platform::LanguageModel::Availability::available);
        h.app->settings.polished = true;
        h.app->handle(QStringLiteral("Um, we, we meet at six."), false, std::nullopt, false, false, std::nullopt);
        h.settle();
        EXPECT_EQ(h.typed(), QStringLiteral("We meet at six. "));
    }
    {
        WithModel m;
        m.model.answer(QStringLiteral("Ask Vorp Labs for five people."));
        AppHarness h;
        h.app->settings.polished = true;
        h.app->settings.spelling = {{QStringLiteral("Vorp"), QStringLiteral("Vorp Labs")}};
        // As heard: the spelling rules already ran in the transcriber.
        h.app->handle(QStringLiteral("Ask Vorp Labs for four, no wait, five people."), false, std::nullopt, false,
                      false, std::nullopt);
        h.settle();
        EXPECT_EQ(h.typed(), QStringLiteral("Ask Vorp Labs for five people. "));
    }
}

TEST(PolishedLines, TheStartLoadsTheModelForWhatWillAskIt)
{
    struct Case {
        bool polished;
        const char* level;
        bool looseWording;
        int polishWarms;
        int readingWarms;
    };
    const Case cases[] = {
        {true, "standard", true, 1, 1},
        {false, "standard", true, 0, 1}, // a loose request's time is not spent loading
        {true, "full", false, 1, 0},
        {true, "light", false, 0, 0}, // light never asks the model
        {false, "standard", false, 0, 0},
    };
    for (const Case& c : cases) {
        WithModel m;
        AppHarness h;
        h.app->settings.polished = c.polished;
        h.app->settings.polishLevel = QString::fromLatin1(c.level);
        h.app->settings.looseWording = c.looseWording;
        h.app->settings.actions.destinations = {VoiceActions::Destination{QStringLiteral("Team")}};
        h.app->startSession();
        int polishWarms = 0, readingWarms = 0;
        for (const auto& warmed : m.model.prewarms()) {
            if (warmed.schema.isEmpty()) {
                ++polishWarms;
                continue;
            }
            ++readingWarms;
            ASSERT_EQ(warmed.schema.size(), Intelligence::schema().size());
            EXPECT_EQ(warmed.schema[0].name, Intelligence::schema()[0].name);
            EXPECT_EQ(warmed.session.instructions, Intelligence::instructions({QStringLiteral("Team")}))
                << "the reading's own opening, so the request finds it evaluated";
        }
        EXPECT_EQ(polishWarms, c.polishWarms) << c.level << c.polished << c.looseWording;
        EXPECT_EQ(readingWarms, c.readingWarms) << c.level << c.polished << c.looseWording;
        h.app->stopSession();
        h.run();
    }
}

// "Type ..." and "Literally ..." dictate words exactly: polishing, with the
// rules or the model, leaves them as said, in a take and in a session, while
// the words around them in the same take are still tidied.
TEST(PolishedLines, TheLiteralEscapeIsTypedAsSaid)
{
    struct Case {
        const char* said;
        const char* level;
        const char* typed;
    };
    const Case cases[] = {
        {"Literally um, uh, hmm.", "standard", "um, uh, hmm. "},
        {"Type the the end.", "standard", "the the end. "},
        {"Type you know, I mean, like, it's kind of you.", "full", "you know, I mean, like, it's kind of you. "},
        {"literally book the table for four, no wait, five people", "full",
         "book the table for four, no wait, five people "},
        {"Um, the the end.", "standard", "The end. "}, // no escape: polished
    };
    for (const bool session : {false, true}) {
        for (const Case& c : cases) {
            WithModel m;
            m.model.answer(QStringLiteral("book the table for five people")); // would be accepted if asked
            AppHarness h;
            h.app->settings.polished = true;
            h.app->settings.polishLevel = QString::fromLatin1(c.level);
            if (session) {
                h.app->startSession();
                hear(h, {QString::fromUtf8(c.said)});
                h.app->stopSession();
                h.run();
            } else {
                h.app->handle(QString::fromUtf8(c.said), false, std::nullopt, false, false, std::nullopt);
                h.settle();
            }
            EXPECT_EQ(h.typed(), QString::fromUtf8(c.typed)) << c.said << " session " << session;
            if (QString::fromUtf8(c.said).startsWith(QLatin1String("Um")))
                continue;
            EXPECT_TRUE(m.model.asked().empty()) << c.said;
        }
    }
}

// A model whose timed pre-warm took longer than a line may wait is not
// waited for: the rules alone tidy every line of the take, the take is told
// once, and the model is asked again as soon as a pre-warm finds it in time.
TEST(PolishedLines, AModelTooSlowHereIsNotWaitedForAndTheTakeIsToldOnce)
{
    const QString notice = QStringLiteral("The language model is too slow here, so Polished uses its rules alone.");
    const auto told = [](AppHarness& h) {
        return h.diagnostics().count(QStringLiteral("polish: the language model takes 4.0 s over a line here"));
    };
    WithModel m;
    m.model.setLineSeconds(4.0);
    m.model.answer(QStringLiteral("Book the table for five people.")); // would be taken if asked
    AppHarness h;
    h.app->settings.polished = true;
    h.app->startSession();
    hear(h, {QStringLiteral("Book the table for four, no wait, five people."), QStringLiteral("Um, we, we meet at six.")});
    EXPECT_TRUE(m.model.asked().empty());
    EXPECT_EQ(h.typed(), QStringLiteral("Book the table for four, no wait, five people. We meet at six. "));
    EXPECT_EQ(told(h), 1);

    // In time again: lines wait for the model.
    m.model.setLineSeconds(1.0);
    hear(h, {QStringLiteral("Book the table for four, no wait, five people.")});
    EXPECT_EQ(m.model.asked().size(), 1u);
    EXPECT_TRUE(h.typed().endsWith(QStringLiteral("six. Book the table for five people. ")));
    h.app->stopSession();
    h.run();

    // The next take is told again, also when the time comes in during it.
    m.model.setLineSeconds(std::nullopt);
    h.app->startSession();
    h.run();
    m.model.setLineSeconds(4.0);
    h.app->languageModelChanged();
    EXPECT_EQ(h.pill(), notice);
    hear(h, {QStringLiteral("The the end.")});
    EXPECT_EQ(told(h), 2);
    EXPECT_EQ(m.model.asked().size(), 1u);
    h.app->stopSession();
    h.run();

    // Light never asks the model: nothing to say.
    h.app->settings.polishLevel = QStringLiteral("light");
    h.app->startSession();
    hear(h, {QStringLiteral("Um, hello.")});
    EXPECT_EQ(told(h), 2);
}
