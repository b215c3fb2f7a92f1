// ModelFolderWatch: hears when a model file appears in, changes in or
// leaves the models folder (a copy made by hand, a removal in a file
// manager), so the speech and language models are picked up without a
// restart. A file being copied in changes many times; the hook runs once
// it has been quiet for a moment. Main thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QFileSystemWatcher;
class QTimer;

class ModelFolderWatch : public QObject {
public:
    // Watches `folder` (made, private, when missing); `changed` runs on the
    // main thread after the folder or a file in it settled.
    ModelFolderWatch(const QString& folder, std::function<void()> changed, int quietMs = 1500);
    ~ModelFolderWatch() override;

private:
    void follow();

    QString folder_;
    std::function<void()> changed_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* quiet_ = nullptr;
};
