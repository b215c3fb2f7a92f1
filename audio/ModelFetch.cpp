#include "audio/ModelFetch.h"

#include <QFileInfo>


namespace {

using Kind = ModelDownloads::State::Kind;

bool onDisk(const ModelStore::Model& model) { return QFileInfo(model.url()).isFile(); }

// "Quick", "Quick and Clear", "Quick, Clear and Sharp".
QString joined(const QStringList& names)
{
    if (names.size() < 2)
        return names.value(0);
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
           + names.last();
}

// The store's message without its own closing "Try again." or "Try again
// later.": the line says where to.
QString reason(QString message)
{
    for (const QLatin1String tail : {QLatin1String(" Try again."), QLatin1String(" Try again later.")})
        if (message.endsWith(tail))
            message.chop(tail.size());
    return message;
}

} // namespace

ModelFetch::ModelFetch(ModelDownloads& store, QStringList ids)
    : store_(store), ids_(std::move(ids)), self_(std::make_shared<ModelFetch*>(this))
{
    std::weak_ptr<ModelFetch*> weak = self_;
    // Every change of any store may be the moment to go on: this store's
    // model arrived, or another store's transfer of the next model ended.
    watch_ = ModelDownloads::watchAll([weak] {
        const auto self = weak.lock();
        if (self && *self)
            (*self)->advance();
    });
}

ModelFetch::~ModelFetch() { *self_ = nullptr; }

void ModelFetch::start()
{
    started_ = true;
    halted_ = false;
    waitedFor_.clear();
    advance(true);
}

void ModelFetch::advance(bool asked)
{
    if (!started_)
        return;
    const Kind kind = store_.state().kind;
    if (!asked) {
        // A failure halts the fetch until it is asked again or the store's
        // transfer is started again (its row's "Try again"). The store's
        // state says so, never a notice, which may be older than the state.
        if (kind == Kind::failed)
            return;
        if (halted_) {
            // Halted by another store's failure: its "Try again" picks the fetch back up.
            const ModelDownloads* other = ModelDownloads::handling(waitedFor_, nullptr);
            if (!other || other == &store_ || other->state().kind != Kind::downloading)
                return;
            halted_ = false;
        }
    }
    if (kind == Kind::downloading || kind == Kind::paused)
        return;
    for (const QString& id : ids_) {
        const ModelStore::Model& model = ModelStore::model(id);
        if (onDisk(model))
            continue;
        const ModelDownloads* other = ModelDownloads::handling(model.id, nullptr);
        if (other && other != &store_) {
            if (other->state().kind != Kind::failed) {
                waitedFor_ = model.id; // someone else is on it; its end brings us back here
                return;
            }
            // The transfer waited for failed: its store says why, and asking
            // the server again at once would only fail again.
            if (!asked && waitedFor_ == model.id) {
                halted_ = true;
                return;
            }
        }
        waitedFor_.clear();
        store_.start(model);
        return;
    }
}

QString ModelFetch::line() const
{
    QStringList in;
    for (const QString& id : ids_) {
        const ModelStore::Model& model = ModelStore::model(id);
        if (onDisk(model))
            in << model.name;
    }
    const QString ready = in.isEmpty() ? QString()
                                       : joined(in) + (in.size() == 1 ? QStringLiteral(" is ready. ")
                                                                      : QStringLiteral(" are ready. "));
    // The transfer of ours or another store's that is on its way now.
    for (const QString& id : ids_) {
        const ModelStore::Model& model = ModelStore::model(id);
        if (onDisk(model))
            continue;
        const ModelDownloads& source = *ModelDownloads::handling(model.id, &store_);
        if (source.activeID() != model.id)
            continue;
        const ModelDownloads::State& state = source.state();
        const int percent = ModelDownloads::percent(state);
        switch (state.kind) {
        case Kind::downloading:
            if (in.isEmpty())
                return QStringLiteral("Downloading %1, your speech model: %2%").arg(model.name).arg(percent);
            return ready + QStringLiteral("Downloading %1 for sharper results: %2%").arg(model.name).arg(percent);
        case Kind::paused:
            return ready + QStringLiteral("%1’s download is paused; resume it in Settings → Model.").arg(model.name);
        case Kind::failed:
            // Offline, the other way in: a copy made by hand.
            if (state.message == ModelDownloads::noConnectionText())
                return ready + QStringLiteral("%1 didn’t finish downloading: there’s no connection. ").arg(model.name)
                       + ModelDownloads::byHandText(model);
            return ready + QStringLiteral("%1 didn’t finish downloading. ").arg(model.name) + reason(state.message)
                   + QStringLiteral(" Try again in Settings → Model.");
        case Kind::idle:
        case Kind::done:
            break;
        }
    }
    if (!in.isEmpty())
        return ready.trimmed();
    return ModelDownloads::noModelText();
}
