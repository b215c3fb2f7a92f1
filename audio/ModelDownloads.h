// ModelDownloads: downloads one catalogue model at a time from the model
// download server, pauses and resumes the transfer, checks the arrived file
// and puts it into the models folder, telling its observers every change.
//
// On this desktop the transfer is a Range-resumable HTTP GET streamed into a
// partial file in the private staging folder inside the support folder
// (never a shared temporary folder), "Staging/pellix-<file>.part"; "resume
// data" is that partial file, its byte count and the reply's validator, kept
// beside it in "<part>.json", so a download started again after a restart
// continues where it stopped. It belongs to one model: a store starting
// another model drops its own. A transfer takes no more than the catalogue's
// size: a reply of another length is refused, a body running past it is cut,
// and it stops when the volume comes down to kKeepFree bytes free. The address the files come from is a build setting
// (PELLIX_MODEL_SERVER_URL, by default whisper.cpp's public model repository)
// with the file name appended; empty means this build downloads nothing and
// the model row says how to add a model by hand. Every file is checked
// against the catalogue's SHA-256 before it is placed.
//
// Several stores may live at once (the settings window's, the first-run
// setup's); each one runs its own transfer. The rest of the program learns
// about all of them through running(), handling() and watchAll(), so a
// model row shows a transfer another store started and the pill can say
// how far the first model has come. A store never starts a model another
// store is already fetching.
//
// Threads: start(), pause() and every state change happen on the main thread,
// which owns all fields; the body is written on the download thread, and the
// SHA-256 check and the move into place run on the serial queue
// "pellix.models", each handing its result back through Scheduler::onMain.
// Observers are called on the main thread, in the order of the changes. A
// file that fails the check never replaces a model already in place.
#pragma once

#include "audio/ModelStore.h"
#include "platform/FileDownload.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ModelDownloads {
public:
    struct State {
        enum class Kind { idle, downloading, paused, failed, done };
        Kind kind = Kind::idle;
        qint64 received = 0; // downloading, paused
        qint64 total = 0;    // downloading
        QString message;     // failed

        static State idle() { return {}; }
        static State downloading(qint64 received, qint64 total) { return {Kind::downloading, received, total, {}}; }
        static State paused(qint64 received) { return {Kind::paused, received, 0, {}}; }
        static State failed(const QString& message) { return {Kind::failed, 0, 0, message}; }
        static State done() { return {Kind::done, 0, 0, {}}; }
        bool operator==(const State&) const = default;
    };
    using Observer = std::function<void(const State&)>;

    explicit ModelDownloads(platform::Scheduler& scheduler = platform::Scheduler::shared());
    ~ModelDownloads();
    ModelDownloads(const ModelDownloads&) = delete;
    ModelDownloads& operator=(const ModelDownloads&) = delete;

    // Starts or resumes the model's download; ignored while one runs.
    void start(const ModelStore::Model& model);
    // Pauses the running transfer, keeping what arrived; nothing when none runs.
    void pause();

    const State& state() const { return state_; }
    const std::optional<QString>& activeID() const { return activeID_; }
    // Appended to, never removed; each is called on the main thread.
    void addObserver(Observer observer) { observers_.push_back(std::move(observer)); }

    // Whether a file is acceptable as the model: its SHA-256 when the model
    // has one (streamed in 4 MiB reads), else the GGML magic and more than
    // 95 % of the catalogue size.
    static bool verify(const QString& file, const ModelStore::Model& model);
    // The digest a file of the model must have: the catalogue's (or, for a
    // test server on this computer, the test's).
    static std::optional<QString> expectedDigest(const ModelStore::Model& model);

    // The address the files are fetched from, ending in "/" (the file name
    // is appended); empty: this build downloads nothing.
    static QString serverAddress();
    static bool available() { return !serverAddress().isEmpty(); }
    static QUrl fileAddress(const ModelStore::Model& model);
    // Whether this build can download the model: from its own address, or
    // from the server.
    static bool available(const ModelStore::Model& model) { return model.address || available(); }
    // What the row says when this build downloads nothing.
    static QString unavailableText(const ModelStore::Model& model);
    static void setServerForTesting(const std::optional<QString>& address);

    // The failure texts observers receive.
    static QString pausedByOwnerText();
    static QString couldNotSaveText();
    // A write that failed for want of room: how much more the download needs.
    static QString diskFullText(qint64 needed);
    static QString notIntactText();
    static QString notInPlaceText();
    static QString noConnectionText();
    // Offline, for this model: the language model is optional, so Pellix
    // does not need it to work; a speech model gets the text above.
    static QString noConnectionText(const ModelStore::Model& model);
    static QString stoppedText();
    static QString unavailableShortText();
    static QString wrongSizeText();
    static QString lowSpaceText();
    // Where a copy of the model made by hand goes, in one sentence.
    static QString byHandText(const ModelStore::Model& model);

    // Free space a transfer leaves on the volume; tests change it.
    static constexpr qint64 kKeepFree = 100'000'000;
    qint64 keepFree = kKeepFree;

    // Removes what killed or abandoned transfers left in the staging folder,
    // keeping each catalogue model's partial file and its resume record.
    // Called once at start, before any store exists.
    static void sweepStaging();

    // ---- Every store of the process ----------------------------------------
    struct Transfer {
        QString modelID;
        QString name;
        State state;
    };
    // The transfer of the smallest model being downloaded now, by any store;
    // callable from any thread.
    static std::optional<Transfer> running();
    // The store whose transfer a row of the model should show and act on:
    // `preferred` when it has dealt with the model, else a store that is
    // downloading it, holds it paused or failed on it, else `preferred`.
    // Main thread.
    static ModelDownloads* handling(const QString& modelID, ModelDownloads* preferred);
    // Called on the main thread after every change of any store, until the
    // returned token is dropped.
    static std::shared_ptr<void> watchAll(std::function<void()> watcher);
    // How far a transfer has come, 0 to 100 (0 without a total).
    static int percent(const State& state);
    // What a take says when no speech model is on disk: how far the first
    // one has come, or where to get one. Callable from any thread.
    static QString noModelText();

    // The free-space test before a start (ModelStore::spaceProblem) and the
    // owner controls' word on downloads; tests replace them.
    std::function<std::optional<QString>(const ModelStore::Model&)> spaceProblem;
    std::function<bool()> downloadsAllowed;

private:
    struct Resume {
        QString modelID;
        QString partial;
        qint64 received = 0;
        QByteArray validator;
    };

    void update(State state);
    void progress(quint64 transfer, qint64 received, qint64 total);
    void finished(quint64 transfer, const platform::FileDownloadResult& result);
    void placed(quint64 transfer, const State& outcome);
    // Why a write failed, as the user is told: the disk full, or the file not saved.
    QString writeFailedText(qint64 kept) const;
    void dropResume();
    void saveResume() const;

    platform::Scheduler& scheduler_;
    platform::QueuePtr queue_;
    std::vector<Observer> observers_;
    State state_;
    std::optional<QString> activeID_;
    std::optional<ModelStore::Model> target_;
    std::shared_ptr<platform::FileDownload> task_;
    bool checking_ = false;    // the arrived file is being checked and moved
    quint64 transfer_ = 0;     // events of an older transfer are ignored
    std::optional<Resume> resume_;
    qint64 lastReceived_ = 0;
    QByteArray validator_;
    std::shared_ptr<ModelDownloads*> self_;
};
