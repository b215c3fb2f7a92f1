// ModelRow: one speech model in the settings window's model panel: name,
// badge and description on the left; on the right, by the model's state, a
// progress bar with a percentage, "Use", "Download", "Pause", "Resume" or
// "Try again", a "Remove" link, or the "In use" pill. Beside the name, the
// download's size. A file on disk that failed its check shows as damaged,
// with "Download again" and (all but Quick) "Remove", or, for the copy a
// package installed, that reinstalling repairs it; a failed download says why under the
// description, and offline also where a copy made by hand goes. It drives the panel's
// ModelDownloads and follows its state as one of its observers; a transfer of
// its model that another store runs (the first-run setup's) is shown and
// driven the same way. Choosing and removing a model go back to the settings
// window through two callbacks.
//
// What each state shows is the pure look(); the widget only applies it.
// Main thread only.
#pragma once

#include "audio/ModelDownloads.h"
#include "audio/ModelStore.h"
#include "presentation/kit/Buttons.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class BrandLabel;
class QProgressBar;

class ModelRow : public QWidget {
    Q_OBJECT
public:
    // What the row shows.
    struct Look {
        bool inUse = false;
        bool action = true;
        QString actionTitle;
        bool remove = false;
        bool progress = false;
        double fraction = 0;
        bool progressLabel = false;
        QString progressText;
        // Said under the description: why a download failed, that the file
        // is damaged, or where a copy made by hand goes.
        QString note;
        bool operator==(const Look&) const = default;
    };
    // `damaged`: the file on disk failed its check; `retried`: the failure
    // shown follows a "Try again" on this row.
    static Look look(const ModelStore::Model& model, bool onDisk, bool isActive,
                     const std::optional<QString>& activeID, const ModelDownloads::State& state,
                     bool downloadsAvailable, bool damaged = false, bool retried = false);
    // Under a damaged file's description: what the row offers for it.
    static QString damagedNote(const ModelStore::Model& model, bool downloadsAvailable);

    // A question put to the user; answered with the index of the button
    // pressed (-1 when dismissed).
    struct Alert {
        QString message;
        QString informative;
        QStringList buttons;
        std::function<void(int)> answered;
    };

    ModelRow(const ModelStore::Model& model, ModelDownloads& store, bool isActive,
             std::function<void(const ModelStore::Model&)> onRemove, std::function<void(const QString&)> onUse,
             QWidget* parent = nullptr);

    const Look& shown() const { return shown_; }
    // The main button and the "Remove" link, as a click reaches them.
    void tapped();
    void tappedRemove();

    OutlineButton* actionButton() const { return action_; }
    TextButton* removeButton() const { return remove_; }

private:
    // The store whose transfer of this model the row shows and drives.
    ModelDownloads& source() const;
    void render(const ModelDownloads::State& state);
    void ask(const Alert& alert);
    // The file on disk is known to be damaged; checks it in the background
    // (then renders again) when nothing is known about it yet.
    bool damaged();

    ModelStore::Model model_;
    ModelDownloads& store_;
    bool isActive_ = false;
    std::function<void(const ModelStore::Model&)> onRemove_;
    std::function<void(const QString&)> onUse_;
    Look shown_;
    bool retried_ = false;
    bool checking_ = false;

    BrandLabel* progressLabel_ = nullptr;
    QWidget* inUse_ = nullptr;
    OutlineButton* action_ = nullptr;
    TextButton* remove_ = nullptr;
    QProgressBar* progress_ = nullptr;
    BrandLabel* note_ = nullptr;
    std::shared_ptr<void> watch_;
};
