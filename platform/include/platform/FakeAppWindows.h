// FakeAppWindows and FakeLauncher: in-memory window control and launching for
// tests; every request is recorded.
#pragma once

#include "platform/AppWindows.h"
#include "platform/Launcher.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace platform {

class FakeAppWindows final : public AppWindows {
public:
    QMap<qint64, QList<quint64>> windows; // by process
    bool windowManager = true; // false: nothing can be iconified
    QSet<quint64> noCloseButton; // windows without the polite close
    QList<quint64> minimized;
    QList<quint64> closeRequests;

    QList<quint64> windowsOf(qint64 pid) override { return windows.value(pid); }
    bool minimize(quint64 window) override
    {
        if (!windowManager || !exists(window))
            return false;
        minimized << window;
        return true;
    }
    Close close(quint64 window) override
    {
        if (!exists(window))
            return Close::failed;
        if (noCloseButton.contains(window))
            return Close::unsupported;
        closeRequests << window;
        return Close::requested;
    }

private:
    bool exists(quint64 window) const
    {
        for (const auto& list : windows)
            if (list.contains(window))
                return true;
        return false;
    }
};

class FakeLauncher final : public Launcher {
public:
    QStringList launched; // desktop files
    QStringList opened; // paths
    bool starts = true; // false: nothing can be started

    bool launch(const QString& desktopFile, const QStringList&) override
    {
        if (starts)
            launched << desktopFile;
        return starts;
    }
    bool openPath(const QString& path) override
    {
        if (starts)
            opened << path;
        return starts;
    }
};

} // namespace platform
