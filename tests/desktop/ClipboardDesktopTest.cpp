// The user's clipboard read from another program that owns it and given back
// after our words went through it: every format byte for byte, with its
// type, also the empty ones and the ones sent in pieces (INCR), and the X
// text targets each with bytes of its own (an owner may give text/plain in
// ASCII beside a UTF-8 UTF8_STRING, as GTK does).
#include "linux/X11Selection.h"
#include "platform/Desktop.h"

#include "Eventually.h"

#include <QCoreApplication>
#include <QTest>

#include <future>

#include <gtest/gtest.h>

#include "SelectionPeer.h"

using testing_desktop::eventually;
using testing_desktop::Offered;
using testing_desktop::SelectionOwner;

namespace {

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
