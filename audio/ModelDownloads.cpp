#include "audio/ModelDownloads.h"

#include "foundation/OwnerControls.h"
#include "foundation/Paths.h"
#include "platform/Crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <mutex>

#ifndef PELLIX_MODEL_SERVER_URL
#define PELLIX_MODEL_SERVER_URL ""
#endif

namespace {

using Model = ModelStore::Model;
using State = ModelDownloads::State;
using Outcome = platform::FileDownloadResult::Outcome;

constexpr qint64 kReadSize = 4 * 1024 * 1024;

std::mutex g_serverMutex;
std::optional<QString> g_serverOverride;

// rename(2): replaces whatever is at the destination in one step, so a good
// model in place is only ever swapped for a checked one.
bool moveOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The check and the move into place, on the models queue. The staging folder
// is held until the job is done, even when the store has gone.
State checkAndPlace(const Model& model, const QString& partial, const std::shared_ptr<QTemporaryDir>& staging)
{
    const QString staged = staging->filePath(QStringLiteral("pellix-") + model.file);
    QFile::remove(staged);
    if (!moveOver(partial, staged))
        return State::failed(ModelDownloads::couldNotSaveText());
    if (!ModelDownloads::verify(staged, model)) {
        QFile::remove(staged);
        return State::failed(ModelDownloads::notIntactText());
    }
    const QString target = model.url();
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !moveOver(staged, target))
        return State::failed(ModelDownloads::notInPlaceText());
    return State::done();
}

} // namespace

ModelDownloads::ModelDownloads(platform::Scheduler& scheduler)
    : spaceProblem([](const Model& model) { return ModelStore::spaceProblem(model); })
    , downloadsAllowed([] {
        return OwnerControls::allows(OwnerControls::Feature::modelDownloads, OwnerControls::current(),
                                     OwnerControls::appVersion());
    })
    , scheduler_(scheduler)
    , queue_(scheduler.makeQueue(QStringLiteral("pellix.models")))
    , self_(std::make_shared<ModelDownloads*>(this))
{
}

ModelDownloads::~ModelDownloads()
{
    if (task_)
        task_->cancel();
    *self_ = nullptr;
}

QString ModelDownloads::serverAddress()
{
    std::lock_guard lock(g_serverMutex);
    QString base = g_serverOverride ? *g_serverOverride : QStringLiteral(PELLIX_MODEL_SERVER_URL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

void ModelDownloads::setServerForTesting(const std::optional<QString>& address)
{
    std::lock_guard lock(g_serverMutex);
    g_serverOverride = address;
}

QString ModelDownloads::unavailableText(const Model& model)
{
    return QStringLiteral("This build of Pellix doesn’t download models. To add %1 by hand, put %2 in %3.")
        .arg(model.name, model.file, QDir::toNativeSeparators(Paths::modelsDir()));
}

QString ModelDownloads::pausedByOwnerText()
{
    return QStringLiteral("Downloads are paused for a little while. Pellix keeps working with what's installed.");
}
QString ModelDownloads::couldNotSaveText() { return QStringLiteral("Couldn't save the download."); }
QString ModelDownloads::notIntactText() { return QStringLiteral("That download didn't arrive intact. Try again."); }
QString ModelDownloads::notInPlaceText() { return QStringLiteral("Couldn't put the model in place."); }
QString ModelDownloads::noConnectionText()
{
    return QStringLiteral("No connection. Pellix needs this one download to work.");
}
QString ModelDownloads::stoppedText() { return QStringLiteral("That download stopped. Try again."); }
QString ModelDownloads::unavailableShortText() { return QStringLiteral("Not in this build"); }

void ModelDownloads::update(State state)
{
    state_ = state;
    std::weak_ptr<ModelDownloads*> weak = self_;
    scheduler_.onMain([weak, state] {
        const auto self = weak.lock();
        if (!self || !*self)
            return;
        // Observers appended meanwhile are called too; none is ever removed.
        for (std::size_t i = 0; i < (*self)->observers_.size(); ++i) {
            (*self)->observers_[i](state);
            if (!*self)
                return;
        }
    });
}

QString ModelDownloads::stagingDir()
{
    if (!staging_ || !staging_->isValid()) {
        const QString parent = Paths::support() + QStringLiteral("/Staging");
        QDir().mkpath(parent);
        QFile::setPermissions(Paths::support(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        staging_ = std::make_shared<QTemporaryDir>(parent + QStringLiteral("/models-XXXXXX"));
    }
    return staging_->isValid() ? staging_->path() : QString();
}

QString ModelDownloads::partialFile(const Model& model)
{
    const QString dir = stagingDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/pellix-") + model.file + QStringLiteral(".part");
}

void ModelDownloads::dropResume()
{
    if (resume_)
        QFile::remove(resume_->partial);
    resume_.reset();
}

void ModelDownloads::start(const Model& model)
{
    if (task_ || checking_)
        return;
    if (!available(model)) {
        update(State::failed(unavailableText(model)));
        return;
    }
    if (const auto problem = spaceProblem ? spaceProblem(model) : std::nullopt) {
        update(State::failed(*problem));
        return;
    }
    if (downloadsAllowed && !downloadsAllowed()) {
        update(State::failed(pausedByOwnerText()));
        return;
    }
    // What was kept belongs to one model only.
    if (resume_ && resume_->modelID != model.id)
        dropResume();
    target_ = model;
    activeID_ = model.id;

    QString partial;
    qint64 offset = 0;
    QByteArray validator;
    if (resume_) {
        partial = resume_->partial;
        offset = QFileInfo(partial).size();
        validator = resume_->validator;
        resume_.reset();
    } else {
        partial = partialFile(model);
        if (partial.isEmpty()) {
            update(State::failed(couldNotSaveText()));
            return;
        }
        QFile::remove(partial);
    }
    lastReceived_ = offset;
    validator_ = validator;

    const quint64 transfer = ++transfer_;
    std::weak_ptr<ModelDownloads*> weak = self_;
    auto onMain = [this, weak](std::function<void(ModelDownloads&)> job) {
        scheduler_.onMain([weak, job = std::move(job)] {
            const auto self = weak.lock();
            if (self && *self)
                job(**self);
        });
    };
    platform::FileDownloadHandlers handlers;
    handlers.responded = [onMain, transfer](const QByteArray& validator) {
        onMain([transfer, validator](ModelDownloads& store) {
            if (store.transfer_ == transfer)
                store.validator_ = validator;
        });
    };
    handlers.progress = [onMain, transfer](qint64 received, qint64 total) {
        onMain([transfer, received, total](ModelDownloads& store) { store.progress(transfer, received, total); });
    };
    handlers.finished = [onMain, transfer](const platform::FileDownloadResult& result) {
        onMain([transfer, result](ModelDownloads& store) { store.finished(transfer, result); });
    };
    update(State::downloading(lastReceived_, model.bytes));
    const QUrl url(model.address ? *model.address : serverAddress() + QStringLiteral("/v1/") + model.file);
    task_ = platform::startFileDownload(url, partial, offset, validator, std::move(handlers));
    resume_ = Resume{model.id, partial, offset, validator};
}

void ModelDownloads::pause()
{
    if (!task_)
        return;
    task_->cancel();
    task_.reset();
    ++transfer_;
    if (resume_) {
        // The partial file holds every byte that arrived.
        resume_->received = QFileInfo(resume_->partial).size();
        resume_->validator = validator_;
        lastReceived_ = resume_->received;
    }
    update(State::paused(lastReceived_));
}

void ModelDownloads::progress(quint64 transfer, qint64 received, qint64 total)
{
    if (transfer != transfer_ || !task_)
        return;
    if (total <= 0)
        total = target_ ? target_->bytes : 0;
    lastReceived_ = received;
    update(State::downloading(received, total));
}

void ModelDownloads::finished(quint64 transfer, const platform::FileDownloadResult& result)
{
    if (transfer != transfer_ || !target_)
        return;
    task_.reset();
    if (result.outcome == Outcome::complete) {
        const Model model = *target_;
        const QString partial = resume_ ? resume_->partial : QString();
        resume_.reset();
        checking_ = true;
        std::weak_ptr<ModelDownloads*> weak = self_;
        platform::Scheduler* scheduler = &scheduler_;
        queue_->async([weak, scheduler, model, partial, staging = staging_, transfer] {
            const State outcome = checkAndPlace(model, partial, staging);
            scheduler->onMain([weak, outcome, transfer] {
                const auto self = weak.lock();
                if (self && *self)
                    (*self)->placed(transfer, outcome);
            });
        });
        return;
    }
    // Bytes that arrived are kept for the next start, unless the server said
    // the range makes no sense any more.
    if (resume_) {
        resume_->received = result.received;
        resume_->validator = result.validator.isEmpty() ? validator_ : result.validator;
        if (result.status == 416 || result.received <= 0)
            dropResume();
    }
    lastReceived_ = resume_ ? resume_->received : 0;
    switch (result.outcome) {
    case Outcome::noConnection:
        update(State::failed(noConnectionText()));
        break;
    case Outcome::writeFailed:
        update(State::failed(couldNotSaveText()));
        break;
    default:
        update(State::failed(stoppedText()));
        break;
    }
}

void ModelDownloads::placed(quint64 transfer, const State& outcome)
{
    if (transfer != transfer_)
        return;
    checking_ = false;
    update(outcome);
}

bool ModelDownloads::verify(const QString& path, const Model& model)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (model.sha256) {
        platform::crypto::Sha256 digest;
        QByteArray buffer(kReadSize, Qt::Uninitialized);
        for (;;) {
            const qint64 read = file.read(buffer.data(), kReadSize);
            if (read <= 0)
                break;
            digest.update(buffer.constData(), read);
        }
        return QString::fromLatin1(digest.finish().toHex()) == *model.sha256;
    }
    const QByteArray magic = file.read(4);
    if (magic != QByteArray("\x6C\x6D\x67\x67", 4))
        return false;
    const qint64 size = QFileInfo(path).size();
    return size > model.bytes * 95 / 100;
}
