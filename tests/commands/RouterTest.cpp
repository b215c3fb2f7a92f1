#include "commands/CommandRunner.h"
#include "commands/Router.h"
#include "Printing.h"
#include "platform/FakeDesktop.h"
#include "platform/FakeScheduler.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

using platform::FakeElement;
using VoiceCommands::Command;
using VoiceCommands::Item;
using Kind = Place::Kind;

namespace {

// A desktop of places driven by hand: what has focus, which apps run, when
// a key was last pressed, and how bring-back answers.
class FakePlaces final : public PlaceReading {
public:
    explicit FakePlaces(platform::Scheduler& clock) : clock_(clock) {}

    Place now;
    QList<Place> apps;
    QSet<qint32> quit;
    QDateTime lastKey = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QList<qint32> activations;
    QList<qint32> broughtBack;
    bool answerBringBack = true;  // false: the callback never comes
    QSet<qint32> focusNeverReturns;

    Place current() override { return now; }
    std::optional<Place> place(const QString& spoken) override
    {
        const auto name = VoiceCommands::appNamed(spoken, appNames());
        for (const auto& p : apps)
            if (name && p.name == *name)
                return p;
        return std::nullopt;
    }
    QStringList appNames() override
    {
        QStringList names;
        for (const auto& p : apps)
            names << p.name;
        return names;
    }
    // Like the desktop one: false at once for a quit app, else the app comes
    // to the front and answers 0.55 s later.
    void bringBack(const Place& place, std::function<void(bool)> then) override
    {
        broughtBack << place.pid;
        if (!isRunning(place.pid)) {
            then(false);
            return;
        }
        activate(place.pid);
        if (!answerBringBack)
            return;
        clock_.after(0.55, [this, place, then] {
            if (focusNeverReturns.contains(place.pid))
                return then(false);
            now = place;
            then(true);
        });
    }
    QDateTime lastKeyAt() const override { return lastKey; }
    bool isAlive(const platform::ElementPtr& e) override { return e && e->alive(); }
    bool isSamePlace(const Place& p) override { return Router::sameBox(now, p); }
    bool isRunning(qint32 pid) override { return pid != 0 && !quit.contains(pid); }
    void activate(qint32 pid) override { activations << pid; }

private:
    platform::Scheduler& clock_;
};

Place box(qint32 pid, const char* name, Kind kind = Kind::text)
{
    auto e = std::make_shared<FakeElement>();
    e->pidValue = pid;
    return Place{pid, QString::fromUtf8(name), kind, e};
}

QList<Item> say(const char* words) { return {Item::makeText(QString::fromUtf8(words))}; }

// The words of delivered items, "|" between items.
QString words(const QList<Item>& items)
{
    QStringList out;
    for (const auto& i : items)
        out << (i.kind == Item::Kind::text ? i.text : i.command.describe());
    return out.join(u'|');
}

class RouterTest : public ::testing::Test {
protected:
    RouterTest()
    {
        router.deliver = [this](const QList<Item>& items) {
            typed << words(items);
            typedAt << places.now.pid;
            return true;
        };
        router.onChange = [this] { ++changes; };
    }

    // Ends the session; filled in when the walk completes.
    struct Ended {
        bool done = false;
        std::optional<QString> back;
    };
    std::shared_ptr<Ended> end()
    {
        auto ended = std::make_shared<Ended>();
        router.end([ended](std::optional<QString> text) {
            ended->done = true;
            ended->back = text;
        });
        return ended;
    }

    platform::FakeScheduler clock;
    FakePlaces places{clock};
    Router router{places, clock};
    QStringList typed;
    QList<qint32> typedAt;
    int changes = 0;

    Place notes = box(10, "Notes");
    Place mail = box(20, "Mail");
    Place chat = box(30, "Chat");
    Place password = box(40, "Bank", Kind::secure);
    Place me = box(99, "Pellix", Kind::pellix);
    Place launcher = box(50, "Launcher", Kind::transient);
};

} // namespace

TEST_F(RouterTest, FirstBoxTakesTheHoldAndLaterWordsWaitForIt)
{
    places.now = notes;
    EXPECT_FALSE(router.receive({}, notes));
    EXPECT_EQ(router.said, 0);
    EXPECT_EQ(changes, 0);

    EXPECT_TRUE(router.receive(say("one"), notes));
    EXPECT_EQ(typed, QStringList{"one"});
    EXPECT_EQ(router.status(notes), "Writing to Notes. Keep talking.");

    places.now = mail;  // the user looks elsewhere and keeps talking
    router.receive(say("two"), mail);
    router.receive(say("three"), mail);
    EXPECT_EQ(typed.size(), 1);
    EXPECT_EQ(router.status(mail), "2 lines waiting for Notes");
    router.tick();
    EXPECT_EQ(typed.size(), 1) << "never typed into Mail";

    places.now = notes;
    router.tick();
    EXPECT_EQ(typed.last(), "two|three");
    EXPECT_EQ(typedAt.last(), notes.pid);
    EXPECT_EQ(router.waitingCount(), 0);
}

// "Scratch that" means the last line said: while that line still waits for
// its place, it is taken back from there, wherever the command is said. A
// line already handed on is the runner's to take back.
TEST_F(RouterTest, ScratchThatTakesBackTheLastLineWhileItStillWaits)
{
    const QList<Item> scratch{Item::makeCommand(Command::scratchThat())};
    places.now = notes;
    router.receive(say("one"), notes);
    places.now = mail;
    router.receive(say("two"), mail); // waits for Notes
    router.receive(scratch, mail);
    EXPECT_EQ(typed, QStringList{"one"});
    places.now = notes;
    router.tick();
    ASSERT_EQ(typed.size(), 2);
    EXPECT_EQ(Router::text({Item::makeText("two"), scratch.first()}), std::nullopt);
    EXPECT_EQ(typed.last(), "two|" + Command::scratchThat().describe()) << "the line goes with its scratch";

    router.receive(say("three"), notes);
    router.receive(scratch, notes);
    EXPECT_EQ(typed.mid(2), (QStringList{"three", Command::scratchThat().describe()}));

    // Said while the last line waits at a place that is gone: nothing is handed back of it.
    places.now = mail;
    router.receive(say("four"), mail);
    router.receive(scratch, chat);
    places.quit << notes.pid;
    const auto ended = end();
    clock.advance(5);
    ASSERT_TRUE(ended->done);
    EXPECT_EQ(ended->back, std::nullopt);
}

TEST_F(RouterTest, RecentKeyPressMakesWordsWaitUntilTheUserStopsTyping)
{
    places.now = notes;
    router.receive(say("first"), notes);
    places.lastKey = clock.now().addMSecs(-500);
    router.receive(say("second"), notes);
    router.receive(say("third"), notes);
    EXPECT_EQ(typed, QStringList{"first"});

    clock.advance(0.1);
    router.tick();
    EXPECT_EQ(typed.size(), 1) << "0.6 s after the key press";
    clock.advance(0.1);
    router.tick();
    EXPECT_EQ(typed.last(), "second|third");
}

TEST_F(RouterTest, WordsSaidWithoutTextBoxWaitForTheFirstBoxClicked)
{
    places.now = password;
    router.receive(say("secret words"), password);
    EXPECT_EQ(router.status(password), "1 line waiting. Click a text box.");
    router.tick();
    EXPECT_TRUE(typed.isEmpty());

    places.now = chat;
    router.tick();
    EXPECT_EQ(typed, QStringList{"secret words"});
    EXPECT_TRUE(router.mode.isLocked());
    EXPECT_TRUE(Router::sameBox(router.mode.place, chat)) << "the hold is taken on the clicked box";
    EXPECT_TRUE(router.isHolding);
}

TEST_F(RouterTest, FollowModeFilesForTheLastTypedBoxAndUnlockNeverHoldsAgain)
{
    places.now = notes;
    router.receive(say("held"), notes);
    // Unlock as the delivery step does it.
    router.mode = Router::Mode::follow();
    router.isHolding = false;
    router.tick();

    places.now = password;
    router.receive(say("for notes"), password);
    EXPECT_EQ(router.status(password), "1 line for Notes. Go back, or say “Pellix, paste here”.");

    places.now = mail;
    router.receive(say("in mail"), mail);
    EXPECT_FALSE(router.mode.isLocked()) << "held stays set: no second hold in this session";
    EXPECT_EQ(typed, (QStringList{"held", "in mail"}));

    places.now = notes;
    router.tick();
    EXPECT_EQ(typed.last(), "for notes");
}

TEST_F(RouterTest, PasteHereTypesEverythingWaitingInSaidOrder)
{
    router.mode = Router::Mode::follow();
    router.held = true;
    places.now = password;
    router.receive(say("1"), notes);
    router.receive(say("2"), mail);
    router.receive(say("3"), notes);
    router.receive({Item::makeCommand(Command::newLine())}, notes);
    EXPECT_EQ(router.waitingCount(), 3) << "a waiting new line alone types no line";
    EXPECT_FALSE(router.pasteHere()) << "not in a text box";

    places.now = chat;
    places.lastKey = clock.now();  // neither the key wait nor the place applies
    EXPECT_TRUE(router.pasteHere());
    EXPECT_EQ(typed, QStringList{"1|2|3|newLine"});
    EXPECT_FALSE(router.pasteHere()) << "nothing waits";
}

TEST_F(RouterTest, Lock)
{
    places.apps = {notes, mail};
    places.now = chat;
    const int before = changes;
    EXPECT_EQ(router.lock(QStringLiteral("safari"), chat), (Router::LockResult{Router::LockResult::Kind::appNotFound, "safari"}));
    EXPECT_EQ(router.lock(std::nullopt, password), (Router::LockResult{Router::LockResult::Kind::noTextBox, {}}));
    EXPECT_EQ(changes, before);
    EXPECT_FALSE(router.held);

    EXPECT_EQ(router.lock(QStringLiteral("mail"), chat), (Router::LockResult{Router::LockResult::Kind::locked, "Mail"}));
    EXPECT_TRUE(router.held);
    EXPECT_FALSE(router.isHolding);
    router.receive(say("for mail"), chat);
    EXPECT_EQ(router.status(chat), "Locked to Mail. 1 line waiting.");
    places.now = mail;
    router.tick();
    EXPECT_EQ(typed, QStringList{"for mail"});
    EXPECT_EQ(router.status(mail), "Locked to Mail");
}

TEST_F(RouterTest, StatusLinesInFollowMode)
{
    const QList<std::pair<Place, const char*>> rows = {
        {me, "Now click where you want to type."},
        {password, "Password field. Your words will wait."},
        {box(60, "Files", Kind::none), "No text box here. Keep talking, your words will wait."},
        {box(61, "Browser", Kind::unknown), "Listening in Browser"},
    };
    for (const auto& [place, line] : rows)
        EXPECT_EQ(router.status(place), QString::fromUtf8(line));
}

TEST(RouterSameBox, Rules)
{
    auto a = std::make_shared<FakeElement>();
    auto b = std::make_shared<FakeElement>();
    auto gone = std::make_shared<FakeElement>();
    gone->isAlive = false;
    const struct {
        const char* what;
        Place x, y;
        bool same;
    } rows[] = {
        {"other process", {1, "A", Kind::text, a}, {2, "A", Kind::text, a}, false},
        {"no element", {1, "A", Kind::text, nullptr}, {1, "A", Kind::none, b}, true},
        {"same element", {1, "A", Kind::none, a}, {1, "A", Kind::none, a}, true},
        {"two live elements", {1, "A", Kind::text, a}, {1, "A", Kind::text, b}, false},
        {"old element gone, text box now", {1, "A", Kind::text, a}, {1, "A", Kind::text, gone}, true},
        {"old element gone, not a text box", {1, "A", Kind::none, a}, {1, "A", Kind::text, gone}, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Router::sameBox(r.x, r.y), r.same) << r.what;
        EXPECT_EQ(Router::sameBox(r.y, r.x), r.same) << r.what << " (swapped)";
    }
}

TEST_F(RouterTest, EndOfSession)
{
    struct Row {
        const char* what;
        bool locked;
        bool finishesElsewhere;
        Place focusAtEnd;
        bool mailQuit;
        bool answers;
        const char* handedBack;  // nullptr: nothing
        QList<qint32> activations;
        QList<quint64> takes = {}; // the windows of takes said meanwhile
    };
    const Row rows[] = {
        {"locked place brought back, then the focused app again", true, true, chat, false, true, nullptr, {20, 30}},
        {"ending in this program does not switch back to it", true, true, me, false, true, nullptr, {20}},
        {"follow mode never pulls the user out of an app", false, true, chat, false, true, "for mail", {}},
        {"follow mode finishes from a launcher", false, true, launcher, false, true, nullptr, {20, 50}},
        {"after a screen lock nothing switches", true, false, chat, false, true, "for mail", {}},
        {"the app quit: words come back", true, true, chat, true, true, "for mail", {}},
        {"the place never answers: the walk goes on", true, true, chat, false, false, "for mail", {20, 30}},
        {"a take said in another window keeps the focus where it is", true, true, chat, false, true, "for mail", {}, {7}},
        {"a take said where the user was: back there before it is typed", true, true, chat, false, true, nullptr, {20, 30},
         {chat.window}},
    };
    for (const auto& row : rows) {
        FakePlaces desk(clock);
        Router r(desk, clock);
        QStringList delivered;
        r.deliver = [&](const QList<Item>& items) {
            delivered << words(items);
            return true;
        };
        desk.now = mail;
        r.receive(say("typed"), mail);
        desk.now = chat;
        r.receive(say("for mail"), chat);  // waits for the held Mail
        if (!row.locked) {
            r.mode = Router::Mode::follow();
            r.isHolding = false;
        }
        r.finishesElsewhere = row.finishesElsewhere;
        if (row.mailQuit)
            desk.quit << mail.pid;
        desk.answerBringBack = row.answers;
        desk.now = row.focusAtEnd;
        r.dictatingIn = [&] { return row.takes; };

        bool done = false;
        std::optional<QString> back;
        r.end([&](std::optional<QString> text) {
            done = true;
            back = text;
        });
        clock.advance(5);
        ASSERT_TRUE(done) << row.what;
        EXPECT_EQ(back, row.handedBack ? std::optional<QString>(row.handedBack) : std::nullopt) << row.what;
        EXPECT_EQ(desk.activations, row.activations) << row.what;
        EXPECT_EQ(delivered.size(), row.handedBack ? 1 : 2) << row.what;
        EXPECT_FALSE(r.mode.isLocked()) << row.what;
        EXPECT_EQ(r.waitingCount(), 0) << row.what;
    }
}

// A window the end of a session brings forward is never the user's choice:
// while it stays in front the user is where they were before it came, also
// while their own window is still in front as it comes. Seen in another
// window after the walk, or back in their own once it came, the user has
// chosen anew.
TEST_F(RouterTest, AWindowTheEndBroughtForwardStandsForWhereTheUserWas)
{
    for (const bool backInTheirs : {false, true}) {
        SCOPED_TRACE(backInTheirs ? "back in Chat once Mail came" : "after the walk");
        Router router(places, clock);
        router.deliver = [](const QList<Item>&) { return true; };
        places.activations.clear();
        places.now = mail;
        router.receive(say("typed"), mail);
        places.now = chat;
        router.receive(say("for mail"), chat); // waits for the held Mail
        bool done = false;
        router.end([&](std::optional<QString>) { done = true; });
        ASSERT_EQ(places.activations, QList<qint32>{mail.pid});
        EXPECT_FALSE(router.usersPlaceBehind(chat.pid)) << "Chat is the user's own; Mail is on its way";
        EXPECT_EQ(router.usersPlaceBehind(mail.pid).value_or(Place{}).pid, chat.pid) << "Mail came";
        if (backInTheirs) {
            EXPECT_FALSE(router.usersPlaceBehind(chat.pid)) << "the user went back to Chat";
            EXPECT_FALSE(router.usersPlaceBehind(mail.pid)) << "then to Mail: their choice";
            clock.advance(5);
            continue;
        }
        clock.advance(5);
        ASSERT_TRUE(done);
        EXPECT_EQ(places.activations, (QList<qint32>{mail.pid, chat.pid}));
        EXPECT_EQ(router.usersPlaceBehind(mail.pid).value_or(Place{}).pid, chat.pid);
        EXPECT_FALSE(router.usersPlaceBehind(notes.pid));
        EXPECT_FALSE(router.usersPlaceBehind(mail.pid)) << "the user went to Notes, then to Mail";
    }
}

TEST_F(RouterTest, EndHandsBackInOrderAndRunsAtOnceWhenNothingWaits)
{
    bool done = false;
    router.end([&](std::optional<QString> text) {
        done = true;
        EXPECT_FALSE(text);
    });
    EXPECT_TRUE(done) << "the completion runs before end returns";

    // Words that only reached the clipboard, words said nowhere, and words
    // whose place did not come back all reach the hand-back.
    router.takeUntyped = [] { return std::optional<QString>("on the clipboard"); };
    places.now = password;
    router.receive(say("said nowhere"), password);
    router.lock(std::nullopt, notes);
    router.receive(say("locked words."), password);
    places.quit << notes.pid;
    places.now = chat;
    std::optional<QString> back;
    router.end([&](std::optional<QString> text) { back = text; });
    clock.advance(2);
    EXPECT_EQ(back, "on the clipboard said nowhere locked words.");
}

TEST_F(RouterTest, EndVisitsSeveralPlacesInTurn)
{
    router.held = true;  // follow mode for the whole session
    places.now = password;
    router.receive(say("for notes"), notes);
    router.receive(say("for mail"), mail);
    router.receive(say("more for notes"), notes);
    places.focusNeverReturns << mail.pid;
    places.now = launcher;

    const auto ended = end();
    clock.advance(1.0);
    EXPECT_EQ(typed, QStringList{"for notes|more for notes"});
    EXPECT_FALSE(ended->done);
    clock.advance(1.2);
    EXPECT_TRUE(ended->done) << "about a second per place";
    EXPECT_EQ(places.broughtBack, (QList<qint32>{notes.pid, mail.pid}));
    EXPECT_EQ(places.activations, (QList<qint32>{notes.pid, mail.pid, launcher.pid}));
    EXPECT_EQ(ended->back, "for mail");
}

// Typing handed out takes a while to land (a paste waits for its target).
// The walk moves the focus on only once it has, so nothing lands in the
// wrong application, and words that only reached the clipboard on the way
// are in the hand-back.
TEST_F(RouterTest, EndWaitsForTheTypingItHandedOut)
{
    bool busy = false;
    QStringList untyped;
    router.runnerBusy = [&] { return busy; };
    router.takeUntyped = [&]() -> std::optional<QString> {
        const QString text = untyped.join(u' ');
        untyped.clear();
        return text.isEmpty() ? std::nullopt : std::optional(text);
    };
    router.deliver = [&](const QList<Item>& items) {
        const QString said = words(items);
        typed << said;
        busy = true;
        clock.after(0.9, [&, said] {
            busy = false;
            if (said == "for mail")
                untyped << said;  // Mail never took the paste
        });
        return true;
    };
    router.held = true;  // follow mode
    places.now = password;
    router.receive(say("for notes"), notes);
    router.receive(say("for mail"), mail);
    places.now = launcher;

    const auto ended = end();
    clock.advance(1.3);  // Notes answered at 0.55; its paste lands at 1.45
    EXPECT_EQ(places.broughtBack, QList<qint32>{notes.pid}) << "Mail waits for the paste into Notes";
    clock.advance(0.3);
    EXPECT_EQ(places.broughtBack, (QList<qint32>{notes.pid, mail.pid}));
    clock.advance(1.2);  // Mail answered at about 2.05; the paste there is given up at about 2.95
    EXPECT_FALSE(ended->done);
    EXPECT_EQ(places.activations, (QList<qint32>{notes.pid, mail.pid}));
    clock.advance(0.4);
    ASSERT_TRUE(ended->done);
    EXPECT_EQ(places.activations, (QList<qint32>{notes.pid, mail.pid, launcher.pid}));
    EXPECT_EQ(ended->back, "for mail");

    // A runner that never finishes holds the end only so long.
    busy = true;
    const auto stuck = end();
    clock.advance(Router::kRunnerBound - 0.1);
    EXPECT_FALSE(stuck->done);
    clock.advance(0.2);
    EXPECT_TRUE(stuck->done);

    // What it leaves untyped after that is handed back when the next session
    // starts, not dropped.
    QStringList handedBack;
    router.handBack = [&](const QString& words) { handedBack << words; };
    untyped << "typed too late";
    router.reset();
    EXPECT_EQ(handedBack, QStringList{"typed too late"});
    router.reset();
    EXPECT_EQ(handedBack.size(), 1) << "nothing is handed back twice";
}

// A session started before the end of the one before (whose last lines were
// still being read) finds that one's words still waiting for their place:
// they are handed back, not dropped.
TEST_F(RouterTest, WordsStillWaitingAsTheNextSessionStartsAreHandedBack)
{
    QStringList handedBack;
    router.handBack = [&](const QString& words) { handedBack << words; };
    router.held = true;
    places.now = password;
    router.receive(say("for notes"), notes);
    ASSERT_EQ(router.waitingCount(), 1);
    router.reset();
    EXPECT_EQ(handedBack, QStringList{"for notes"});
    EXPECT_EQ(router.waitingCount(), 0);
    EXPECT_TRUE(typed.isEmpty());
}

// A session that starts while the last one's end still brings a place back:
// the old walk types nothing into the new session's time, it hands its words
// back; the new session's words go where they are said.
TEST_F(RouterTest, AnEndWalkLeavesTheNextSessionAlone)
{
    router.held = true;
    places.now = password;
    router.receive(say("for notes"), notes);
    places.now = launcher;
    const auto ended = end();
    clock.advance(0.2); // Notes is on its way to the front
    router.reset();
    places.now = chat;
    router.receive(say("new words"), chat);
    clock.advance(5);
    ASSERT_TRUE(ended->done);
    EXPECT_EQ(ended->back, "for notes");
    EXPECT_EQ(typed, QStringList{"new words"});
}

TEST_F(RouterTest, WalkWhoseRouterIsGoneStillCompletes)
{
    auto owned = std::make_unique<Router>(places, clock);
    places.now = notes;
    owned->receive(say("one"), notes);
    places.now = chat;
    owned->receive(say("waiting"), chat);
    places.now = me;
    std::optional<QString> back;
    bool done = false;
    owned->end([&](std::optional<QString> text) {
        done = true;
        back = text;
    });
    owned.reset();
    clock.advance(5);
    EXPECT_TRUE(done);
    EXPECT_EQ(back, "waiting");
}

TEST(RouterText, WaitingItemsAsText)
{
    EXPECT_EQ(Router::text({Item::makeText("one"), Item::makeCommand(Command::scratchThat())}), std::nullopt);
    EXPECT_EQ(Router::text({Item::makeText("Buy milk"), Item::makeCommand(Command::newLine()), Item::makeText("Call mum")}),
              "Buy milk\nCall mum");
    EXPECT_EQ(Router::text({Item::makeText("a"), Item::makeCommand(Command::undo()), Item::makeText("b")}), "a b");
}
