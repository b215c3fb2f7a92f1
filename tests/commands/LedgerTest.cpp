#include "commands/Ledger.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeScheduler.h"
#include "Printing.h"
#include "support/Installed.h"

#include <gtest/gtest.h>

namespace {

const QDateTime t0(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC);

// The frontmost app and its focused field, as the test sets them.
class FakeReader final : public TextContextReading {
public:
    std::optional<AppRef> front = AppRef{42, "Notes", QString("org.gnome.Notes")};
    std::optional<TextContext> field;

    std::optional<AppRef> frontmostApp() override { return front; }
    std::optional<TextContext> focusedContext() override { return front ? field : std::nullopt; }

    void show(const QString& value, std::optional<int> caret = std::nullopt,
              TextCapability capability = TextCapability::full, bool secure = false)
    {
        TextContext c;
        c.app = *front;
        c.value = value;
        c.caret = caret.value_or(int(value.size()));
        c.capability = capability;
        c.isSecure = secure;
        c.handle = std::make_shared<platform::FakeElement>();
        field = c;
    }
};

class LedgerTest : public ::testing::Test {
protected:
    Ledger::Target target()
    {
        auto answer = ledger.resolve();
        if (auto* r = std::get_if<Ledger::Refusal>(&answer)) {
            ADD_FAILURE() << "refused: " << r->brief().toStdString();
            return {};
        }
        return std::get<Ledger::Target>(answer);
    }
    std::optional<Ledger::Refusal> refusal()
    {
        auto answer = ledger.resolve();
        if (auto* r = std::get_if<Ledger::Refusal>(&answer))
            return *r;
        return std::nullopt;
    }

    platform::FakeScheduler clock{t0};
    std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
    Ledger ledger{reader};
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

using Kind = Ledger::Refusal::Kind;

} // namespace

TEST_F(LedgerTest, ChunksOfOneAppFormOneRunFoundBeforeTheCaret)
{
    ledger.record("Hello ");
    clock.advance(5);
    ledger.record("there. ");
    ledger.record("More text ");
    ASSERT_TRUE(ledger.entry);
    EXPECT_EQ(ledger.entry->chunks, (QStringList{"Hello ", "there. ", "More text "}));

    reader->show("Dear Sam, Hello there. More text  and after", 33);
    const auto t = target();
    EXPECT_EQ(t.range, (TextRange{10, 23}));
    EXPECT_EQ(t.text, "Hello there. More text ");
    EXPECT_EQ(t.lastPaste, "More text ");
    EXPECT_FALSE(t.blind);
}

TEST_F(LedgerTest, OnlyTheNewestChunksStillBeforeTheCaret)
{
    ledger.record("one ");
    ledger.record("two ");
    ledger.record("three ");
    reader->show("ONE two three ");
    const auto t = target();
    EXPECT_EQ(t.range, (TextRange{4, 10}));
    EXPECT_EQ(ledger.entry->chunks, (QStringList{"two ", "three "}));

    reader->show("one two THREE ");
    ledger.entry->untouched = false;
    EXPECT_EQ(refusal(), Ledger::Refusal::of(Kind::textChanged));

    // Trimming a run the user touched keeps it touched: keys are never typed
    // blind after it once the field stops reading.
    ledger.record("one ");
    ledger.record("two ");
    ledger.entry->untouched = false;
    reader->show("ONE two ");
    EXPECT_EQ(target().text, "two ");
    EXPECT_FALSE(ledger.entry->untouched);
    reader->field.reset();
    EXPECT_EQ(refusal(), Ledger::Refusal::cantRead("Notes"));
}

TEST_F(LedgerTest, NewRunsAfterTouchTimeAppOrEmptyText)
{
    ledger.record("a");
    ledger.entry->untouched = false;
    ledger.record("b");
    EXPECT_EQ(ledger.entry->chunks, QStringList{"b"});

    clock.advance(91);
    ledger.record("c");
    EXPECT_EQ(ledger.entry->chunks, QStringList{"c"});
    clock.advance(90);
    ledger.record("d");
    EXPECT_EQ(ledger.entry->chunks, (QStringList{"c", "d"}));

    reader->front = AppRef{7, "Terminal", std::nullopt};
    ledger.record("e");
    EXPECT_EQ(ledger.entry->chunks, QStringList{"e"});
    EXPECT_EQ(ledger.entry->app.name, "Terminal");

    ledger.record("");
    EXPECT_FALSE(ledger.entry);
    EXPECT_EQ(refusal(), Ledger::Refusal::of(Kind::nothingToUndo));

    ledger.record("f");
    reader->front.reset();
    ledger.record("g");
    EXPECT_FALSE(ledger.entry);

    Ledger small{reader};
    reader->front = AppRef{42, "Notes", std::nullopt};
    for (int i = 0; i < 201; ++i)
        small.record(QString::number(i));
    ASSERT_EQ(small.entry->chunks.size(), 200);
    EXPECT_EQ(small.entry->chunks.first(), "1");
}

TEST_F(LedgerTest, Refusals)
{
    ledger.record("Hello");
    reader->show("Hello");

    reader->front = AppRef{7, "Terminal", std::nullopt};
    EXPECT_EQ(refusal(), Ledger::Refusal::focusMoved("Terminal"));
    EXPECT_EQ(refusal()->brief(), "You\u2019ve moved to Terminal, so nothing was deleted");
    reader->front.reset();
    EXPECT_EQ(refusal(), Ledger::Refusal::focusMoved("another app"));

    reader->front = AppRef{42, "Notes renamed", std::nullopt};
    reader->show("Hello", std::nullopt, TextCapability::full, true);
    EXPECT_EQ(refusal(), Ledger::Refusal::of(Kind::secureField));  // even right after typing
    EXPECT_EQ(refusal()->brief(), "Password field. Pellix won\u2019t touch it.");

    reader->show("Hello");
    clock.advance(91);
    EXPECT_EQ(refusal(), Ledger::Refusal::of(Kind::tooOld));
    ledger.freshness = 0;
    EXPECT_FALSE(refusal());
}

TEST_F(LedgerTest, BlindOnlyWhenTheFieldCannotBeReadAndNothingTouchedTheRun)
{
    ledger.record("first ");
    ledger.record("second");
    struct Case {
        std::function<void()> setUp;
        bool blindWhenUntouched;
        Ledger::Refusal refused;
    };
    const QList<Case> fields = {
        {[&] { reader->field.reset(); }, true, Ledger::Refusal::cantRead("Notes")},
        {[&] { reader->show("", 0, TextCapability::typingOnly); }, true, Ledger::Refusal::cantRead("Notes")},
        // The field reads, and the run is not before its caret: keys typed
        // blind would delete the user's own text.
        {[&] { reader->show("short", 9); }, false, Ledger::Refusal::of(Kind::textChanged)},
        {[&] { reader->show("something else"); }, false, Ledger::Refusal::of(Kind::textChanged)},
        // A program that did not answer may hold anything.
        {[&] {
             reader->show("", 0, TextCapability::typingOnly);
             reader->field->handle.reset();
             reader->field->answered = false;
         },
         false, Ledger::Refusal::noAnswer("Notes")},
    };
    for (const auto& [setUp, blindWhenUntouched, refused] : fields) {
        setUp();
        ledger.entry->untouched = true;
        if (blindWhenUntouched) {
            const auto t = target();
            EXPECT_TRUE(t.blind);
            EXPECT_EQ(t.range, (TextRange{0, 0}));
            EXPECT_EQ(t.text, "first second");
            EXPECT_EQ(t.lastPaste, "second");
            EXPECT_EQ(t.context.app.id, 42);
        } else {
            EXPECT_EQ(refusal(), refused);
        }
        ledger.entry->untouched = false;
        EXPECT_EQ(refusal(), refused);
    }
    EXPECT_EQ(Ledger::Refusal::cantRead("Notes").brief(), "Notes can\u2019t be edited. Try \u201CPellix, undo that\u201D.");
}

TEST_F(LedgerTest, AccentsInEitherFormNeverReachPastTheRun)
{
    const QString composed = QString::fromUtf8("caf\u00e9 cr\u00e8me ");
    const QString decomposed = QString::fromUtf8("cafe\u0301 cre\u0300me ");

    // Typed composed, stored decomposed: the range covers the field's own units.
    ledger.record(composed);
    reader->show(QString::fromUtf8("Re\u0301sume\u0301: ") + decomposed);
    auto t = target();
    EXPECT_EQ(t.range, (TextRange{10, 13}));
    EXPECT_EQ(t.text, composed);

    // Typed decomposed, stored composed.
    ledger.entry.reset();
    ledger.record(decomposed);
    reader->show(QString::fromUtf8("R\u00e9sum\u00e9: ") + composed);
    t = target();
    EXPECT_EQ(t.range, (TextRange{8, 11}));

    // The caret moved one character back into the run, after an accent the
    // user typed decomposed: counted composed, the units before the caret
    // would spell the run one character late and reach into the user's "é".
    ledger.entry.reset();
    ledger.record("abc");
    reader->show(QString::fromUtf8("e\u0301abc"), 4);
    ledger.entry->untouched = false;
    EXPECT_EQ(refusal(), Ledger::Refusal::of(Kind::textChanged));
}

TEST_F(LedgerTest, ShrinkAndFocusChange)
{
    ledger.record("One. ");
    ledger.record("Two. ");
    ledger.record("Three. ");
    ledger.shrink("One. Two. ");
    EXPECT_EQ(ledger.entry->chunks, (QStringList{"One. ", "Two. "}));
    ledger.shrink("One. TWO. ");
    EXPECT_EQ(ledger.entry->chunks, (QStringList{"One. ", "TWO. "}));
    ledger.shrink("one. two. three");
    EXPECT_EQ(ledger.entry->chunks, QStringList{"one. two. three"});

    reader->front = AppRef{42, "Notes — other window", std::nullopt};
    ledger.invalidateIfFocusChanged();
    EXPECT_TRUE(ledger.entry);
    reader->front = AppRef{8, "Firefox", std::nullopt};
    ledger.invalidateIfFocusChanged();
    EXPECT_FALSE(ledger.entry);

    ledger.shrink("nothing to shrink");
    EXPECT_FALSE(ledger.entry);
    reader->front = AppRef{42, "Notes", std::nullopt};
    ledger.record("x");
    ledger.shrink("");
    EXPECT_FALSE(ledger.entry);
}
