// Where the words go is followed from the accessibility bus's focus
// announcements: these tests move the focus the ways a user does (another
// field, another window, another program, a field that goes away, a field
// that starts hiding its text) and check that the place read afterwards, and
// the paste that follows, are the field focused now and never the one before.
#include "foundation/MacPlaces.h"
#include "foundation/Paste.h"
#include "foundation/TextContext.h"
#include "linux/AtspiLink.h"
#include "platform/Desktop.h"
#include "platform/FakeScheduler.h"
#include "BusListeners.h"
#include "TextFields.h"
#include "support/Installed.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <future>

namespace {

using testing_desktop::busListeners;
using testing_desktop::focus;
using testing_desktop::kWait;
using testing_desktop::TextFields;

// Pastes words where the focus is now and waits until the program has taken
// them; the clock stands still so the clipboard is not put back meanwhile.
class Pasting {
public:
    Pasting()
    {
        Paste::resetForTesting();
    }

    PasteOutcome paste(const QString& words)
    {
        const PasteOutcome outcome = Paste::atCursor(words);
        bool landed = false;
        Paste::whenLanded([&] { landed = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return landed; }, kWait));
        return outcome;
    }

private:
    platform::FakeScheduler clock_;
    testing_support::Installed<platform::Scheduler> withClock_{clock_};
};

bool same(const platform::ElementPtr& a, const platform::ElementPtr& b)
{
    return a && b && a->sameAs(*b);
}

// What the bus thread's watch of the focus knows, asked there.
bool watchFollows()
{
    return platform::atspi::Bus::shared().ask<bool>(kWait, false,
                                                    [](platform::atspi::Link& link) { return link.following(); });
}
quint64 announcements()
{
    return platform::atspi::Bus::shared().ask<quint64>(kWait, 0, [](platform::atspi::Link& link) {
        link.takeAnnouncements();
        return link.announcements();
    });
}

// The focus followed from the bus's announcements, as while a take runs.
std::unique_ptr<platform::FocusFollowing> follow()
{
    return platform::Desktop::shared().accessibility->followFocus();
}

// A program hears of a new listener on the bus in its own time and
// announces nothing until it has: the focus is moved between its fields
// until an announcement of it arrives.
bool announcesItsFocus(TextFields& app)
{
    QElapsedTimer waited;
    waited.start();
    for (int i = 0; waited.elapsed() < 3 * kWait; ++i) {
        const quint64 before = announcements();
        if (!(i % 2 ? focus(app, "line", "AXTextField") : focus(app, "area", "AXTextArea")))
            return false;
        if (QTest::qWaitFor([&] { return announcements() > before; }, 1000))
            return true;
    }
    return false;
}

} // namespace

TEST(FocusTracking, PlaceFollowsTheFocusAcrossFieldsWindowsAndPrograms)
{
    const auto following = follow();
    TextFields first;
    MacPlaces places;
    Pasting pasting;

    const auto line = focus(first, "line", "AXTextField");
    ASSERT_TRUE(line);
    const Place atLine = places.current();
    EXPECT_EQ(atLine.pid, first.pid);
    EXPECT_EQ(atLine.kind, Place::Kind::text);
    EXPECT_TRUE(same(atLine.element, line));

    // Another field of the same window.
    const auto area = focus(first, "area", "AXTextArea");
    ASSERT_TRUE(area);
    const Place atArea = places.current();
    EXPECT_TRUE(same(atArea.element, area));
    EXPECT_FALSE(same(atArea.element, line));
    EXPECT_FALSE(places.isSamePlace(atLine));
    EXPECT_EQ(pasting.paste("into the area"), PasteOutcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.get("area").text == "into the area"; }, kWait));
    EXPECT_EQ(first.get("line").text, "");

    // A second window of the same program: same process, another field.
    const auto second = focus(first, "second", "AXTextField");
    ASSERT_TRUE(second);
    const Place atSecond = places.current();
    EXPECT_EQ(atSecond.pid, first.pid);
    EXPECT_TRUE(same(atSecond.element, second));
    EXPECT_FALSE(places.isSamePlace(atArea));
    EXPECT_EQ(pasting.paste("into the second window"), PasteOutcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.get("second").text == "into the second window"; }, kWait));
    EXPECT_EQ(first.get("area").text, "into the area");

    // Another program, then back to the first one's area.
    TextFields other;
    const auto otherLine = focus(other, "line", "AXTextField");
    ASSERT_TRUE(otherLine);
    const Place atOther = places.current();
    EXPECT_EQ(atOther.pid, other.pid);
    EXPECT_TRUE(same(atOther.element, otherLine));
    EXPECT_FALSE(places.isSamePlace(atSecond));
    EXPECT_EQ(pasting.paste("elsewhere"), PasteOutcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.get("line").text == "elsewhere"; }, kWait));

    ASSERT_TRUE(focus(first, "area", "AXTextArea"));
    EXPECT_TRUE(same(places.current().element, area));
    EXPECT_TRUE(places.isSamePlace(atArea));
    EXPECT_EQ(other.get("line").text, "elsewhere");
    EXPECT_EQ(first.get("second").text, "into the second window");

    // What the watch knew came from the programs' announcements.
    EXPECT_TRUE(watchFollows());
    EXPECT_GT(announcements(), 0u);
}

// The announcement is what finds the field: a tree this big is never walked
// to the end (the walk is cut off long before the field).
TEST(FocusTracking, FieldBehindThousandsOfWidgetsIsFoundFromItsAnnouncement)
{
    const auto following = follow();
    TextFields app;
    ASSERT_TRUE(announcesItsFocus(app));
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    ASSERT_EQ(app.ask("crowd 4000"), "ok");
    MacPlaces places;
    Place place;
    // A program with thousands of widgets answers slowly on a busy machine:
    // every answer is waited for, not taken from one short question.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            place = places.current();
            return place.element && place.element->pid() == app.pid && place.kind == Place::Kind::text;
        },
        3 * kWait));
    QString role;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(role = AXText::role(place.element)).isEmpty(); }, 3 * kWait));
    EXPECT_EQ(role, "AXTextField");
    // Not the field that had the focus before the crowd came.
    const auto text = [&] {
        std::optional<QString> out;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (out = place.element->text()).has_value(); }, 3 * kWait));
        return out;
    };
    EXPECT_EQ(text(), "");
    app.set("line", "before");
    EXPECT_EQ(text(), "");
}

// A program that lets a question pass unanswered (a busy one may) has not
// lost its focus by that: once it answers again, its announcement still
// finds the field, which no walk through its thousands of widgets would.
TEST(FocusTracking, AnAnnouncedFieldIsFoundAgainOnceItsProgramAnswersAgain)
{
    const auto following = follow();
    TextFields app;
    ASSERT_TRUE(announcesItsFocus(app));
    ASSERT_EQ(app.ask("crowd 4000"), "ok");
    MacPlaces places;
    const auto found = [&] {
        const Place place = places.current();
        return place.element && place.element->pid() == app.pid && place.kind == Place::Kind::text;
    };
    ASSERT_TRUE(QTest::qWaitFor(found, 3 * kWait));

    ::kill(pid_t(app.pid), SIGSTOP);
    // Asked off the main thread, the question waits for the program as long
    // as the bus lets it, and runs out.
    auto asked = std::async(std::launch::async,
                            [&] { return platform::Desktop::shared().accessibility->focusedIn(app.pid); });
    EXPECT_EQ(asked.get(), nullptr) << "a stopped program says nothing";
    ::kill(pid_t(app.pid), SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor(found, 3 * kWait));
}

TEST(FocusTracking, FieldThatGoesAwayIsNeverThePlace)
{
    const auto following = follow();
    TextFields app;
    MacPlaces places;
    Pasting pasting;
    const auto line = focus(app, "line", "AXTextField");
    ASSERT_TRUE(line);
    const Place atLine = places.current();

    // The focused field is deleted and the focus moves on to the area.
    ASSERT_EQ(app.ask("destroy line area"), "ok");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !places.isAlive(line); }, kWait));
    Place now;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            now = places.current();
            return now.element && AXText::role(now.element) == "AXTextArea";
        },
        kWait));
    EXPECT_FALSE(same(now.element, line));
    EXPECT_EQ(now.pid, app.pid);
    EXPECT_EQ(pasting.paste("after the line went"), PasteOutcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("area").text == "after the line went"; }, kWait));
    // The dead field's place is the same program with a text focus elsewhere.
    EXPECT_TRUE(places.isSamePlace(atLine));

    // The focused area goes too, with nothing after it: no element read now
    // is the dead one.
    const auto area = now.element;
    ASSERT_EQ(app.ask("destroy area"), "ok");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !places.isAlive(area); }, kWait));
    const Place after = places.current();
    EXPECT_EQ(after.pid, app.pid);
    EXPECT_FALSE(same(after.element, area));
    EXPECT_FALSE(same(after.element, line));
    if (after.element)
        EXPECT_TRUE(places.isAlive(after.element));
}

TEST(FocusTracking, PasswordFieldIsSecureTheMomentItIsOne)
{
    const auto following = follow();
    TextFields app;
    MacPlaces places;
    Pasting pasting;
    app.set("password", "hunter2");
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    EXPECT_EQ(places.current().kind, Place::Kind::text);

    // Focus moves into the password field.
    ASSERT_TRUE(focus(app, "password", "AXSecureTextField"));
    EXPECT_EQ(places.current().kind, Place::Kind::secure);
    EXPECT_EQ(pasting.paste("typed"), PasteOutcome::copiedOnly);
    EXPECT_EQ(app.get("password").text, "hunter2");

    // The field that has the focus starts hiding its text: no focus moves,
    // so no focus announcement comes, and it is still never typed into.
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    app.set("line", "secret");
    EXPECT_EQ(places.current().kind, Place::Kind::text);
    ASSERT_EQ(app.ask("hide line"), "ok");
    EXPECT_TRUE(QTest::qWaitFor([&] { return places.current().kind == Place::Kind::secure; }, kWait));
    EXPECT_TRUE(AXText::isSecure(AXText::focusedElement()));
    EXPECT_EQ(pasting.paste("typed"), PasteOutcome::copiedOnly);
    EXPECT_EQ(app.get("line").text, "secret");
}

// Nothing listens on the bus until the focus is followed, and nothing once
// the last following ends; the focus read is right either way.
TEST(FocusTracking, ListensOnTheBusOnlyWhileFollowing)
{
    TextFields app;
    MacPlaces places;
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    EXPECT_EQ(busListeners(), QStringList{});
    EXPECT_FALSE(watchFollows());
    {
        const auto following = follow();
        auto again = follow(); // a session and a take at once
        ASSERT_TRUE(following);
        // Starting to listen waits for nobody: the registry hears of it a moment later.
        EXPECT_TRUE(QTest::qWaitFor([] { return busListeners() == QStringList{"Object:StateChanged:Focused"}; }, kWait));
        const quint64 before = announcements();
        const auto area = focus(app, "area", "AXTextArea");
        ASSERT_TRUE(area);
        EXPECT_TRUE(QTest::qWaitFor([&] { return announcements() > before; }, kWait));
        again.reset();
        EXPECT_TRUE(watchFollows());
        EXPECT_TRUE(same(places.current().element, area));
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return busListeners().isEmpty(); }, kWait)) << busListeners().join(' ').toStdString();
    EXPECT_FALSE(watchFollows());

    // What was announced is not trusted any more: the field focused since is found.
    const auto line = focus(app, "line", "AXTextField");
    ASSERT_TRUE(line);
    EXPECT_TRUE(same(places.current().element, line));
}
