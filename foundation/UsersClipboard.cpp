#include "foundation/UsersClipboard.h"

#include "platform/Desktop.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace UsersClipboard {

namespace {

platform::Clipboard* board()
{
    return platform::Desktop::shared().clipboard;
}

struct State {
    int ours = -1; // the count right after our last write
    int seen = -1; // the count last looked at
    int copies = 0;
    bool kept = false;
    std::optional<platform::ClipboardContents> contents; // none: unreadable
    QStringList unread; // formats of the contents their owner did not hand over
    bool toldUnread = false;
    std::vector<Claim*> claims; // in the order they last wrote
    bool clearIfEmpty = false; // asked by a claim since the stack was last empty
    int holding = 0; // holding claims not let go
    std::optional<bool> due; // a put back waiting for them, and its clearIfEmpty
};
State state;
int generation = 0; // claims made before a reset are let go silently
std::function<void(const QStringList&, bool)> partlyBack;

void look()
{
    auto* b = board();
    if (!b)
        return;
    const int now = b->changeCount();
    if (now != state.ours && now != state.seen)
        ++state.copies;
    state.seen = now;
}

void wrote()
{
    if (auto* b = board())
        state.ours = state.seen = b->changeCount();
}

void putBack(bool clearIfEmpty)
{
    auto* b = board();
    if (!b || !state.kept)
        return;
    // Every format too slow to come: the user's copy cannot be put back.
    if (!state.contents) {
        if (!state.unread.isEmpty() && !std::exchange(state.toldUnread, true) && partlyBack)
            partlyBack(state.unread, true);
        return;
    }
    if (!state.contents->isEmpty())
        b->write(*state.contents);
    else if (clearIfEmpty)
        b->clear();
    else
        return;
    wrote();
    if (!state.unread.isEmpty() && !std::exchange(state.toldUnread, true) && partlyBack)
        partlyBack(state.unread, false);
}

} // namespace

Claim::~Claim()
{
    if (generation_ != generation)
        return;
    const bool inFront = showing() && holdsOurs();
    auto& claims = state.claims;
    std::erase(claims, this);
    if (holds_)
        --state.holding;
    // Words covered by a later write, or copied over: nothing to put back.
    if (inFront) {
        for (auto it = claims.rbegin(); it != claims.rend(); ++it) {
            Claim* next = *it;
            if (next->live()) {
                next->show(*next->text_, next->fetched_);
                return;
            }
        }
        if (state.holding > 0)
            state.due = state.clearIfEmpty;
        else
            putBack(state.clearIfEmpty);
    } else if (state.holding == 0 && state.due) {
        // The last holding claim: the words in front are no claim's any
        // more, unless someone copied since.
        const bool shown = std::any_of(claims.begin(), claims.end(), [](const Claim* c) { return c->showing(); });
        if (holdsOurs() && !shown)
            putBack(*state.due);
    }
    if (state.holding == 0)
        state.due.reset();
    if (claims.empty())
        state.clearIfEmpty = false;
}

void Claim::show(const QString& text, std::function<void()> fetched, bool comeBack)
{
    text_ = text;
    fetched_ = std::move(fetched);
    comeBack_ = comeBack;
    setText(text, fetched_);
    count_ = state.ours;
    copies_ = state.copies;
    auto& claims = state.claims;
    if (generation_ == generation) {
        std::erase(claims, this);
        claims.push_back(this);
    }
}

bool Claim::showing() const
{
    auto* b = board();
    return text_ && b && b->changeCount() == count_;
}

bool Claim::live() const
{
    return text_ && comeBack_ && copies() == copies_;
}

void keep()
{
    auto* b = board();
    if (!b || holdsOurs())
        return;
    state.contents = b->contents();
    state.unread = b->unread();
    state.toldUnread = false;
    state.kept = true;
}

ClaimPtr claim(bool clearIfEmpty, bool holds)
{
    keep();
    ClaimPtr made(new Claim);
    made->generation_ = generation;
    made->holds_ = holds;
    state.holding += holds ? 1 : 0;
    state.clearIfEmpty = state.clearIfEmpty || clearIfEmpty;
    state.claims.push_back(made.get());
    return made;
}

void setText(const QString& text, std::function<void()> fetched)
{
    auto* b = board();
    if (!b)
        return;
    keep();
    b->setText(text, std::move(fetched));
    wrote();
}

bool holdsOurs()
{
    look();
    auto* b = board();
    return b && state.ours >= 0 && b->changeCount() == state.ours;
}

int copies()
{
    look();
    return state.copies;
}

void whenPartlyBack(std::function<void(const QStringList& missed, bool nothingBack)> told)
{
    partlyBack = std::move(told);
}

std::optional<platform::ClipboardContents> keptForTesting()
{
    return state.kept ? state.contents : std::nullopt;
}

void resetForTesting()
{
    state = State{};
    ++generation;
}

} // namespace UsersClipboard
