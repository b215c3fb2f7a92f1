// The user's presses that may start a paste, against a real X server. A
// shortcut's modifier pressed as our chord goes out (recorded in
// pastes/mousepad.shortcut-as-chord-goes.log) was taken for the start of
// the user's own paste, and the program's ask for our chord got nothing.
#include "linux/PastePresses.h"
#include "linux/SentKeys.h"
#include "linux/X11Hotkeys.h"
#include "linux/X11Keys.h"
#include "linux/X11Selection.h"
#include "platform/KeptTexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

#include "OtherClient.h"

// Xlib's macros (None, Bool) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using testing_desktop::OtherClient;
namespace pastepresses = platform::pastepresses;

// The presses reported in (after, upTo], once `count` are in or a while passed.
std::vector<pastepresses::Press> presses(quint32 after, quint32 upTo, std::size_t count)
{
    std::vector<pastepresses::Press> seen;
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        seen = pastepresses::between(after, upTo).value_or(std::vector<pastepresses::Press>{});
    } while (seen.size() < count && waited.elapsed() < 30000);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    return pastepresses::between(after, upTo).value_or(std::vector<pastepresses::Press>{});
}

// Our keys are told apart by the codes sent a moment ago: the next test's
// presses of the same keys must not pass for ours.
struct ForgetsOurKeys {
    std::vector<unsigned> codes;
    ~ForgetsOurKeys()
    {
        QElapsedTimer waited;
        waited.start();
        while (std::any_of(codes.begin(), codes.end(), [](unsigned c) { return platform::sentkeys::sentRecently(c); })
               && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

std::vector<bool> pastesOf(const std::vector<pastepresses::Press>& seen)
{
    std::vector<bool> out;
    for (const pastepresses::Press& p : seen)
        out.push_back(p.paste);
    return out;
}

} // namespace

TEST(PastePresses, AModifierAloneIsNoPressButTheKeyItGoesWithIs)
{
    OtherClient user;
    ASSERT_TRUE(user.ready());
    ASSERT_TRUE(pastepresses::start());
    const quint32 before = platform::x11ServerTime();
    user.chord({XK_Super_L, XK_k}); // a shortcut
    user.chord({XK_Control_L, XK_v}); // a paste
    user.chord({XK_Shift_L, XK_Alt_L, XK_Control_R, XK_ISO_Level3_Shift}); // modifiers alone
    user.chord({XK_Caps_Lock});
    user.chord({XK_Caps_Lock});
    user.chord({XK_a});
    const std::vector<pastepresses::Press> seen = presses(before - 1, platform::x11ServerTime(), 3);
    EXPECT_EQ(pastesOf(seen), (std::vector<bool>{false, true, false})) << "k, Ctrl+V's v and a; no modifier";
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(qint32(seen[i - 1].time - seen[i].time), 0);
}

// The recording replayed: the user holds Super, our chord goes out (our keys
// let it go and press it again), the user presses K, our shortcut with it;
// the program's asks for the chord, stamped with its time, get the chord's
// words, whichever of those presses fell in the chord's millisecond.
TEST(PastePresses, TheShortcutPressedAsOurChordGoesOutLeavesTheChordItsWords)
{
    QFile recording(QStringLiteral(PELLIX_PASTES "/mousepad.shortcut-as-chord-goes.log"));
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    QStringList steps;
    QStringList asks;
    for (const QByteArray& raw : recording.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("press ")))
            steps << line;
        else if (line.startsWith(QLatin1String("ask ")))
            asks << line.section(QLatin1Char(' '), 2, 2);
    }
    ASSERT_EQ(steps.size(), 5);
    ASSERT_FALSE(asks.isEmpty());

    OtherClient user;
    ASSERT_TRUE(user.ready());
    ASSERT_TRUE(pastepresses::start());
    // Super+K is our shortcut: the K goes to us.
    platform::X11Hotkeys shortcut;
    ASSERT_TRUE(shortcut.grab(XK_k, platform::ModSuper));
    platform::X11Keys ours;
    const ForgetsOurKeys forgets{{user.keycodeOf(XK_Control_L), user.keycodeOf(XK_v), user.keycodeOf(XK_Super_L)}};
    // Tried until the chord's keys all go out within one millisecond of the
    // server's, so the asks' time is the chord's own, as recorded.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint32 before = platform::x11ServerTime();
        quint32 chordAt = 0;
        bool sameMillisecond = false;
        for (const QString& step : std::as_const(steps)) {
            const QStringList word = step.split(QLatin1Char(' '));
            const KeySym sym = XStringToKeysym(word.at(1).toLatin1().constData());
            ASSERT_NE(sym, NoSymbol) << step.toStdString();
            if (word.at(3) == QLatin1String("by=pellix")) {
                // Our keys send the whole chord, the held modifier's turn included.
                if (sym != XK_v)
                    continue;
                const quint32 from = platform::x11ServerTime();
                ASSERT_TRUE(ours.press(XK_v, platform::ModControl));
                chordAt = platform::x11ServerTime();
                sameMillisecond = from == chordAt;
            } else if (sym == XK_Super_L) {
                user.down(user.keycodeOf(sym));
            } else {
                user.key(user.keycodeOf(sym));
            }
        }
        user.up(user.keycodeOf(XK_Super_L));
        // Our keys pressed Super again on the XTEST keyboard, where the
        // person's release leaves it down: let it go there too, as the next
        // test's XTEST presses of it need.
        user.chord({XK_Super_L}, true);
        // A marker the user presses last: every press before it is in once it is.
        user.key(user.keycodeOf(XK_a));
        const std::vector<pastepresses::Press> seen = presses(before - 1, platform::x11ServerTime(), 1);
        if (!sameMillisecond)
            continue;
        EXPECT_EQ(pastesOf(seen), (std::vector<bool>{false})) << "the marker alone";

        platform::KeptTexts kept;
        kept.userPresses = [](uint32_t, quint32 from, quint32 upTo) -> std::optional<std::vector<platform::KeptTexts::Press>> {
            std::vector<platform::KeptTexts::Press> out;
            for (const pastepresses::Press& p : pastepresses::between(from, upTo).value_or(std::vector<pastepresses::Press>{}))
                out.push_back({p.time, p.paste});
            return out;
        };
        const int number = kept.reserve(1, before, QStringLiteral("and eggs "), {});
        kept.sent(number, chordAt);
        for (const QString& target : std::as_const(asks)) {
            const auto answer = kept.ask(1, 2, chordAt, target);
            ASSERT_TRUE(answer.has_value()) << target.toStdString();
            EXPECT_EQ(answer->text.value_or(QString()), QStringLiteral("and eggs ")) << target.toStdString();
        }
        return;
    }
    GTEST_SKIP() << "the chord never went out within one of the server's milliseconds";
}
