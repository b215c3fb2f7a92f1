#include "audio/HeldAudio.h"

#include <QFileInfo>

#include <map>
#include <mutex>

namespace HeldAudio {

namespace {

std::mutex g_lock;
std::map<QString, std::vector<qint16>> g_held;

// Under the lock.
void forgetDeleted()
{
    std::erase_if(g_held, [](const auto& entry) { return !QFileInfo::exists(entry.first); });
}

} // namespace

void keep(const QString& path, std::vector<qint16> samples)
{
    std::lock_guard guard(g_lock);
    forgetDeleted();
    g_held[path] = std::move(samples);
}

std::optional<std::vector<float>> samples(const QString& path)
{
    std::lock_guard guard(g_lock);
    forgetDeleted();
    const auto it = g_held.find(path);
    if (it == g_held.end())
        return std::nullopt;
    std::vector<float> out(it->second.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(it->second[i]) / 32768.0f;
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
    return it->second.size();
}

void clearForTesting()
{
    std::lock_guard guard(g_lock);
    g_held.clear();
}

} // namespace HeldAudio
