// The desktop layer against a real X server, a real accessibility bus and a
// program of ours with text fields (run-under-xvfb.sh starts them).
#include "foundation/MacHotkeys.h"
#include "foundation/MacPlaces.h"
#include "foundation/Paste.h"
#include "foundation/TextContext.h"
#include "foundation/UsersClipboard.h"
#include "linux/X11Hotkeys.h"
#include "platform/Desktop.h"
#include "platform/FakeScheduler.h"
#include "TextFields.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

using testing_desktop::answeredContext;
using testing_desktop::focus;
using testing_desktop::kWait;
using testing_desktop::TextFields;

bool xdotool(const QStringList& args)
{
    return QProcess::execute("xdotool", args) == 0;
}

// Reads the clipboard's contents ahead, as the program does when a take
// starts, and waits until they are in (and hold `holding`, when given);
// whether they came. A busy machine may take many seconds for a program to
// hand its clipboard over.
bool readClipboardAhead(int ms = kWait, const QByteArray& holding = {})
{
    auto* clipboard = platform::Desktop::shared().clipboard;
    clipboard->prepare();
    return QTest::qWaitFor(
        [&] {
            const auto read = clipboard->contents();
            return read && (holding.isNull() || std::any_of(read->cbegin(), read->cend(), [&](const auto& format) {
                                return format.second == holding;
                            }));
        },
        ms);
}

// The program copies `words` (and whatever else it offers), as the user
// would. Its copy is heard late on a busy machine, and a change from before
// heard late (the last program quitting) can pass for it: until the copy is
// heard, a read ahead belongs to the contents before, and the copy heard
// after the paste would count as the user's own. The copy is heard once a
// read of the clipboard holds its words.
bool copies(TextFields& app, const QString& command, const QString& words)
{
    app.ask(command);
    return readClipboardAhead(kWait, words.toUtf8());
}

// What the program reads from the clipboard once it reads `expected`, or the
// last thing it read: a program too busy to hand its own contents over in
// Qt's time reads nothing, and is asked again.
QString clipboardOnceItReads(TextFields& app, const QString& expected)
{
    QString read;
    (void)QTest::qWaitFor([&] { return (read = app.clipboard()) == expected; }, kWait);
    return read;
}

// A program that takes the clipboard and then never answers.
class HungOwner {
public:
    HungOwner()
    {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_)
            return;
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(dpy_, XInternAtom(dpy_, "CLIPBOARD", False), window_, CurrentTime);
        XSync(dpy_, False);
    }
    ~HungOwner()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    bool owns() const { return dpy_ && XGetSelectionOwner(dpy_, XInternAtom(dpy_, "CLIPBOARD", False)) == window_; }

private:
    Display* dpy_ = nullptr;
    Window window_ = 0;
};

// The program in front once the window manager has made it the active
// window, which it does in its own time after the program has the focus;
// 0 when none is.
qint64 frontPid(MacTextContext& reader, qint64 expected)
{
    std::optional<AppRef> front;
    (void)QTest::qWaitFor([&] { return (front = reader.frontmostApp()) && front->id == expected; }, kWait);
    return front ? front->id : 0;
}

} // namespace

TEST(Desktop, ReadsTheFocusedFieldOfAnotherProgram)
{
    ASSERT_TRUE(platform::Desktop::shared().accessibility->trusted());
    TextFields app;
    ASSERT_GT(app.pid, 0);
    const QString text = QString::fromUtf8("h\u00e9llo \U0001F600 w\u00f6rld");
    app.set("line", text);
    app.ask("select line 8 3"); // "wö" after the emoji
    ASSERT_TRUE(focus(app, "line", "AXTextField"));

    MacTextContext reader;
    ASSERT_EQ(frontPid(reader, app.pid), app.pid);
    auto context = answeredContext(reader);
    ASSERT_TRUE(context && context->answered);
    EXPECT_EQ(context->value, text);
    EXPECT_EQ(context->caret, 11);
    EXPECT_EQ(context->capability, TextCapability::full);
    EXPECT_FALSE(context->isSecure);
    ASSERT_TRUE(context->handle);
    EXPECT_EQ(context->handle->selection(), (platform::TextSpan{8, 3}));

    const QString lines = QString::fromUtf8("first \U0001F44D\nsecond line");
    app.set("area", lines);
    app.ask("select area 10 6");
    ASSERT_TRUE(focus(app, "area", "AXTextArea"));
    context = answeredContext(reader);
    ASSERT_TRUE(context && context->answered);
    EXPECT_EQ(context->value, lines);
    ASSERT_TRUE(context->handle);
    EXPECT_EQ(context->handle->selection(), (platform::TextSpan{10, 6}));
}

// The window manager names the active window in its own time: until it has
// caught up with a change, it may still name a window that has gone. The
// window holding the input focus is the one in front then, not none.
TEST(Desktop, TheFocusedProgramIsInFrontWhileTheActiveWindowNamedHasGone)
{
    TextFields app;
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    const Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(dpy, gone);
    const unsigned long named = gone;
    XChangeProperty(dpy, DefaultRootWindow(dpy), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&named), 1);
    XSync(dpy, False);

    MacTextContext reader;
    EXPECT_EQ(frontPid(reader, app.pid), app.pid);

    // The window manager names the active window again at the next change.
    XDeleteProperty(dpy, DefaultRootWindow(dpy), active);
    XCloseDisplay(dpy);
}

TEST(Desktop, EditsTheFieldWithEmojiAndCombiningAccents)
{
    TextFields app;
    app.set("line", QString::fromUtf8("\U0001F600 one two"));
    auto element = focus(app, "line", "AXTextField");
    ASSERT_TRUE(element);
    const QString accented = QString::fromUtf8("tw\u006f\u0301 \U0001F44D");
    ASSERT_TRUE(AXText::replace(element, {7, 3}, accented));
    EXPECT_EQ(app.get("line").text, QString::fromUtf8("\U0001F600 one ") + accented);

    MacTextContext reader;
    const auto context = answeredContext(reader);
    ASSERT_TRUE(context && context->answered);
    ASSERT_TRUE(MacTextEditor().select({3, 0}, *context));
    const auto field = app.get("line");
    EXPECT_EQ(field.start, 3);
    EXPECT_EQ(field.length, 0);

    // A replacement after the accents lands exactly there.
    ASSERT_TRUE(AXText::replace(element, {int(field.text.size()), 0}, "!"));
    EXPECT_EQ(app.get("line").text, QString::fromUtf8("\U0001F600 one ") + accented + "!");
}

TEST(Desktop, PasswordFieldIsNeverReadOrEdited)
{
    TextFields app;
    app.set("password", "hunter2");
    auto element = focus(app, "password", "AXSecureTextField");
    ASSERT_TRUE(element);
    // Whether or not the program answers in time (on a busy machine it may
    // not), the field is never read, edited or typed into.
    auto context = MacTextContext().focusedContext();
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->isSecure);
    EXPECT_EQ(context->value, "");
    EXPECT_FALSE(AXText::replace(element, {0, 1}, "x"));
    EXPECT_FALSE(MacTextEditor().select({0, 1}, *context));
    const PasteOutcome pasted = Paste::atCursor("typed");
    EXPECT_TRUE(pasted == PasteOutcome::copiedOnly || pasted == PasteOutcome::unanswered) << int(pasted);
    EXPECT_EQ(app.get("password").text, "hunter2");
}

TEST(Desktop, PastesAtTheCursorAndGivesTheClipboardBack)
{
    TextFields app;
    ASSERT_TRUE(copies(app, "copy " + QString::fromLatin1(QByteArray("the user's words").toPercentEncoding()),
                       QStringLiteral("the user's words")));
    ASSERT_TRUE(readClipboardAhead());
    app.set("line", "say: ");
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    app.ask("select line 5 0");

    platform::FakeScheduler clock;
    const testing_support::Installed<platform::Scheduler> withClock(clock);
    Paste::resetForTesting();
    const QString words = QString::fromUtf8("h\u00e9llo \U0001F600");
    EXPECT_EQ(Paste::atCursor(words), PasteOutcome::pasted);
    // Landed means the program took the text from us (the bound's clock stands still).
    bool landed = false;
    Paste::whenLanded([&] { landed = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return landed; }, kWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("line").text == "say: " + words; }, kWait));
    EXPECT_EQ(clipboardOnceItReads(app, words), words);
    clock.advance(Paste::kRestoreDelay);
    EXPECT_EQ(clipboardOnceItReads(app, "the user's words"), "the user's words");
}

TEST(Desktop, PostedKeysArriveWithExactlyTheirModifiers)
{
    TextFields app;
    app.set("line", "");
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    auto* keys = platform::Desktop::shared().keys;

    platform::X11Hotkeys tapKeys;
    QList<platform::KeyEvent> seen;
    ASSERT_TRUE(tapKeys.openTap([&](const platform::KeyEvent& e) { seen << e; }));
    EXPECT_TRUE(tapKeys.tapAlive()) << "the server sends the tap raw key presses";
    {
        // Another connection's tap says nothing about this one.
        platform::X11Hotkeys closed;
        EXPECT_FALSE(closed.tapAlive());
        ASSERT_TRUE(closed.openTap([](const platform::KeyEvent&) {}));
        closed.closeTap();
        EXPECT_FALSE(closed.tapAlive()) << "the server no longer sends it anything";
        EXPECT_TRUE(tapKeys.tapAlive());
    }

    ASSERT_TRUE(keys->press(XK_a, platform::ModShift));
    ASSERT_TRUE(keys->press(XK_b, 0));
    // A Shift the user holds is let go around a key that does not want it.
    ASSERT_TRUE(xdotool({"keydown", "shift"}));
    ASSERT_TRUE(keys->press(XK_c, 0));
    ASSERT_TRUE(xdotool({"keyup", "shift"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("line").text == "Abc"; }, kWait)) << app.get("line").text.toStdString();

    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 4; }, kWait));
    bool sawShiftA = false;
    for (const auto& e : seen) {
        EXPECT_TRUE(e.synthetic);
        if (e.keysym == XK_a && e.modifiers == platform::ModShift)
            sawShiftA = true;
    }
    EXPECT_TRUE(sawShiftA);

    // Deleting a word backward is Ctrl+BackSpace.
    app.set("line", "one two");
    app.ask("select line 7 0");
    Paste::sendKey(51, 0x80000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("line").text == "one "; }, kWait));
}

TEST(Desktop, GlobalShortcutRunsOnTheMainThreadAndASecondGrabIsRefused)
{
    TextFields app;
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    app.set("line", "");
    // The desktop's window manager holds Super+E itself: a combination nobody holds.
    MacHotkeys hotkeys;
    int runs = 0;
    bool onMain = false;
    ASSERT_TRUE(hotkeys.registerHotkey({"K", false, false, true, false}, 1, [&] {
        ++runs;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    }));

    ASSERT_TRUE(xdotool({"key", "super+k"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, kWait));
    EXPECT_TRUE(onMain);
    // With Caps Lock on it still matches; the text field never sees the key.
    ASSERT_TRUE(xdotool({"key", "Caps_Lock", "super+k", "Caps_Lock"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 2; }, kWait));
    ASSERT_TRUE(xdotool({"key", "super+shift+k", "k"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("line").text == "Kk"; }, kWait)) << app.get("line").text.toStdString();
    EXPECT_EQ(runs, 2);

    // Another client asks for the same combination: refused.
    platform::X11Hotkeys other;
    EXPECT_FALSE(other.grab(XK_k, platform::ModSuper));
    EXPECT_TRUE(other.grab(XK_k, platform::ModSuper | platform::ModControl));

    hotkeys.unregisterAll();
    EXPECT_TRUE(other.grab(XK_k, platform::ModSuper));
}

// The shortcut that stops a session is often still down when its last words
// are typed; while it is, our own grab would take the keys.
TEST(Desktop, KeysPostedWhileTheShortcutIsHeldReachTheField)
{
    TextFields app;
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    app.set("line", "");
    MacHotkeys hotkeys;
    int runs = 0;
    ASSERT_TRUE(hotkeys.registerHotkey({"K", false, false, true, false}, 1, [&] { ++runs; }));

    ASSERT_TRUE(xdotool({"keydown", "super+k"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, kWait));
    QProcess::startDetached("sh", {"-c", "sleep 0.3; xdotool keyup k keyup super"});
    ASSERT_TRUE(platform::Desktop::shared().keys->press(XK_x, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("line").text == "x"; }, kWait)) << app.get("line").text.toStdString();
    EXPECT_EQ(runs, 1);
    hotkeys.unregisterAll();
}

TEST(Desktop, ClipboardComesBackInEveryFormat)
{
    TextFields app;
    ASSERT_TRUE(copies(app, "copyrich", QStringLiteral("rich words")));
    const QString before = app.ask("formats");
    ASSERT_TRUE(before.contains("image")) << before.toStdString();
    ASSERT_TRUE(before.contains("text/html")) << before.toStdString();
    app.set("line", "");
    ASSERT_TRUE(focus(app, "line", "AXTextField"));
    ASSERT_TRUE(readClipboardAhead());

    platform::FakeScheduler clock;
    const testing_support::Installed<platform::Scheduler> withClock(clock);
    Paste::resetForTesting();
    EXPECT_EQ(Paste::atCursor("plain"), PasteOutcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("line").text == "plain"; }, kWait));
    clock.advance(Paste::kRestoreDelay);
    EXPECT_EQ(clipboardOnceItReads(app, "rich words"), "rich words");
    const QString after = app.ask("formats");
    EXPECT_TRUE(after.contains("image")) << after.toStdString();
    EXPECT_TRUE(after.contains("text/html")) << after.toStdString();
}

// Owners that do not hand everything over in time: one too busy for one of
// its formats, one that hands ten over slowly, one that never answers. The
// contents are read ahead off the main thread, so the paste never waits on
// the owner. What the owner handed over in time comes back (its text first),
// the formats it was too slow with left out; contents it handed nothing of
// are not put back: the clipboard keeps the dictated words instead.
// A Qt field (QLineEdit, QTextEdit) whose program was stopped at our paste
// chord pastes as the user expects once it wakes, as it asks (recorded in
// tests/desktop/pastes: text/plain, then UTF8_STRING, once a paste, stamped
// with the latest event it has seen): the chord that ended pastes nothing,
// and the user's first own paste after it pastes what the clipboard holds
// (the card's words, or their own copy once the chord was taken back), by
// Ctrl+V, pressed after it woke or while it was still stopped, or by the
// context menu's Paste; two chords queued while it was stopped both paste,
// each its own words once.
TEST(Desktop, AQtFieldWokenAfterItsChordEndedPastesOnTheUsersFirstPress)
{
    enum class Then { cardsCtrlV, ctrlVWhileStopped, scratchThat, contextMenu, twoChords };
    struct Case {
        const char* what;
        Then then;
        QString expected;
    };
    const Case cases[] = {
        {"the card's Ctrl+V", Then::cardsCtrlV, QStringLiteral("Dear Sam,")},
        {"the card's Ctrl+V, pressed while it is still stopped", Then::ctrlVWhileStopped, QStringLiteral("Dear Sam,")},
        {"scratch that, then the user's Ctrl+V", Then::scratchThat, QStringLiteral("kept by the user")},
        {"the card's words by the context menu's Paste", Then::contextMenu, QStringLiteral("Dear Sam,")},
        {"two chords queued while it is stopped", Then::twoChords, QStringLiteral("Dear Sam,and eggs")},
    };
    for (const auto& [field, role] : {std::pair{"line", "AXTextField"}, std::pair{"area", "AXTextArea"}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(field) + ": " + c.what);
            TextFields app;
            ASSERT_TRUE(copies(app, QStringLiteral("copy kept%20by%20the%20user"), QStringLiteral("kept by the user")));
            app.set(field, QString());
            ASSERT_TRUE(focus(app, field, role));
            platform::FakeScheduler clock;
            const testing_support::Installed<platform::Scheduler> withClock(clock);
            Paste::resetForTesting();
            // The paste keys the program took, told once its work on them is done.
            int vs = 0;
            const auto tookPastes = [&](int n) {
                return QTest::qWaitFor(
                    [&] {
                        vs += int(app.ask(QStringLiteral("keys")).count(QStringLiteral("118%3A")));
                        return vs >= n;
                    },
                    kWait);
            };
            ::kill(pid_t(app.pid), SIGSTOP);
            ASSERT_EQ(Paste::atCursor(QStringLiteral("Dear Sam,"), PasteField{}, {}, 7), PasteOutcome::pasted);
            UsersClipboard::ClaimPtr card;
            int pastes = 1;
            if (c.then == Then::twoChords) {
                ASSERT_EQ(Paste::atCursor(QStringLiteral("and eggs"), PasteField{}, {}, 8), PasteOutcome::pasted);
                pastes = 2;
            } else if (c.then == Then::scratchThat) {
                ASSERT_TRUE(Paste::withdraw(7));
            } else {
                // Stopped past the wait: its words are handed back on the clipboard.
                clock.advance(Paste::kOwedBound + Paste::kOwedLook);
                ASSERT_FALSE(Paste::owedBy(app.pid));
                card = UsersClipboard::claim(true);
                card->show(QStringLiteral("Dear Sam,"), {}, true);
            }
            if (c.then == Then::ctrlVWhileStopped) {
                ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
                pastes = 2;
            }
            ::kill(pid_t(app.pid), SIGCONT);
            ASSERT_TRUE(tookPastes(pastes));
            if (c.then == Then::cardsCtrlV || c.then == Then::scratchThat) {
                EXPECT_EQ(app.get(field).text, QString()) << "the chord that ended pastes nothing";
                ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
                ASSERT_TRUE(tookPastes(2));
            }
            if (c.then == Then::contextMenu) {
                EXPECT_EQ(app.get(field).text, QString()) << "the chord that ended pastes nothing";
                ASSERT_TRUE(xdotool({"key", "Menu"}));
                QTest::qWait(500); // the menu opens
                ASSERT_TRUE(xdotool({"key", "p"}));
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return app.get(field).text == c.expected; }, kWait))
                << "\"" << app.get(field).text.toStdString() << "\"";
            // Once: a second paste of the same words would have come with the first.
            (void)app.get(field);
            EXPECT_EQ(app.get(field).text, c.expected);
            clock.advance(Paste::kRestoreDelay);
        }
}

TEST(Desktop, AClipboardOwnerThatDoesNotAnswerInTimeNeverHoldsThePaste)
{
    struct Case {
        const char* what;
        const char* copy; // the program's command, or none for a hung owner of its own
        const char* back; // what the clipboard holds once the paste is done
    };
    const Case cases[] = {{"too busy for one format", "copystalling", "stalling words"},
                          {"ten formats, slowly", "copyslow", "slow words"},
                          {"never answers", nullptr, "plain"}};
    for (const Case& c : cases) {
        TextFields app;
        app.set("line", "");
        ASSERT_TRUE(focus(app, "line", "AXTextField")) << c.what;
        std::optional<HungOwner> hung;
        if (c.copy) {
            ASSERT_TRUE(copies(app, c.copy, QString::fromLatin1(c.back))) << c.what;
        } else {
            auto* clipboard = platform::Desktop::shared().clipboard;
            const int before = clipboard->changeCount();
            hung.emplace();
            ASSERT_TRUE(hung->owns());
            ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->changeCount() != before; }, kWait));
            // It never hands anything over: the read is given a moment, and
            // the paste must not wait for it.
            (void)readClipboardAhead(1500);
        }

        platform::FakeScheduler clock;
        const testing_support::Installed<platform::Scheduler> withClock(clock);
        Paste::resetForTesting();
        // The field is read first, for a few tens of milliseconds: a program
        // too busy to say what kind of field it has (the slow owner itself
        // while it hands a format over, or any on a busy machine) is never
        // pasted into. That is asked again; the owner never is.
        PasteOutcome outcome;
        QElapsedTimer trying;
        trying.start();
        for (;;) {
            // The time the main thread is held, less any wait for a core.
            testing_support::OwnClock took;
            outcome = Paste::atCursor("plain");
            // Asking the owner here would hold the main thread: Qt waits five
            // seconds for a silent owner, ten slow formats take four.
            EXPECT_LT(took.elapsed(), 1000) << c.what;
            if (outcome != PasteOutcome::unanswered || trying.elapsed() > kWait)
                break;
            QTest::qWait(100);
        }
        EXPECT_EQ(outcome, PasteOutcome::pasted) << c.what;
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.get("line").text == "plain"; }, kWait)) << c.what;
        clock.advance(Paste::kRestoreDelay);
        EXPECT_EQ(clipboardOnceItReads(app, c.back), c.back) << c.what;
    }
}

// A program without the Collection interface holding thousands of widgets
// before its focused field: looking for that field is cut off by time, so
// the main thread (the shortcut, the pill) is never held past the bound.
TEST(Desktop, WalkingAHugeTreeIsBoundedInTime)
{
    TextFields app;
    ASSERT_EQ(app.ask("crowd 4000"), "ok");
    auto* accessibility = platform::Desktop::shared().accessibility;
    ASSERT_TRUE(accessibility && accessibility->trusted());
    // The tree is on the bus once the program answers for its window.
    QTest::qWait(500);
    for (int i = 0; i < 3; ++i) {
        testing_support::OwnClock took;
        accessibility->focusedIn(app.pid);
        // The bound is a quarter of a second; walking the whole tree takes
        // many seconds.
        EXPECT_LT(took.elapsed(), 1000) << "walk " << i;
    }
}

TEST(Desktop, StyleSignatureFollowsBold)
{
    TextFields app;
    app.ask("html area " + QString::fromLatin1(QByteArray("<b>bold</b> plain text").toPercentEncoding()));
    auto element = focus(app, "area", "AXTextArea");
    ASSERT_TRUE(element);
    const auto bold = AXText::styleSignature(element, 0);
    const auto plain = AXText::styleSignature(element, 6);
    ASSERT_TRUE(bold && plain);
    EXPECT_NE(*bold, *plain);
    EXPECT_EQ(AXText::styleSignature(element, 7), plain);
    EXPECT_FALSE(AXText::styleSignature(element, 15));
}

TEST(Desktop, PlacesNameTheFocusedProgramAndBringItBack)
{
    TextFields first;
    ASSERT_TRUE(focus(first, "line", "AXTextField"));
    MacPlaces places;
    // Read on the main thread, a place waits a few tens of milliseconds for
    // its program; on a busy machine the test waits for the answer.
    const auto placeOf = [](const std::function<Place()>& read, qint64 pid) {
        Place place;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (place = read()).pid == pid && place.element; }, kWait));
        return place;
    };
    const Place here = placeOf([&] { return places.current(); }, first.pid);
    EXPECT_EQ(here.kind, Place::Kind::text);
    EXPECT_EQ(here.name, "pellix-textfield");
    EXPECT_TRUE(places.appNames().contains("pellix-textfield"));
    const Place named = placeOf([&] { return places.place("pellix").value_or(Place{}); }, first.pid);
    EXPECT_EQ(named.kind, Place::Kind::text);

    TextFields second;
    ASSERT_TRUE(focus(second, "password", "AXSecureTextField"));
    EXPECT_EQ(placeOf([&] { return places.current(); }, second.pid).kind, Place::Kind::secure);
    EXPECT_FALSE(places.isSamePlace(here));

    std::optional<bool> back;
    places.bringBack(here, [&](bool ok) { back = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return back.has_value(); }, kWait));
    EXPECT_EQ(back, true);
    MacTextContext reader;
    EXPECT_EQ(frontPid(reader, first.pid), first.pid);
}
