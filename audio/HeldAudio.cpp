#include "audio/HeldAudio.h"

#include <QFileInfo>

#include <map>
#include <mutex>

namespace HeldAudio {

namespace {

struct Held {
    std::vector<qint16> samples;
    bool onDisk = false; // a file cut short is at its name
};

std::mutex g_lock;
std::map<QString, Held> g_held;
std::size_t g_total = 0;

// Under the lock.
void forget(std::map<QString, Held>::iterator it)
{
    g_total -= it->second.samples.size();
    g_held.erase(it);
}

// Under the lock.
void forgetDeleted()
{
    for (auto it = g_held.begin(); it != g_held.end();) {
        if (it->second.onDisk && !QFileInfo::exists(it->first))
            forget(it++);
        else
            ++it;
    }
}

} // namespace

void keep(const QString& path, std::vector<qint16> samples)
{
    const bool onDisk = QFileInfo::exists(path);
    std::lock_guard guard(g_lock);
    forgetDeleted();
    if (const auto it = g_held.find(path); it != g_held.end())
        forget(it);
    g_total += samples.size();
    g_held[path] = Held{std::move(samples), onDisk};
}

std::optional<std::vector<float>> samples(const QString& path)
{
    std::lock_guard guard(g_lock);
    forgetDeleted();
    const auto it = g_held.find(path);
    if (it == g_held.end())
        return std::nullopt;
    const std::vector<qint16>& held = it->second.samples;
    std::vector<float> out(held.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(held[i]) / 32768.0f;
    return out;
}

bool holds(const QString& path)
{
    std::lock_guard guard(g_lock);
    forgetDeleted();
    return g_held.count(path) > 0;
}

std::optional<std::size_t> length(const QString& path)
{
    std::lock_guard guard(g_lock);
    forgetDeleted();
    const auto it = g_held.find(path);
    if (it == g_held.end())
        return std::nullopt;
    return it->second.samples.size();
}

std::size_t total()
{
    std::lock_guard guard(g_lock);
    forgetDeleted();
    return g_total;
}

void release(const QString& path)
{
    std::lock_guard guard(g_lock);
    if (const auto it = g_held.find(path); it != g_held.end())
        forget(it);
}

void clearForTesting()
{
    std::lock_guard guard(g_lock);
    g_held.clear();
    g_total = 0;
}

} // namespace HeldAudio
