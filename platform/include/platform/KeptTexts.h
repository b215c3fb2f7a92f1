// KeptTexts: the texts kept on the clipboard for programs whose paste chords
// are on their way, and which of a program's asks each one answers.
//
// A program may ask several times for one paste (GTK asks again with another
// target when the first answer is empty): every ask of one paste carries the
// time of the key event that started it, and gets the same answer. A text
// kept since a given time answers the first paste of its program started at
// or after that time; texts kept before for the same program answer nothing
// any more, since the program went past their chords (it pasted them from
// another owner, or not at all). Where times are not known (0), the oldest
// text answers the next ask.
//
// The time alone does not tell every ask of a paste: GTK asks again with
// the next text target (text/plain, UTF8_STRING, COMPOUND_TEXT, TEXT,
// STRING, in that order) once the answer was empty or refused, from the
// same window, but with the latest time the program used for the clipboard,
// which a later paste's key event may have raised meanwhile. So an ask for
// a later target in that order, from the window whose last ask was refused,
// with a time the program already asked with, is that paste's again and
// gets the same answer; a new paste comes with its own key event's time.
//
// A chord that ended untaken keeps its text emptied for the one paste it
// started, which its program may still get to; never for a later paste,
// which is the user's own. A program pastes for its presses in their order,
// ours and the user's alike (`userPresses`: keys and pointer buttons pressed
// into the program's windows, not a key we sent; paste chords told apart).
// A paste stamped with the time of a press of the user's into the program
// is that press's: the program runs, and went past every chord sent before
// it. A program woken with presses queued stamps each of their pastes with
// one late time (Qt: the latest event it has seen): its pastes are matched
// to its presses in order, a chord that ended getting nothing, the user's
// own paste the clipboard's contents. A press from before every chord
// counts among them only when we held the clipboard since the program's
// paste before it (else another owner may have answered it then); and when,
// after a chord that ended got nothing, the next paste with the same time
// finds such a press ahead of that chord, that paste is the chord's own and
// gets nothing too. A chord its program went past (it ran and never asked) is
// done with once the user pressed anything into the program: a menu's
// Paste asks with a time of its own. Without a way to
// tell presses, every paste started after a chord went out is taken for a
// new one. A paste stamped within a chord's span while an older chord still
// waits with its words is the older one's: the program pastes in order.
//
// A program never asks one paste for the same target twice (recorded from
// Qt, GTK and xterm): the same target asked again is its next paste, also
// with the same time. An ask from before every text kept for the program
// while one is owed gets nothing: the clipboard holds that chord's words,
// which belong to its own paste. So does a paste the user pressed into the
// program in the moment after its chord was taken, until the chord is
// released: the words of ours still on the clipboard are that chord's.
//
// Times are X server times (wrapping at 32 bits). Thread-safe: an owner of
// the clipboard may answer on a thread of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class KeptTexts {
public:
    // What an ask of a program a text is kept for gets: its text, or nothing
    // at all (emptied). taken runs once, as the paste is given its text (on
    // the thread that answers; the caller hands it on): not at an ask for
    // another kind of data first (GTK's own text buffer format), since the
    // program has nothing to insert yet, and a next chord would reach it
    // before its text did, and be pasted in front of it.
    struct Answer {
        std::optional<QString> text;
        std::function<void()> taken;
    };

    // client: the X client the program's windows belong to; since: the time
    // now, before its chord goes out (0: not known).
    int reserve(uint32_t client, quint32 since, const QString& text, std::function<void()> taken);
    // Its chord went out by `by` (0: not known; then, emptied, it answers the
    // program's next paste, whenever that started).
    void sent(int number, quint32 by);
    // passed: its program went past its chord and will not ask for it.
    void empty(int number, bool passed = false);
    void release(int number);
    void clear();
    // Every kept text is emptied and the answers given are forgotten: asks
    // get what they would, but never those words.
    void forgetWords();

    // Whether any text is kept, or one for that client (or a paste of it is
    // still being answered).
    bool any() const;
    bool keptFor(uint32_t client) const;
    // The answer for an ask of a paste started at `time`, from the window
    // `requestor` for `target`; none when the ask is not one of a kept
    // text's (the clipboard's contents answer it).
    std::optional<Answer> ask(uint32_t client, uint32_t requestor, quint32 time, const QString& target);
    // Whether a kept text answers `target` (the text ones).
    static bool isText(const QString& target);
    // An ask answered without a kept text (the list of targets): its time
    // is one the program used.
    void saw(uint32_t client, quint32 time);
    // Another program took the clipboard (or nobody holds it): pastes made
    // meanwhile asked us nothing.
    void lost();

    // The server times of the user's presses that start a paste into the
    // client's windows, in (after, upTo]; none when that cannot be told. Set
    // once, before any ask; called on the asking thread, with the texts locked.
    struct Press {
        quint32 time = 0;
        bool paste = false; // a paste chord (Ctrl+V, Shift+Insert); else another key or a click
    };
    std::function<std::optional<std::vector<Press>>(uint32_t client, quint32 after, quint32 upTo)> userPresses;
    // How long before the chords it is queued among a press of the user's may be.
    static constexpr quint32 kPressToAskMs = 2000;

private:
    struct Kept {
        int number = 0;
        uint32_t client = 0;
        quint32 since = 0;
        std::optional<QString> text; // none: emptied
        std::function<void()> taken;
        quint32 sentBy = 0; // its chord's paste started by then
        bool passed = false; // emptied, its program gone past it
    };
    // The paste a client's last asks were for, and what they got.
    struct Last {
        quint32 time = 0;
        QStringList targets; // asked for this paste so far
        std::optional<QString> text;
        bool users = false; // the user's paste: the contents answer it
        bool nothing = false; // ...or nothing, while words of ours are there
        quint32 endedSince = 0; // got nothing for a chord that ended, kept then
    };
    // What a window's last ask got, to tell GTK's next ask of that paste.
    struct Asked {
        uint32_t client = 0;
        quint32 time = 0;
        int rank = 0; // the target's place in the text order; 0: not text
        bool refused = false;
        std::optional<QString> text;
    };
    mutable std::mutex lock_;
    std::vector<Kept> kept_; // oldest first
    std::map<uint32_t, Last> last_;
    std::map<uint32_t, Asked> asked_; // by requestor window
    std::map<uint32_t, std::vector<quint32>> times_; // each client's latest asking times
    // A paste's taken, until its program asks for the text itself.
    std::map<uint32_t, std::function<void()>> untaken_;
    // Chords taken, by number, until released: their words may still be on
    // the clipboard (their client, and when they went out).
    std::map<int, std::pair<uint32_t, quint32>> held_;
    // The user's presses each client's pastes were matched to.
    std::map<uint32_t, std::vector<quint32>> consumed_;
    // A client's late time, and when the oldest chord asked for with it was kept.
    std::map<uint32_t, std::pair<quint32, quint32>> lateFloor_;
    // Since which of its asking times every paste of a client asked us: we
    // held the clipboard from that ask on.
    std::map<uint32_t, quint32> watched_;
    void note(uint32_t client, quint32 time);
    void watch(uint32_t client, quint32 time);
    std::vector<Press> pressesLocked(uint32_t client, quint32 after, quint32 upTo, bool* known = nullptr);
    void consume(uint32_t client, quint32 press);
    bool keptForLocked(uint32_t client) const;
    int numbers_ = 0;
};

} // namespace platform
