#include "audio/ModelDownloads.h"

#include "foundation/OwnerControls.h"
#include "foundation/Paths.h"
#include "platform/Crypto.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <unistd.h>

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

// Every live store and what it is doing, for the rest of the program.
struct Entry {
    ModelDownloads* store = nullptr;
    QString modelID;
    QString name;
    qint64 bytes = 0;
    State state;
};
std::mutex g_registryMutex;
std::vector<Entry> g_registry;
// Main thread only.
std::vector<std::weak_ptr<std::function<void()>>> g_watchers;

bool onThisComputer(const QUrl& url)
{
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QString withSlash(QString address)
{
    if (!address.isEmpty() && !address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

// A test on this computer may serve its own files: an address in the
// environment and the digests of its files are taken, but only for a
// server on the loopback address, so nothing fetched from elsewhere is
// ever checked against anything but the catalogue.
QString testServer()
{
    const QString address = withSlash(qEnvironmentVariable("PELLIX_MODEL_SERVER_URL"));
    return !address.isEmpty() && onThisComputer(QUrl(address)) ? address : QString();
}

Model withTestDigest(Model model)
{
    if (!onThisComputer(QUrl(ModelDownloads::serverAddress())))
        return model;
    // "file=hex,file=hex"
    const QStringList pairs = qEnvironmentVariable("PELLIX_TEST_MODEL_SHA256").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0 && pair.left(equals).trimmed() == model.file)
            model.sha256 = pair.mid(equals + 1).trimmed().toLower();
    }
    return model;
}

// rename(2): replaces whatever is at the destination in one step, so a good
// model in place is only ever swapped for a checked one.
bool moveOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString stagingDir() { return Paths::support() + QStringLiteral("/Staging"); }

QString partialFile(const Model& model)
{
    return stagingDir() + QStringLiteral("/pellix-") + model.file + QStringLiteral(".part");
}

QString resumeRecord(const QString& partial) { return partial + QStringLiteral(".json"); }

// The check and the move into place, on the models queue.
State checkAndPlace(const Model& model, const QString& partial)
{
    const QString staged = stagingDir() + QStringLiteral("/pellix-") + model.file;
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
    std::lock_guard lock(g_registryMutex);
    g_registry.push_back({this, {}, {}, 0, State::idle()});
}

ModelDownloads::~ModelDownloads()
{
    if (task_)
        task_->cancel();
    *self_ = nullptr;
    std::lock_guard lock(g_registryMutex);
    std::erase_if(g_registry, [this](const Entry& entry) { return entry.store == this; });
}

QString ModelDownloads::serverAddress()
{
    std::lock_guard lock(g_serverMutex);
    if (g_serverOverride)
        return withSlash(*g_serverOverride);
    const QString test = testServer();
    return test.isEmpty() ? withSlash(QStringLiteral(PELLIX_MODEL_SERVER_URL)) : test;
}

QUrl ModelDownloads::fileAddress(const Model& model)
{
    if (model.address)
        return QUrl(*model.address);
    return QUrl(serverAddress() + QString::fromLatin1(QUrl::toPercentEncoding(model.file)));
}

void ModelDownloads::setServerForTesting(const std::optional<QString>& address)
{
    std::lock_guard lock(g_serverMutex);
    g_serverOverride = address;
}

QString ModelDownloads::unavailableText(const Model& model)
{
    return QStringLiteral("This build of Pellix doesn’t download models. ") + byHandText(model);
}

QString ModelDownloads::pausedByOwnerText()
{
    return QStringLiteral("Downloads are paused for a little while. Pellix keeps working with what's installed.");
}
QString ModelDownloads::couldNotSaveText() { return QStringLiteral("Couldn't save the download."); }
QString ModelDownloads::diskFullText(qint64 needed)
{
    return QStringLiteral("The disk is full, so the download stopped. It needs %1 more: free that much and try again.")
        .arg(ModelStore::byteCount(needed));
}
QString ModelDownloads::notIntactText() { return QStringLiteral("That download didn't arrive intact. Try again."); }
QString ModelDownloads::notInPlaceText() { return QStringLiteral("Couldn't put the model in place."); }
QString ModelDownloads::noConnectionText()
{
    return QStringLiteral("No connection. Pellix needs this one download to work.");
}
QString ModelDownloads::noConnectionText(const ModelStore::Model& model)
{
    if (model.id != ModelStore::languageModel().id)
        return noConnectionText();
    return QStringLiteral("No connection. Pellix works without this download; Polished text and requests in your own "
                          "words use it once it’s here.");
}
QString ModelDownloads::stoppedText() { return QStringLiteral("That download stopped. Try again."); }
QString ModelDownloads::unavailableShortText() { return QStringLiteral("Not in this build"); }
QString ModelDownloads::wrongSizeText()
{
    return QStringLiteral("The server sent a file of the wrong size, so Pellix stopped. Try again later.");
}
QString ModelDownloads::lowSpaceText()
{
    return QStringLiteral("The disk is nearly full, so the download stopped. Free some space and try again.");
}
QString ModelDownloads::byHandText(const Model& model)
{
    // A word joiner after each hyphen: the file's name never wraps inside
    // ("ggml-" at the end of one line, the rest on the next).
    QString file = model.file;
    file.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
    return QStringLiteral("To add %1 by hand, put %2 in %3.")
        .arg(model.name, file, QDir::toNativeSeparators(Paths::modelsDir()));
}

void ModelDownloads::update(State state)
{
    state_ = state;
    {
        std::lock_guard lock(g_registryMutex);
        for (Entry& entry : g_registry) {
            if (entry.store != this)
                continue;
            entry.modelID = activeID_.value_or(QString());
            entry.name = target_ ? target_->name : QString();
            entry.bytes = target_ ? target_->bytes : 0;
            entry.state = state;
        }
    }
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
        std::erase_if(g_watchers, [](const auto& watcher) { return watcher.expired(); });
        const auto watchers = g_watchers;
        for (const auto& weakWatcher : watchers)
            if (const auto watcher = weakWatcher.lock())
                (*watcher)();
    });
}

std::optional<ModelDownloads::Transfer> ModelDownloads::running()
{
    std::lock_guard lock(g_registryMutex);
    const Entry* smallest = nullptr;
    for (const Entry& entry : g_registry)
        if (entry.state.kind == State::Kind::downloading && (!smallest || entry.bytes < smallest->bytes))
            smallest = &entry;
    if (!smallest)
        return std::nullopt;
    return Transfer{smallest->modelID, smallest->name, smallest->state};
}

ModelDownloads* ModelDownloads::handling(const QString& modelID, ModelDownloads* preferred)
{
    if (preferred && preferred->activeID_ == modelID && preferred->state_.kind != State::Kind::idle)
        return preferred;
    std::lock_guard lock(g_registryMutex);
    for (const Entry& entry : g_registry) {
        const State::Kind kind = entry.state.kind;
        if (entry.store != preferred && entry.modelID == modelID
            && (kind == State::Kind::downloading || kind == State::Kind::paused || kind == State::Kind::failed))
            return entry.store;
    }
    return preferred;
}

std::shared_ptr<void> ModelDownloads::watchAll(std::function<void()> watcher)
{
    auto held = std::make_shared<std::function<void()>>(std::move(watcher));
    g_watchers.push_back(held);
    return held;
}

int ModelDownloads::percent(const State& state)
{
    const double fraction = state.total < 1 ? 0 : double(state.received) / double(state.total);
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
}

QString ModelDownloads::noModelText()
{
    if (const auto transfer = running())
        return QStringLiteral("No speech model yet: downloading %1, %2%").arg(transfer->name).arg(percent(transfer->state));
    return QStringLiteral("No speech model: add one in Settings → Model");
}

void ModelDownloads::dropResume()
{
    if (resume_) {
        QFile::remove(resume_->partial);
        QFile::remove(resumeRecord(resume_->partial));
    }
    resume_.reset();
}

// The validator beside the partial file, for a start after a restart.
void ModelDownloads::saveResume() const
{
    if (!resume_)
        return;
    const QJsonObject record{{QStringLiteral("model"), resume_->modelID},
                             {QStringLiteral("validator"), QString::fromLatin1(resume_->validator)}};
    platform::files::writeAtomically(resumeRecord(resume_->partial), platform::files::compactJson(record));
}

namespace {

// What a transfer writes in the staging folder: "pellix-<model file>", its
// ".part" and the ".part.json" resume record (with that record's write
// temporaries); earlier versions kept them in a folder "models-XXXXXX".
bool stagedByUs(const QString& name)
{
    static const QRegularExpression staged(QStringLiteral(R"(^pellix-.+\.bin(\.part(\.json)?)?$)"));
    const std::optional<QString> temporaryFor = platform::files::temporaryOf(name);
    return staged.match(temporaryFor.value_or(name)).hasMatch();
}

bool earlierStagingFolder(const QFileInfo& entry)
{
    static const QRegularExpression name(QStringLiteral(R"(^models-[A-Za-z0-9]{6}$)"));
    return name.match(entry.fileName()).hasMatch() && entry.isDir() && !entry.isSymLink()
           && entry.ownerId() == ::getuid();
}

} // namespace

void ModelDownloads::sweepStaging()
{
    QDir dir(stagingDir());
    if (!dir.exists())
        return;
    QStringList kept;
    for (const Model& model : ModelStore::models()) {
        const QString partial = partialFile(model);
        const QFileInfo info(partial);
        if (info.isFile() && info.size() <= model.bytes && QFileInfo(resumeRecord(partial)).isFile())
            kept << info.fileName() << QFileInfo(resumeRecord(partial)).fileName();
    }
    // Only this program's own files: whatever else is in the folder (a
    // user's file, a link, a pipe, another user's file) stays as it is.
    const auto sweep = [](const QDir& folder, const QStringList& keep) {
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (!keep.contains(name) && stagedByUs(name))
                platform::files::removeOwnFile(folder.filePath(name));
    };
    sweep(dir, kept);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (earlierStagingFolder(entry)) {
            sweep(QDir(entry.absoluteFilePath()), {});
            dir.rmdir(entry.fileName()); // only when nothing else is in it
        }
}

void ModelDownloads::start(const Model& catalogued)
{
    if (task_ || checking_)
        return;
    // One model, one transfer: another store already fetching it goes on alone.
    if (const ModelDownloads* other = handling(catalogued.id, nullptr);
        other && other != this && other->state_.kind == State::Kind::downloading)
        return;
    const Model model = withTestDigest(catalogued);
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

    QString partial = partialFile(model);
    qint64 offset = 0;
    QByteArray validator;
    if (resume_) {
        partial = resume_->partial;
        offset = QFileInfo(partial).size();
        validator = resume_->validator;
        resume_.reset();
    } else if (const auto record = platform::files::readAll(resumeRecord(partial))) {
        // Kept by an earlier run of the program.
        const QJsonObject kept = QJsonDocument::fromJson(*record).object();
        offset = QFileInfo(partial).size();
        validator = kept.value(QStringLiteral("validator")).toString().toLatin1();
        if (kept.value(QStringLiteral("model")).toString() != model.id || offset > model.bytes)
            offset = 0;
    }
    if (offset == 0) {
        QFile::remove(partial);
        validator.clear();
    }
    if (!platform::files::makePrivateDir(stagingDir())) {
        update(State::failed(couldNotSaveText()));
        return;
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
            if (store.transfer_ != transfer)
                return;
            store.validator_ = validator;
            if (store.resume_) {
                store.resume_->validator = validator;
                store.saveResume();
            }
        });
    };
    handlers.progress = [onMain, transfer](qint64 received, qint64 total) {
        onMain([transfer, received, total](ModelDownloads& store) { store.progress(transfer, received, total); });
    };
    handlers.finished = [onMain, transfer](const platform::FileDownloadResult& result) {
        onMain([transfer, result](ModelDownloads& store) { store.finished(transfer, result); });
    };
    update(State::downloading(lastReceived_, model.bytes));
    resume_ = Resume{model.id, partial, offset, validator};
    saveResume();
    // A test server's own files are not the catalogue's size.
    const qint64 size = model.sha256 == catalogued.sha256 ? model.bytes : 0;
    task_ = platform::startFileDownload(fileAddress(model), partial, offset, validator, std::move(handlers),
                                        {size, keepFree});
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
        saveResume();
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
        if (resume_)
            QFile::remove(resumeRecord(resume_->partial));
        resume_.reset();
        checking_ = true;
        std::weak_ptr<ModelDownloads*> weak = self_;
        platform::Scheduler* scheduler = &scheduler_;
        queue_->async([weak, scheduler, model, partial, transfer] {
            const State outcome = checkAndPlace(model, partial);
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
        if (result.status == 416 || result.received <= 0 || result.outcome == Outcome::wrongSize)
            dropResume();
        else
            saveResume();
    }
    lastReceived_ = resume_ ? resume_->received : 0;
    switch (result.outcome) {
    case Outcome::noConnection:
        update(State::failed(target_ ? noConnectionText(*target_) : noConnectionText()));
        break;
    case Outcome::writeFailed:
        update(State::failed(writeFailedText(lastReceived_)));
        break;
    case Outcome::wrongSize:
        update(State::failed(wrongSizeText()));
        break;
    case Outcome::lowSpace:
        update(State::failed(lowSpaceText()));
        break;
    default:
        update(State::failed(stoppedText()));
        break;
    }
}

QString ModelDownloads::writeFailedText(qint64 kept) const
{
    // The rest of the file and the margin a transfer leaves must fit: when
    // they do not, the disk is what stopped it.
    const std::optional<qint64> available = ModelStore::availableBytes();
    const qint64 rest = target_ ? std::max<qint64>(target_->bytes - kept, 0) : 0;
    if (available && rest > 0 && *available < rest + keepFree)
        return diskFullText(rest + keepFree - *available);
    return couldNotSaveText();
}

void ModelDownloads::placed(quint64 transfer, const State& outcome)
{
    if (transfer != transfer_)
        return;
    checking_ = false;
    update(outcome);
}

std::optional<QString> ModelDownloads::expectedDigest(const Model& model) { return withTestDigest(model).sha256; }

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
