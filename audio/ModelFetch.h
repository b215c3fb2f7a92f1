// ModelFetch: gets speech models in the background, one after another in a
// given order, over one ModelDownloads. The first-run setup fetches Quick
// first (small, so the first dictation works within a minute or two) and
// then Clear.
//
// A model already on disk is skipped; one that another store is fetching is
// waited for. A failed transfer halts the fetch, also one of another store
// waited for, so a server that fails is asked once per start, never again and
// again; a transfer of the halted model that is started again elsewhere (its
// row's "Try again") picks the fetch back up, and so does start(). A paused
// transfer is waited for too.
//
// line() is the one line the setup shows about it. Main thread only.
#pragma once

#include "audio/ModelDownloads.h"

#include <QString>
#include <QStringList>

#include <memory>

class ModelFetch {
public:
    ModelFetch(ModelDownloads& store, QStringList ids);
    ~ModelFetch();
    ModelFetch(const ModelFetch&) = delete;
    ModelFetch& operator=(const ModelFetch&) = delete;

    // Fetches the first missing model of the order (again, after a halt).
    void start();
    // What the fetch has come to, in one line: the model coming now and how
    // far it is, which ones are in, or what went wrong and where to go.
    QString line() const;

    ModelDownloads& store() { return store_; }

private:
    // asked: by start(), which goes on whatever failed before.
    void advance(bool asked = false);

    ModelDownloads& store_;
    QStringList ids_;
    bool started_ = false;
    bool halted_ = false;
    // The model another store was fetching when the fetch last looked.
    QString waitedFor_;
    std::shared_ptr<void> watch_;
    std::shared_ptr<ModelFetch*> self_;
};
