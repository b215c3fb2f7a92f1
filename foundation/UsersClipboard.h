// UsersClipboard: what the user had on the clipboard before the program put
// its own words there, and putting it back once the program is done.
//
// Every write of the program's own goes through here, so it always knows
// whether the clipboard still holds its own: then what was kept before
// still stands, and our words are never taken for the user's. Anything else
// that changed the clipboard is the user's (a copy in another program, a
// copy the user asked this program for): it is read afresh before the next
// write, and never overwritten by an older copy.
//
// A claim says the program needs the clipboard for a while: a paste until
// its target took the text, words handed back until they are pasted or their
// card is closed. Claims stack in the order they last put words on the
// clipboard. When a claim whose words the clipboard still shows lets go, the
// words of the claim before it come back (a card's words after a paste made
// while it is open), or, with none left, the user's contents: every format,
// byte for byte. Words written outside any claim (waiting for a hand-back
// that takes them over) stay until then. Words someone copied
// over never come back, and contents that could not be read (their owner did
// not answer) are never put back: our words stay rather than an empty copy
// in their place. Contents whose owner handed some formats over but was too
// slow with others come back without those, and the user is told, once for
// that copy. A holding claim (a paste chord still on its
// way) keeps the user's contents from coming back while it lasts: they come
// back once, as the last one lets go.
//
// Main thread only. The contents are never logged.
#pragma once

#include "platform/Clipboard.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace UsersClipboard {

class Claim {
public:
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    // Puts words on the clipboard as this claim's, in front of every other
    // claim; fetched runs each time another program takes them. Words that
    // come back once a later claim lets go stay until this one does;
    // otherwise they are gone from the clipboard once covered.
    void show(const QString& text, std::function<void()> fetched = {}, bool comeBack = true);
    // Its words are on the clipboard now.
    bool showing() const;
    // Its words were not copied over: on the clipboard, or to come back.
    bool live() const;

private:
    friend std::shared_ptr<Claim> claim(bool, bool);
    Claim() = default;
    bool holds_ = false;
    std::optional<QString> text_;
    std::function<void()> fetched_;
    bool comeBack_ = true;
    int count_ = -1; // the clipboard's count as it put its words there
    int copies_ = -1; // the user's copies then
    int generation_ = 0;
};
using ClaimPtr = std::shared_ptr<Claim>;

// Keeps what the user has now, unless the clipboard holds our own.
void keep();
// keep(), and holds the clipboard until the returned claim is let go.
// clearIfEmpty: a clipboard the user had empty comes back empty; otherwise
// our words stay on it. holds: the user's contents wait for it to let go.
ClaimPtr claim(bool clearIfEmpty, bool holds = false);

// Puts text on the clipboard outside any claim (keep() first): it stays
// there until the next claim.
void setText(const QString& text, std::function<void()> fetched = {});

// The clipboard holds what we put there last: nobody copied since.
bool holdsOurs();
// How many times someone else changed the clipboard, as far as seen: a
// number taken earlier that differs now means the user copied since.
int copies();

// Told, once for each copy of the user's, as it comes back without formats
// its owner did not hand over in time (the formats left out), or as it
// would come back and none came in time (nothingBack: our words stay).
void whenPartlyBack(std::function<void(const QStringList& missed, bool nothingBack)> told);

// What would be put back (tests): none when nothing is kept or it could
// not be read.
std::optional<platform::ClipboardContents> keptForTesting();
void resetForTesting();

} // namespace UsersClipboard
