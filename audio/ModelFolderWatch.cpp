#include "audio/ModelFolderWatch.h"

#include "platform/Files.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QTimer>

ModelFolderWatch::ModelFolderWatch(const QString& folder, std::function<void()> changed, int quietMs)
    : folder_(folder), changed_(std::move(changed))
{
    platform::files::makePrivateDir(folder_);
    watcher_ = new QFileSystemWatcher(this);
    quiet_ = new QTimer(this);
    quiet_->setSingleShot(true);
    quiet_->setInterval(quietMs);
    connect(quiet_, &QTimer::timeout, this, [this] {
        follow();
        if (changed_)
            changed_();
    });
    // Every change starts the wait again: a copy in progress is told once, whole.
    const auto settle = [this] { quiet_->start(); };
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this, settle] {
        follow();
        settle();
    });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, settle);
    follow();
}

ModelFolderWatch::~ModelFolderWatch() = default;

// The folder and every file in it: a file that grows changes no folder entry.
void ModelFolderWatch::follow()
{
    QStringList paths{folder_};
    const QDir dir(folder_);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        paths << dir.filePath(name);
    const QStringList watched = watcher_->files() + watcher_->directories();
    QStringList added;
    for (const QString& path : paths)
        if (!watched.contains(path))
            added << path;
    if (!added.isEmpty())
        watcher_->addPaths(added);
}
