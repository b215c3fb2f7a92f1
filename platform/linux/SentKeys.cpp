#include "SentKeys.h"

#include <chrono>
#include <deque>
#include <mutex>

namespace platform::sentkeys {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kFresh{2};

struct Sent {
    unsigned keycode;
    Clock::time_point at;
    bool claimed = false;
};

std::mutex g_mutex;
std::deque<Sent> g_sent;

void forgetStale(Clock::time_point now)
{
    while (!g_sent.empty() && now - g_sent.front().at > kFresh)
        g_sent.pop_front();
}

} // namespace

void note(unsigned keycode)
{
    const std::lock_guard guard(g_mutex);
    const Clock::time_point now = Clock::now();
    forgetStale(now);
    g_sent.push_back({keycode, now, false});
    if (g_sent.size() > 64)
        g_sent.pop_front();
}

bool sentRecently(unsigned keycode)
{
    const std::lock_guard guard(g_mutex);
    forgetStale(Clock::now());
    for (const Sent& sent : g_sent)
        if (sent.keycode == keycode)
            return true;
    return false;
}

} // namespace platform::sentkeys

namespace platform::sentkeys {

bool claim(unsigned keycode)
{
    const std::lock_guard guard(g_mutex);
    forgetStale(Clock::now());
    for (Sent& sent : g_sent)
        if (sent.keycode == keycode && !sent.claimed) {
            sent.claimed = true;
            return true;
        }
    return false;
}

} // namespace platform::sentkeys
