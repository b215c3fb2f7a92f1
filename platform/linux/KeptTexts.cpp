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
    if (times_.size() >= kMostWindows && !times_.contains(client))
        times_.erase(times_.begin());
    std::vector<quint32>& times = times_[client];
    if (std::find(times.begin(), times.end(), time) != times.end())
        return;
    if (times.size() >= 16)
        times.erase(times.begin());
    times.push_back(time);
}

void KeptTexts::watch(uint32_t client, quint32 time)
{
    // A paste that names no time may have been for any press.
    if (time == 0) {
        watched_.erase(client);
        return;
    }
    if (watched_.size() >= kMostWindows && !watched_.contains(client))
        watched_.erase(watched_.begin());
    watched_.try_emplace(client, time);
}

void KeptTexts::saw(uint32_t client, quint32 time)
{
    std::lock_guard guard(lock_);
    note(client, time);
    watch(client, time);
}

void KeptTexts::lost()
{
    std::lock_guard guard(lock_);
    watched_.clear();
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

void KeptTexts::empty(int number, bool passed)
{
    std::lock_guard guard(lock_);
    for (Kept& k : kept_)
        if (k.number == number) {
            k.text.reset();
            k.taken = nullptr;
            k.passed = passed;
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
    held_.erase(number);
}

void KeptTexts::clear()
{
    std::lock_guard guard(lock_);
    kept_.clear();
    untaken_.clear();
    held_.clear();
    consumed_.clear();
    lateFloor_.clear();
    watched_.clear();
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
        && (last_.contains(client)
            || std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return h.second.first == client; })
            || std::any_of(asked_.begin(), asked_.end(), [&](const auto& a) {
                return a.second.client == client && a.second.refused;
            })
            || std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.client == client; }));
}

std::vector<KeptTexts::Press> KeptTexts::pressesLocked(uint32_t client, quint32 after, quint32 upTo, bool* known)
{
    std::vector<Press> out;
    std::optional<std::vector<Press>> all = userPresses ? userPresses(client, after, upTo) : std::nullopt;
    if (known)
        *known = all.has_value();
    if (!all)
        return out;
    const std::vector<quint32>& used = consumed_[client];
    for (const Press& p : *all)
        if (std::find(used.begin(), used.end(), p.time) == used.end())
            out.push_back(p);
    std::sort(out.begin(), out.end(), [](const Press& a, const Press& b) { return qint32(a.time - b.time) < 0; });
    return out;
}

void KeptTexts::consume(uint32_t client, quint32 press)
{
    std::vector<quint32>& used = consumed_[client];
    if (used.size() >= 64)
        used.erase(used.begin());
    used.push_back(press);
}

std::optional<KeptTexts::Answer> KeptTexts::ask(uint32_t client, uint32_t requestor, quint32 time,
                                                const QString& target)
{
    std::lock_guard guard(lock_);
    if (client == 0)
        return std::nullopt;
    const int rank = rankOf(target);
    const auto remember = [&](const std::optional<QString>& text) {
        if (requestor == 0)
            return;
        if (asked_.size() >= kMostWindows && !asked_.contains(requestor))
            asked_.erase(asked_.begin());
        asked_[requestor] = Asked{client, time, rank, !text || !isText(target), text};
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
    const std::vector<quint32> used = times_[client];
    const bool usedBefore = std::find(used.begin(), used.end(), time) != used.end();
    const auto watching = watched_.find(client);
    const std::optional<quint32> watchedFrom =
        watching != watched_.end() ? std::optional(watching->second) : std::nullopt;
    // A press the program asked with a time at or after before now was
    // behind it already.
    const auto askedPast = [&](const Press& p) {
        return std::any_of(used.begin(), used.end(), [&](quint32 u) { return u != time && atOrAfter(u, p.time); });
    };
    // A press after the program's paste before it while we held the
    // clipboard since: its paste would have asked us.
    const auto seenSince = [&](const Press& p) { return watchedFrom && qint32(p.time - *watchedFrom) > 0; };
    note(client, time);
    watch(client, time);
    // GTK's next ask of a paste whose last answer was refused.
    if (const auto before = asked_.find(requestor); requestor != 0 && before != asked_.end()) {
        const Asked was = before->second;
        if (was.client == client && was.refused && rank > was.rank && (time == was.time || usedBefore)) {
            remember(was.text);
            return Answer{was.text, takenBy(was.text)};
        }
    }
    // Another ask of the paste answered last: the same answer. A program
    // never asks one paste for the same target twice: asked again, it is the
    // next paste, stamped with the same (late) time.
    quint32 endedBefore = 0;
    if (const auto last = last_.find(client); last != last_.end()) {
        Last& was = last->second;
        if (time != 0 && was.time == time && !was.users && !was.text)
            endedBefore = was.endedSince;
        if (time != 0 && was.time == time && !was.targets.contains(target)) {
            was.targets << target;
            if (was.users) {
                asked_.erase(requestor);
                return was.nothing ? std::optional(Answer{std::nullopt, nullptr}) : std::nullopt;
            }
            remember(was.text);
            return Answer{was.text, takenBy(was.text)};
        }
        last_.erase(last);
    }
    const auto mine = [&](const Kept& k) { return k.client == client; };
    const auto wentOutBefore = [&](const Kept& k) { return k.sentBy != 0 && qint32(time - k.sentBy) > 0; };
    // A paste of the user's: the clipboard's contents, unless they are
    // words of ours still owed to this program or just pasted into it (the
    // user's paste there in that instant gets nothing, not the line again).
    const auto users = [&]() -> std::optional<Answer> {
        const bool ours = std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return mine(k) && k.text; })
            || std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return h.second.first == client; });
        asked_.erase(requestor);
        last_[client] = Last{time, {target}, std::nullopt, true, ours};
        if (ours)
            return Answer{std::nullopt, nullptr};
        return std::nullopt;
    };
    const bool timed = time != 0 && std::none_of(kept_.begin(), kept_.end(), [&](const Kept& k) {
        return k.client == client && k.since == 0;
    });
    // The oldest chord that went out before the paste started, and when.
    const auto oldestOut = [&] {
        return std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return mine(k) && wentOutBefore(k); });
    };
    auto oldest = oldestOut();
    bool known = false;
    if (timed) {
        // A paste stamped with a press of the user's into this program is
        // that press's own: the program runs and went past every chord sent
        // before it (it pasted them, or ended, or never will).
        quint32 from = (oldest != kept_.end() ? oldest->since : time) - kPressToAskMs;
        // Pastes stamped with this same late time went to older chords.
        const auto floor = lateFloor_.find(client);
        const bool batch = floor != lateFloor_.end() && floor->second.first == time;
        if (batch && qint32(floor->second.second - from) < 0)
            from = floor->second.second;
        std::vector<Press> pressed = pressesLocked(client, from, time, &known);
        std::erase_if(pressed, askedPast);
        // A chord its program went past answers nothing after a press of the
        // user's into it, whatever the press (a menu's Paste stamps its ask
        // with a time of its own).
        std::erase_if(kept_, [&](const Kept& k) {
            return mine(k) && k.passed && wentOutBefore(k) && std::any_of(pressed.begin(), pressed.end(), [&](const Press& p) {
                       return qint32(p.time - k.sentBy) > 0;
                   });
        });
        oldest = oldestOut();
        if (std::any_of(pressed.begin(), pressed.end(), [&](const Press& p) { return p.time == time; })) {
            consume(client, time);
            std::erase_if(kept_, [&](const Kept& k) { return mine(k) && !k.text && wentOutBefore(k); });
            return users();
        }
        // The paste before, with this same time, got nothing for a chord
        // that ended. A paste press of the user's still queued ahead of that
        // chord was the paste before, and this one is the chord's own: it
        // gets nothing too, never the clipboard, which may hold the chord's
        // words handed back. Still queued: after the program's paste before
        // it while we held the clipboard, or else with no press behind the
        // chord this paste could be for.
        if (endedBefore != 0) {
            const std::vector<Press> behind = pressesLocked(client, endedBefore - 1, time);
            const bool pressedBehind = std::any_of(behind.begin(), behind.end(), [](const Press& p) { return p.paste; });
            std::vector<Press> ahead = pressesLocked(client, endedBefore - kPressToAskMs, endedBefore - 1);
            std::erase_if(ahead, [&](const Press& p) { return !p.paste || (!seenSince(p) && pressedBehind) || askedPast(p); });
            if (!ahead.empty()) {
                consume(client, ahead.front().time);
                last_[client] = Last{time, {target}, std::nullopt, false, false, endedBefore};
                remember(std::nullopt);
                return Answer{std::nullopt, nullptr};
            }
        }
        // Stamped late (Qt stamps each paste of a program woken with presses
        // queued with one time, after them all): the pastes come in the
        // order of their presses, the user's among our chords. Only a paste
        // chord, and only after a chord this late time was already for, or
        // after the program's last paste while we held the clipboard ever
        // since (its paste would have asked us): one from before every chord
        // was most likely answered by another owner then.
        std::erase_if(pressed, [&](const Press& p) {
            return !p.paste
                || (batch ? qint32(p.time - floor->second.second) <= 0 : !seenSince(p));
        });
        if (!pressed.empty() && oldest != kept_.end() && qint32(pressed.front().time - oldest->since) < 0) {
            consume(client, pressed.front().time);
            return users();
        }
    }
    // Without a way to tell the user's presses, a paste started after a chord
    // that ended went out is taken for a new one; so is one that names no
    // time, with a press of the user's into the program since.
    if (timed && !known)
        std::erase_if(kept_, [&](const Kept& k) { return mine(k) && !k.text && wentOutBefore(k); });
    if (!timed && time == 0)
        std::erase_if(kept_, [&](const Kept& k) {
            return mine(k) && !k.text && k.sentBy != 0 && !pressesLocked(client, k.sentBy, k.sentBy + 0x7fffffffu).empty();
        });
    std::vector<Kept>::iterator chosen = kept_.end();
    bool late = false;
    if (!timed) {
        chosen = std::find_if(kept_.begin(), kept_.end(), mine);
    } else {
        // A paste started within a chord's own span is that chord's.
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (mine(*it) && it->sentBy != 0 && atOrAfter(time, it->since) && atOrAfter(it->sentBy, time))
                chosen = it;
        // Unless an older chord still waits with its words: the program
        // pastes for its presses in order, and one woken with both queued
        // stamps both pastes with the time of the last event it read.
        if (chosen != kept_.end())
            if (const auto older = std::find_if(kept_.begin(), chosen, [&](const Kept& k) { return mine(k) && k.text && wentOutBefore(k); });
                older != chosen) {
                chosen = older;
                late = true;
            }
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
        // A paste from before any of its chords. While one is owed the
        // clipboard holds its words, which are that chord's alone.
        const bool pressedSinceHeld = std::any_of(held_.begin(), held_.end(), [&](const auto& h) {
            return h.second.first == client && !pressesLocked(client, h.second.second, time).empty();
        });
        if (std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return mine(k) && k.text; }) || pressedSinceHeld)
            return users();
        asked_.erase(requestor);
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
    const quint32 chosenSince = chosen->since;
    if (late) {
        const auto floor = lateFloor_.find(client);
        if (floor == lateFloor_.end() || floor->second.first != time)
            lateFloor_[client] = {time, chosen->since};
    }
    if (chosen->text) {
        if (held_.size() >= kMostEmptied)
            held_.erase(held_.begin());
        held_[number] = {client, chosen->sentBy};
    }
    // Texts kept before it for the same program: their chords are behind it.
    // Not so for an ask stamped late: the ones that ended may still be asked
    // for, each with that same time.
    std::erase_if(kept_, [&](const Kept& k) { return k.client == client && (late ? k.number == number : k.number <= number); });
    last_[client] = Last{time, {target}, out.text, false, false, out.text ? 0 : chosenSince};
    remember(out.text);
    return out;
}

} // namespace platform
