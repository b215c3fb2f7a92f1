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

} // namespace

int KeptTexts::reserve(uint32_t client, quint32 since, const QString& text, std::function<void()> taken)
{
    std::lock_guard guard(lock_);
    kept_.push_back(Kept{++numbers_, client, since, text, std::move(taken)});
    return numbers_;
}

void KeptTexts::empty(int number)
{
    std::lock_guard guard(lock_);
    for (Kept& k : kept_)
        if (k.number == number) {
            k.text.reset();
            k.taken = nullptr;
        }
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
    last_.clear();
}

bool KeptTexts::any() const
{
    std::lock_guard guard(lock_);
    return !kept_.empty();
}

bool KeptTexts::keptFor(uint32_t client) const
{
    std::lock_guard guard(lock_);
    return client != 0
        && (last_.contains(client)
            || std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.client == client; }));
}

std::optional<KeptTexts::Answer> KeptTexts::ask(uint32_t client, quint32 time)
{
    std::lock_guard guard(lock_);
    if (client == 0)
        return std::nullopt;
    // Another ask of the paste answered last: the same answer, whatever the
    // target.
    if (const auto last = last_.find(client); last != last_.end()) {
        if (time != 0 && last->second.time == time)
            return Answer{last->second.text, nullptr};
        last_.erase(last);
    }
    std::vector<Kept>::iterator chosen = kept_.end();
    const bool timed = time != 0 && std::none_of(kept_.begin(), kept_.end(), [&](const Kept& k) {
        return k.client == client && k.since == 0;
    });
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->client != client)
            continue;
        if (!timed) {
            chosen = it;
            break;
        }
        // The latest kept before the paste started. A line is kept just
        // before its chord goes out, often within the chord's millisecond,
        // and only after the chord before it ended: the later one wins.
        if (atOrAfter(time, it->since))
            chosen = it;
    }
    if (chosen == kept_.end())
        return std::nullopt; // a paste from before any of its chords
    Answer out{chosen->text, std::move(chosen->taken)};
    const int number = chosen->number;
    // Texts kept before it for the same program: their chords are behind it.
    std::erase_if(kept_, [&](const Kept& k) { return k.client == client && k.number <= number; });
    last_[client] = Last{time, out.text};
    return out;
}

} // namespace platform
