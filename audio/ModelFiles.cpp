#include "audio/ModelFiles.h"

#include "audio/ModelDownloads.h"
#include "engine/ModelCheck.h"
#include "foundation/Paths.h"
#include "platform/Crypto.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ModelFiles {

namespace {

constexpr qint64 kReadSize = 4 * 1024 * 1024;
// A file this small is read whole in a moment, digest and all.
constexpr qint64 kCheapDigest = 1024 * 1024;

// One version of a file: a file replaced, rewritten or cut is another one.
struct Identity {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const QString& path)
{
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Identity{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                    quint64(info.st_ino)};
}

struct Digest {
    Identity identity;
    QString sha256;
};

struct Answer {
    Identity identity;
    std::optional<QString> problem;
};

std::mutex g_lock;
bool g_loaded = false;
std::map<QString, Digest> g_digests;  // by path; mirrored in the support folder
std::map<QString, Answer> g_answers;  // by path; this process only

QString recordPath() { return Paths::support() + QStringLiteral("/model-digests.json"); }

// Called with g_lock held.
void loadRecord()
{
    if (g_loaded)
        return;
    g_loaded = true;
    const auto bytes = platform::files::readAll(recordPath());
    if (!bytes)
        return;
    const QJsonObject files = QJsonDocument::fromJson(*bytes).object();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString sha = entry.value(QStringLiteral("sha256")).toString();
        if (sha.size() != 64)
            continue;
        // A size that is no whole count of bytes matches no file: the entry is dropped.
        const std::optional<qint64> size = platform::files::wholeNumber(entry.value(QStringLiteral("size")));
        if (!size)
            continue;
        Identity identity{*size, entry.value(QStringLiteral("mtimeNs")).toString().toLongLong(),
                          entry.value(QStringLiteral("inode")).toString().toULongLong()};
        g_digests[it.key()] = {identity, sha};
    }
}

// Called with g_lock held. Files that are gone are dropped from the record.
void saveRecord()
{
    QJsonObject files;
    for (const auto& [path, digest] : g_digests) {
        if (identityOf(path) != digest.identity)
            continue;
        files.insert(path, QJsonObject{{QStringLiteral("size"), QJsonValue(digest.identity.size)},
                                       {QStringLiteral("mtimeNs"), QString::number(digest.identity.mtimeNs)},
                                       {QStringLiteral("inode"), QString::number(digest.identity.inode)},
                                       {QStringLiteral("sha256"), digest.sha256}});
    }
    platform::files::writeAtomically(recordPath(), platform::files::prettyJson(files));
}

std::optional<QString> hashFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    platform::crypto::Sha256 digest;
    QByteArray buffer(kReadSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), kReadSize);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        digest.update(buffer.constData(), read);
    }
    return QString::fromLatin1(digest.finish().toHex());
}

// The file's digest, computed once per version.
std::optional<QString> digestOf(const QString& path)
{
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    {
        std::lock_guard lock(g_lock);
        loadRecord();
        const auto it = g_digests.find(path);
        if (it != g_digests.end() && it->second.identity == *identity)
            return it->second.sha256;
    }
    const auto sha = hashFile(path);
    // A file that changed while it was read gets no record.
    if (!sha || identityOf(path) != identity)
        return sha;
    std::lock_guard lock(g_lock);
    g_digests[path] = {*identity, *sha};
    saveRecord();
    return sha;
}

bool startsWithGgml(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("lmgg", 4);
}

std::optional<QString> layoutProblem(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("it cannot be read");
    pellix_engine::FileSource source(fd);
    const std::string problem = pellix_engine::checkModel(source);
    close(fd);
    if (problem.empty())
        return std::nullopt;
    return QString::fromStdString(problem);
}

} // namespace

bool digestMatches(const QString& path, const QString& sha256)
{
    const auto sha = digestOf(path);
    return sha && *sha == sha256.toLower();
}

std::optional<ModelStore::Model> catalogued(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    for (const ModelStore::Model& model : ModelStore::models()) {
        if (QDir::cleanPath(model.url()) == clean)
            return model;
    }
    if (QDir::cleanPath(ModelStore::languageModel().url()) == clean)
        return ModelStore::languageModel();
    return std::nullopt;
}

std::optional<QString> problem(const QString& path)
{
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    {
        std::lock_guard lock(g_lock);
        const auto it = g_answers.find(path);
        if (it != g_answers.end() && it->second.identity == *identity)
            return it->second.problem;
    }
    std::optional<QString> found;
    const auto model = catalogued(path);
    const auto expected = model ? ModelDownloads::expectedDigest(*model) : std::nullopt;
    if (expected && !digestMatches(path, *expected))
        found = QStringLiteral("its digest is not the catalogue's");
    else if (startsWithGgml(path))
        found = layoutProblem(path);
    if (identityOf(path) == identity) {
        std::lock_guard lock(g_lock);
        g_answers[path] = {*identity, found};
    }
    return found;
}

Verdict known(const QString& path)
{
    const auto identity = identityOf(path);
    if (!identity)
        return Verdict::unknown;
    std::lock_guard lock(g_lock);
    const auto it = g_answers.find(path);
    if (it == g_answers.end() || !(it->second.identity == *identity))
        return Verdict::unknown;
    return it->second.problem ? Verdict::damaged : Verdict::fit;
}

Verdict glance(const QString& path)
{
    const Verdict verdict = known(path);
    const auto identity = identityOf(path);
    if (verdict != Verdict::unknown || !identity)
        return verdict;
    std::optional<QString> found;
    if (startsWithGgml(path)) {
        const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Verdict::unknown;
        pellix_engine::FileSource source(fd);
        const std::string problem = pellix_engine::glanceModel(source);
        close(fd);
        if (!problem.empty())
            found = QString::fromStdString(problem);
    } else if (identity->size <= kCheapDigest) {
        // Too small to be a model's weights: the whole check is cheap.
        return problem(path) ? Verdict::damaged : Verdict::fit;
    } else if (const auto model = catalogued(path);
               model && QDir::cleanPath(model->url()) != QDir::cleanPath(ModelStore::languageModel().url())) {
        // A whisper model is a GGML file: no catalogue digest matches this one.
        found = QStringLiteral("not a GGML model file");
    }
    if (!found)
        return Verdict::unknown;
    if (identityOf(path) == identity) {
        std::lock_guard lock(g_lock);
        g_answers[path] = {*identity, found};
    }
    return Verdict::damaged;
}

QString damagedText(const ModelStore::Model& model)
{
    const QString damaged = QStringLiteral("%1’s file is damaged. ").arg(model.name);
    const bool download = ModelDownloads::available(model);
    if (ModelStore::shipped(model))
        return damaged + QStringLiteral("Reinstall Pellix to repair it.");
    if (model.bundled)
        return damaged + (download ? QStringLiteral("Download it again in Settings → Model.")
                                   : QStringLiteral("Replace it by hand: Settings → Model says where."));
    return damaged + (download ? QStringLiteral("Download it again or remove it in Settings → Model.")
                               : QStringLiteral("Remove it in Settings → Model, or replace it by hand."));
}

QString damagedSpoken(const ModelStore::Model& model)
{
    if (ModelStore::shipped(model))
        return QStringLiteral("The speech model's file is damaged. Reinstall Pellix to repair it.");
    if (ModelDownloads::available(model))
        return QStringLiteral("The speech model's file is damaged. Download it again in Settings, under Model.");
    return QStringLiteral("The speech model's file is damaged. Settings, under Model, says what to do.");
}

void resetForTesting()
{
    std::lock_guard lock(g_lock);
    g_loaded = false;
    g_digests.clear();
    g_answers.clear();
}

} // namespace ModelFiles
