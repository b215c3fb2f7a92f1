#include "platform/KeptTexts.h"

#include <algorithm>

namespace platform {

namespace {

// X times wrap: a time is at or after another when the difference, read as
// signed, is not negative.
bool atOrAfter(quint32 time, quint32 since)
{
    return qint32(time - since) >= 0;
}

// A text target's place in the order a program falls back through them;
// 0 for any other target.
int rankOf(const QString& target)
{
    if (target.startsWith(QLatin1String("text/plain")))
        return 1;
    static const char* const order[] = {"UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING"};
    for (int i = 0; i < 4; ++i)
        if (target == QLatin1String(order[i]))
            return i + 2;
    return 0;
}

constexpr std::size_t kMostWindows = 64;
// Chords that ended untaken, kept for programs that may never get to them.
constexpr std::size_t kMostEmptied = 64;

} // namespace

void KeptTexts::note(uint32_t client, quint32 time)
{
    if (client == 0 || time == 0)
        return;
    std::vector<quint32>& times = times_[client];
    if (std::find(times.begin(), times.end(), time) != times.end())
        return;
    if (times.size() >= 16)
        times.erase(times.begin());
    times.push_back(time);
}

void KeptTexts::saw(uint32_t client, quint32 time)
{
    std::lock_guard guard(lock_);
    if (keptForLocked(client))
        note(client, time);
}

bool KeptTexts::isText(const QString& target)
{
    return rankOf(target) != 0 && target != QLatin1String("COMPOUND_TEXT");
}

int KeptTexts::reserve(uint32_t client, quint32 since, const QString& text, std::function<void()> taken)
{
    std::lock_guard guard(lock_);
    kept_.push_back(Kept{++numbers_, client, since, text, std::move(taken)});
    return numbers_;
}

void KeptTexts::sent(int number, quint32 by)
{
    std::lock_guard guard(lock_);
    for (Kept& k : kept_)
        if (k.number == number)
            k.sentBy = by;
}

void KeptTexts::empty(int number)
{
    std::lock_guard guard(lock_);
    for (Kept& k : kept_)
        if (k.number == number) {
            k.text.reset();
            k.taken = nullptr;
        }
    // A program that never gets to its chords must not make them pile up.
    const auto emptied = [](const Kept& k) { return !k.text; };
    if (std::size_t(std::count_if(kept_.begin(), kept_.end(), emptied)) > kMostEmptied)
        kept_.erase(std::find_if(kept_.begin(), kept_.end(), emptied));
}

void KeptTexts::release(int number)
{
    std::lock_guard guard(lock_);
    std::erase_if(kept_, [number](const Kept& k) { return k.number == number; });
}

void KeptTexts::clear()
{
    std::lock_guard guard(lock_);
    kept_.clear();
    untaken_.clear();
    last_.clear();
    asked_.clear();
    times_.clear();
}

void KeptTexts::forgetWords()
{
    std::lock_guard guard(lock_);
    for (Kept& k : kept_) {
        k.text.reset();
        k.taken = nullptr;
    }
    for (auto& [client, last] : last_)
        last.text.reset();
    for (auto& [window, asked] : asked_)
        asked.text.reset();
}

bool KeptTexts::any() const
{
    std::lock_guard guard(lock_);
    return !kept_.empty();
}

bool KeptTexts::keptFor(uint32_t client) const
{
    std::lock_guard guard(lock_);
    return keptForLocked(client);
}

bool KeptTexts::keptForLocked(uint32_t client) const
{
    return client != 0
        && (last_.contains(client) || std::any_of(asked_.begin(), asked_.end(), [&](const auto& a) {
                return a.second.client == client && a.second.refused;
            })
            || std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.client == client; }));
}

std::optional<KeptTexts::Answer> KeptTexts::ask(uint32_t client, uint32_t requestor, quint32 time,
                                                const QString& target)
{
    std::lock_guard guard(lock_);
    if (client == 0)
        return std::nullopt;
    const int rank = rankOf(target);
    const auto remember = [&](const std::optional<QString>& text, bool again = false) {
        if (requestor == 0)
            return;
        if (asked_.size() >= kMostWindows && !asked_.contains(requestor))
            asked_.erase(asked_.begin());
        asked_[requestor] = Asked{client, time, rank, !text || !isText(target), text, again};
    };
    // The taken of the paste these asks are for, once one is for its text.
    const auto takenBy = [&](const std::optional<QString>& text) -> std::function<void()> {
        const auto it = untaken_.find(client);
        if (!text || !isText(target) || it == untaken_.end())
            return nullptr;
        std::function<void()> taken = std::move(it->second);
        untaken_.erase(it);
        return taken;
    };
    const std::vector<quint32>& used = times_[client];
    const bool usedBefore = std::find(used.begin(), used.end(), time) != used.end();
    note(client, time);
    // GTK's next ask of a paste whose last answer was refused.
    if (const auto before = asked_.find(requestor); requestor != 0 && before != asked_.end()) {
        const Asked was = before->second;
        const bool refusedHere = was.client == client && was.refused;
        if (refusedHere && rank > was.rank && (time == was.time || usedBefore)) {
            remember(was.text, was.again);
            return Answer{was.text, takenBy(was.text)};
        }
        // Qt's second try: text/plain again, right after UTF8_STRING was refused.
        if (refusedHere && !was.again && was.rank == 2 && rank == 1 && time != 0 && atOrAfter(time, was.time)) {
            remember(was.text, true);
            return Answer{was.text, nullptr};
        }
    }
    const auto mine = [&](const Kept& k) { return k.client == client; };
    const auto wentOutBefore = [&](const Kept& k) { return k.sentBy != 0 && qint32(time - k.sentBy) > 0; };
    // Another ask of the paste answered last: the same answer. With the same
    // target while a chord that went out before is still unanswered, it is
    // that chord's paste, stamped late.
    const auto queuedBefore = [&] {
        return std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return mine(k) && wentOutBefore(k); });
    };
    if (const auto last = last_.find(client); last != last_.end()) {
        if (time != 0 && last->second.time == time && (last->second.target != target || !queuedBefore())) {
            remember(last->second.text);
            return Answer{last->second.text, takenBy(last->second.text)};
        }
        last_.erase(last);
    }
    const bool timed = time != 0 && std::none_of(kept_.begin(), kept_.end(), [&](const Kept& k) {
        return k.client == client && k.since == 0;
    });
    // The user's own paste, started after a chord that ended untaken went
    // out, is not that chord's: the program went past it, and the chord
    // answers nothing any more.
    const auto pressedSince = [&](quint32 sentBy) {
        if (!userPressed)
            return true;
        const quint32 after = qint32(time - sentBy) > qint32(kPressToAskMs) ? time - kPressToAskMs : sentBy;
        return userPressed(after, time).value_or(true);
    };
    if (timed)
        std::erase_if(kept_, [&](const Kept& k) { return mine(k) && !k.text && wentOutBefore(k) && pressedSince(k.sentBy); });
    std::vector<Kept>::iterator chosen = kept_.end();
    bool late = false;
    if (!timed) {
        chosen = std::find_if(kept_.begin(), kept_.end(), mine);
    } else {
        // A paste started within a chord's own span is that chord's.
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (mine(*it) && it->sentBy != 0 && atOrAfter(time, it->since) && atOrAfter(it->sentBy, time))
                chosen = it;
        // Stamped after chords went out: the program asks for its chords in
        // their order, so the oldest of them, also one that ended (it gets
        // nothing): never a later chord's words, which would land where the
        // earlier paste was, ahead of the keys sent between them.
        if (chosen == kept_.end()) {
            chosen = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return mine(k) && wentOutBefore(k); });
            late = chosen != kept_.end();
        }
        // The latest kept before the paste started. A line is kept just
        // before its chord goes out, often within the chord's millisecond,
        // and only after the chord before it ended: the later one wins.
        if (chosen == kept_.end())
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (mine(*it) && atOrAfter(time, it->since))
                    chosen = it;
    }
    if (chosen == kept_.end()) {
        asked_.erase(requestor);
        // A paste from before any of its chords. While one is owed the
        // clipboard holds its words, which are that chord's alone.
        if (std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return mine(k) && k.text; }))
            return Answer{std::nullopt, nullptr};
        return std::nullopt;
    }
    Answer out{chosen->text, nullptr};
    // An earlier paste of the program that never asked for its text took nothing.
    untaken_.erase(client);
    if (chosen->text && !isText(target))
        untaken_[client] = std::move(chosen->taken);
    else
        out.taken = std::move(chosen->taken);
    const int number = chosen->number;
    // Texts kept before it for the same program: their chords are behind it.
    // Not so for an ask stamped late: the ones that ended may still be asked
    // for, each with that same time.
    std::erase_if(kept_, [&](const Kept& k) { return k.client == client && (late ? k.number == number : k.number <= number); });
    last_[client] = Last{time, target, out.text};
    remember(out.text);
    return out;
}

} // namespace platform
