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
// Qt, refused text/plain and then UTF8_STRING, tries both once more, a
// moment later and with the latest time it has seen by then: text/plain
// right after a refused UTF8_STRING from that window is that same paste's
// second try, and gets the same answer (not the words on the clipboard
// then, which may be a later chord's, or another program's).
//
// A chord that ended untaken keeps its text emptied for the one paste it
// started, which its program may still get to. The ask's time does not tell
// that paste from a later one: Qt stamps an ask with the latest event time
// it has seen, so a program that wakes long after our chord asks for it
// with a time after it. A later paste is the user's own: one started by a
// paste press of the user's (`userPressed`: paste keys or a pointer button,
// not a key we sent) after the chord went out and shortly before the ask.
// That paste gets the clipboard's contents on its first ask; any other ask
// of the program gets nothing. Without a way to tell presses, every paste
// started after the chord went out is taken for a new one.
//
// A program that stamps its asks late (Qt, woken with several of our chords
// queued, asks for each with one and the same late time) asks for its
// chords in their order: an ask with a time after chords went out, within
// none of their own spans, is for the oldest of them still kept, one that
// ended included (it gets nothing; a later chord's words given in its place
// would land ahead of the keys sent between the two). So the
// same time with the same target is another paste, not the same one asked
// again. An ask from before every text kept for the program while one is
// owed gets nothing: the clipboard holds that chord's words, which belong
// to its own paste.
//
// Times are X server times (wrapping at 32 bits). Thread-safe: an owner of
// the clipboard may answer on a thread of its own.
#pragma once

#include <QString>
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
    void empty(int number);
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

    // Whether the user pressed something that starts a paste at a server
    // time in (after, upTo]; none when that cannot be told. Set once, before
    // any ask; called on the asking thread, with the texts locked.
    std::function<std::optional<bool>(quint32 after, quint32 upTo)> userPressed;
    // How long before its ask a paste press of the user's may be.
    static constexpr quint32 kPressToAskMs = 2000;

private:
    struct Kept {
        int number = 0;
        uint32_t client = 0;
        quint32 since = 0;
        std::optional<QString> text; // none: emptied
        std::function<void()> taken;
        quint32 sentBy = 0; // its chord's paste started by then
    };
    // The paste a client's last asks were for, and what they got.
    struct Last {
        quint32 time = 0;
        QString target;
        std::optional<QString> text;
    };
    // What a window's last ask got, to tell GTK's next ask of that paste.
    struct Asked {
        uint32_t client = 0;
        quint32 time = 0;
        int rank = 0; // the target's place in the text order; 0: not text
        bool refused = false;
        std::optional<QString> text;
        bool again = false; // Qt's second try of the paste
    };
    mutable std::mutex lock_;
    std::vector<Kept> kept_; // oldest first
    std::map<uint32_t, Last> last_;
    std::map<uint32_t, Asked> asked_; // by requestor window
    std::map<uint32_t, std::vector<quint32>> times_; // each client's latest asking times
    // A paste's taken, until its program asks for the text itself.
    std::map<uint32_t, std::function<void()>> untaken_;
    void note(uint32_t client, quint32 time);
    bool keptForLocked(uint32_t client) const;
    int numbers_ = 0;
};

} // namespace platform
