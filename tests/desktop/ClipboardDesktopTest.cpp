// The user's clipboard read from another program that owns it and given back
// after our words went through it: every format byte for byte, with its
// type, also the empty ones and the ones sent in pieces (INCR), and the X
// text targets each with bytes of its own (an owner may give text/plain in
// ASCII beside a UTF-8 UTF8_STRING, as GTK does).
#include "linux/X11Selection.h"
#include "platform/Desktop.h"

#include "Eventually.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <future>

#include <gtest/gtest.h>

#include "SelectionPeer.h"

using testing_desktop::eventually;
using testing_desktop::Offered;
using testing_desktop::SelectionOwner;

namespace {

// The user at the keyboard (through XTEST, as remote desktops and
// on-screen keyboards press keys).
bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// Another program's read of one target, while this one keeps answering
// (Qt serves the clipboard from the main thread).
std::optional<testing_desktop::Received> receive(const QByteArray& target)
{
    auto read = std::async(std::launch::async, [target] { return testing_desktop::receive(target); });
    while (read.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return read.get();
}

QByteArray bigPicture()
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; png.size() < 700 * 1024; ++i)
        png.append(char(i * 7919 % 251));
    return png;
}

const std::vector<Offered>& usersFormats()
{
    static const std::vector<Offered> formats = {
        {"UTF8_STRING", "UTF8_STRING", QByteArray("caf\xc3\xa9 cr\xc3\xa8me")},
        {"STRING", "STRING", QByteArray("caf\xe9 cr\xe8me")},
        {"TEXT", "UTF8_STRING", QByteArray("caf\xc3\xa9 cr\xc3\xa8me")},
        {"text/plain", "text/plain", QByteArray("caf\\u00e9 cr\\u00e8me")},
        {"text/plain;charset=utf-8", "text/plain;charset=utf-8", QByteArray("caf\xc3\xa9 cr\xc3\xa8me"), true},
        {"text/html", "text/html", QByteArray(""), true},
        {"application/x-empty", "application/x-empty", QByteArray("")},
        {"image/png", "image/png", bigPicture(), true},
        {"application/x-kind", "STRING", QByteArray("typed otherwise")},
    };
    return formats;
}

} // namespace

TEST(ClipboardDesktop, TheUsersClipboardComesBackByteForByte)
{
    auto* clipboard = platform::Desktop::shared().clipboard;
    const int before = clipboard->changeCount();
    SelectionOwner user(usersFormats());
    ASSERT_TRUE(user.owns());
    ASSERT_TRUE(eventually([&] { return clipboard->changeCount() != before; }));

    // Read as a take starts, off the main thread.
    clipboard->prepare();
    std::optional<platform::ClipboardContents> snapshot;
    ASSERT_TRUE(eventually([&] { return bool(snapshot = clipboard->contents()); }));
    ASSERT_EQ(snapshot->size(), qsizetype(usersFormats().size()));

    // Our words go through the clipboard, then the user's contents come back.
    clipboard->setText(QStringLiteral("dictated words"));
    ASSERT_TRUE(eventually([] {
        const auto text = receive("UTF8_STRING");
        return text && text->bytes == "dictated words";
    }));
    const int ours = clipboard->changeCount();
    clipboard->write(*snapshot);
    EXPECT_EQ(clipboard->changeCount(), ours + 1);
    EXPECT_TRUE(eventually([&] { return !user.owns(); }));

    for (const Offered& format : usersFormats()) {
        const std::optional<testing_desktop::Received> back = receive(format.target);
        ASSERT_TRUE(back) << format.target.constData() << " is not offered";
        EXPECT_EQ(back->type, format.type) << format.target.constData();
        EXPECT_EQ(back->bytes, format.bytes) << format.target.constData();
        EXPECT_EQ(back->inPieces, format.bytes.size() > 256 * 1024) << format.target.constData();
    }
    // Taking it back made no change of the user's: nothing counts it.
    QTest::qWait(200);
    EXPECT_EQ(clipboard->changeCount(), ours + 1);
    // What was given back reads as it was.
    EXPECT_EQ(clipboard->contents(), snapshot);

    // Another program copying ends our hold, and counts.
    SelectionOwner next({{"UTF8_STRING", "UTF8_STRING", QByteArray("next")}});
    ASSERT_TRUE(next.owns());
    ASSERT_TRUE(eventually([&] { return clipboard->changeCount() > ours + 1; }));
    EXPECT_FALSE(platform::x11OwnedContents());
}

// An owner too slow with one format (its picture, 1.5 s, nothing else
// answered meanwhile) still has every other format read, text first, and the
// one it was too slow with is named; the next read is not confused by the
// late answer.
TEST(ClipboardDesktop, AFormatItsOwnerIsTooSlowWithIsLeftOutAndNamed)
{
    const QByteArray picture = bigPicture();
    SelectionOwner user({{"image/png", "image/png", picture, true, 1500},
                         {"UTF8_STRING", "UTF8_STRING", QByteArray("slow picture")},
                         {"text/html", "text/html", QByteArray("<b>slow</b> picture")},
                         {"application/x-kind", "STRING", QByteArray("typed otherwise")}});
    ASSERT_TRUE(user.owns());
    QStringList missed;
    const auto read = platform::x11ReadClipboard(1000, 5000, &missed);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (platform::ClipboardContents{{"UTF8_STRING", "slow picture"},
                                                  {"text/html", "<b>slow</b> picture"},
                                                  {"application/x-kind\nSTRING\n8", "typed otherwise"}}));
    EXPECT_EQ(missed, QStringList{"image/png"});
    // Read again, once the owner is not busy any more: the picture too.
    const auto again = platform::x11ReadClipboard(3000, 5000, &missed);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 4);
    EXPECT_TRUE(missed.isEmpty());
}

// A paste chord is on its way to a program while the user's text-only
// clipboard (as xclip and terminals copy) comes back: every other program
// reads the user's bytes target by target, and the program the chord went
// to gets its words for each ask of that paste, whatever the target (GTK
// asks again when an answer is empty). A chord that ended untaken gives its
// paste nothing, and never the next chord's words; the next chord's paste
// gets its own.
TEST(ClipboardDesktop, AKeptTextAnswersOnlyItsProgramsPasteWhileTheUsersBytesComeBack)
{
    auto* clipboard = platform::Desktop::shared().clipboard;
    const platform::ClipboardContents users = {{"UTF8_STRING", "caf\xc3\xa9 au lait"},
                                               {"STRING", "caf\xe9 au lait"},
                                               {"TEXT", "cafe au lait"}};
    testing_desktop::SelectionReader editor;
    const auto editorReads = [&](const QByteArray& target, quint32 time) {
        auto read = std::async(std::launch::async, [&] { return editor.read(target, time); });
        while (read.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto got = read.get();
        return got ? got->bytes : QByteArray("(refused)");
    };
    const auto strangerReads = [](const QByteArray& target) {
        const auto got = receive(target);
        return got ? got->bytes : QByteArray("(refused)");
    };

    // A chord's key event, a millisecond or more after what came before.
    quint32 last = 0;
    const auto chord = [&] {
        quint32 now = platform::x11ServerTime();
        while (now == last)
            now = platform::x11ServerTime();
        return last = now;
    };

    int taken = 0;
    clipboard->setText(QStringLiteral("Line A."));
    const int a = clipboard->reserve(editor.window(), QStringLiteral("Line A."), [&] { ++taken; });
    const quint32 chordA = chord();
    clipboard->write(users);
    for (const auto& [target, bytes] : users)
        EXPECT_EQ(strangerReads(target.toLatin1()), bytes) << target.toStdString();
    EXPECT_EQ(editorReads("UTF8_STRING", chordA), "Line A.");
    EXPECT_EQ(editorReads("STRING", chordA), "Line A.") << "the same paste asking again";
    EXPECT_TRUE(eventually([&] { return taken == 1; }));
    clipboard->release(a);

    // B's chord ends untaken; C's goes out after it.
    const int b = clipboard->reserve(editor.window(), QStringLiteral("Line B."), {});
    const quint32 chordB = chord();
    clipboard->empty(b);
    clipboard->setText(QStringLiteral("Line C."));
    // A line is kept only after the chord before it ended, never in the
    // millisecond that chord was sent.
    while (platform::x11ServerTime() == chordB) {
    }
    const int c = clipboard->reserve(editor.window(), QStringLiteral("Line C."), {});
    const quint32 chordC = chord();
    clipboard->write(users);
    EXPECT_EQ(editorReads("UTF8_STRING", chordB), "(refused)");
    EXPECT_EQ(editorReads("text/plain;charset=utf-8", chordB), "(refused)") << "nor C's words to B's paste";
    EXPECT_EQ(editorReads("UTF8_STRING", chordC), "Line C.");
    for (const auto& [target, bytes] : users)
        EXPECT_EQ(strangerReads(target.toLatin1()), bytes) << target.toStdString();

    // A chord whose program went past it unasked (the user had copied over
    // it) leaves the next chord's paste its own words.
    const int d = clipboard->reserve(editor.window(), QStringLiteral("Line D."), {});
    clipboard->empty(d);
    const int e = clipboard->reserve(editor.window(), QStringLiteral("Line E."), {});
    const quint32 chordE = chord();
    EXPECT_EQ(editorReads("UTF8_STRING", chordE), "Line E.");

    // A chord that went out and ended untaken: its program, woken late, asks
    // for that paste with a later time (as Qt stamps its asks) and gets
    // nothing; without its asking, the program's next paste, started by the
    // user's own press into it, gets the user's bytes on its first ask. A
    // press into another program is none of its.
    // The pauses after C's and E's pastes are over: their words are let go.
    clipboard->release(c);
    clipboard->release(e);
    const int f = clipboard->reserve(editor.window(), QStringLiteral("Line F."), {});
    (void)chord();
    clipboard->sent(f);
    clipboard->empty(f);
    clipboard->write(users);
    EXPECT_EQ(editorReads("UTF8_STRING", chord()), "(refused)") << "the chord's own paste, stamped late";
    const int g = clipboard->reserve(editor.window(), QStringLiteral("Line G."), {});
    (void)chord();
    clipboard->sent(g);
    clipboard->empty(g);
    clipboard->write(users);
    testing_desktop::SelectionReader other;
    ASSERT_TRUE(other.takeFocus());
    ASSERT_TRUE(xdotool({"key", "shift+Insert"}));
    const auto elsewhere = other.keyPressed();
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(editorReads("UTF8_STRING", quint32(*elsewhere)), "(refused)") << "a press into another program";
    ASSERT_TRUE(editor.takeFocus());
    ASSERT_TRUE(xdotool({"key", "shift+Insert"}));
    const auto pressed = editor.keyPressed();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(editorReads("UTF8_STRING", quint32(*pressed)), "caf\xc3\xa9 au lait");
    for (const int kept : {a, b, c, d, e, f, g})
        clipboard->release(kept);
    platform::x11ReleaseClipboard();
}

// Contents named as Qt names them (our own words, read back from Qt) still
// answer for the X text targets when an owner of ours gives them back; a
// snapshot with X text targets of its own gets no others made up.
TEST(ClipboardDesktop, QtNamedTextAnswersForTheXTextTargets)
{
    const QByteArray utf8("caf\xc3\xa9"), latin1("caf\xe9");
    const auto bytesOf = [](const QByteArray& target) {
        const auto got = receive(target);
        return got ? got->bytes : QByteArray("(refused)");
    };
    ASSERT_TRUE(platform::x11OwnClipboard({{"text/plain", utf8}}));
    EXPECT_EQ(bytesOf("text/plain"), utf8);
    EXPECT_EQ(bytesOf("UTF8_STRING"), utf8);
    EXPECT_EQ(bytesOf("STRING"), latin1);
    ASSERT_TRUE(platform::x11OwnClipboard({{"text/plain", utf8}, {"STRING", latin1}}));
    EXPECT_EQ(bytesOf("STRING"), latin1);
    EXPECT_EQ(bytesOf("UTF8_STRING"), "(refused)");
    platform::x11ReleaseClipboard();
}

// A reader that gave up one format halfway and asks for another on the same
// window and property (a new window may also get the id of one that is
// gone) gets the other format's bytes, not the rest of the first.
TEST(ClipboardDesktop, AReadGivenUpHalfwayLeavesTheNextReadOnItsPropertyItsOwnBytes)
{
    const QByteArray picture = bigPicture();
    const QByteArray other(600 * 1024, 'o');
    ASSERT_TRUE(platform::x11OwnClipboard({{"image/png", picture}, {"application/x-other", other}}));
    testing_desktop::SelectionReader reader;
    ASSERT_TRUE(reader.giveUpAfterFirstPiece("image/png"));
    const auto got = reader.read("application/x-other");
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->inPieces);
    EXPECT_EQ(got->type, "application/x-other");
    EXPECT_TRUE(got->bytes == other) << got->bytes.size() << " bytes, starting " << got->bytes.left(8).toHex().constData();
    platform::x11ReleaseClipboard();
}

// An owner of ours hears when another program takes the clipboard (the
// pastes made then ask us nothing), never when our next owner takes over.
TEST(ClipboardDesktop, AnOwnerHearsTheClipboardGoToAnotherProgramNotToOurNext)
{
    auto first = std::make_shared<std::atomic<int>>(0), second = std::make_shared<std::atomic<int>>(0);
    const auto counting = [](std::shared_ptr<std::atomic<int>> lost) {
        platform::X11KeptAsks asks;
        asks.lost = [lost] { ++*lost; };
        return asks;
    };
    ASSERT_TRUE(platform::x11OwnClipboard({{"UTF8_STRING", "first"}}, counting(first)));
    ASSERT_TRUE(platform::x11OwnClipboard({{"UTF8_STRING", "second"}}, counting(second)));
    ASSERT_TRUE(eventually([] {
        const auto text = receive("UTF8_STRING");
        return text && text->bytes == "second";
    }));
    SelectionOwner user({{"UTF8_STRING", "UTF8_STRING", QByteArray("copied")}});
    ASSERT_TRUE(user.owns());
    EXPECT_TRUE(eventually([&] { return *second == 1; }));
    EXPECT_EQ(*first, 0);
    platform::x11ReleaseClipboard();
}
