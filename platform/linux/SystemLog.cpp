#include "platform/SystemLog.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex g_mutex;
std::function<void(const QString&)> g_sink;

void writeToSystem(const QString& message)
{
    const QByteArray bytes = message.toUtf8();
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("pellix", LOG_PID, LOG_USER); });
    ::syslog(LOG_WARNING, "%s", bytes.constData());
    // With no system logger listening (a bare container, a test's desktop)
    // the line would be lost: standard error keeps it.
    static const bool noLogger = ::access("/dev/log", F_OK) != 0;
    if (noLogger || ::isatty(STDERR_FILENO))
        std::fprintf(stderr, "%s\n", bytes.constData());
}

} // namespace

void systemLog(const QString& message)
{
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink)
        sink(message);
    else
        writeToSystem(message);
}

void setSystemLogSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

} // namespace platform
