#include "settings_window/ModelRow.h"

#include "audio/ModelFiles.h"
#include "platform/Scheduler.h"
#include "presentation/Brand.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/Dialogs.h"
#include "presentation/kit/ViewFactories.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>

#include <cmath>

namespace {

using Kind = ModelDownloads::State::Kind;

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(int(std::lround(size)));
    font.setWeight(weight);
    return font;
}

// The "In use" pill: the accent with its ink, drawn anew on every paint.
class InUsePill final : public QWidget {
public:
    InUsePill()
    {
        setFixedSize(112, 30);
        setAccessibleName(QStringLiteral("In use"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::accent());
        p.drawRoundedRect(rect(), 12, 12);
        p.setPen(Brand::accentInk());
        p.setFont(systemFont(12.5, QFont::DemiBold));
        const QString text = p.fontMetrics().elidedText(QStringLiteral("In use"), Qt::ElideRight, width() - 8);
        p.drawText(rect(), Qt::AlignCenter, text);
    }
};

} // namespace

QString ModelRow::damagedNote(const ModelStore::Model& model, bool downloadsAvailable)
{
    // Only what the row offers: the copy a package installed is neither
    // removed nor downloaded over, and Quick has no "Remove".
    const QString damaged = QStringLiteral("This file is damaged, so Pellix doesn’t use it.");
    if (ModelStore::shipped(model))
        return damaged + QStringLiteral(" It came with Pellix: reinstall Pellix to repair it.");
    if (model.bundled)
        return downloadsAvailable ? damaged + QStringLiteral(" Download it again.") : damaged;
    return damaged + (downloadsAvailable ? QStringLiteral(" Download it again, or remove it.")
                                         : QStringLiteral(" Remove it, or replace it by hand."));
}

ModelRow::Look ModelRow::look(const ModelStore::Model& model, bool onDisk, bool isActive,
                              const std::optional<QString>& activeID, const ModelDownloads::State& state,
                              bool downloadsAvailable, bool damaged, bool retried)
{
    Look look;
    damaged = damaged && onDisk;
    if (onDisk && !damaged) {
        if (isActive) {
            look.action = false;
            look.inUse = true;
        } else {
            look.actionTitle = QStringLiteral("Use");
            look.remove = !model.bundled;
        }
        return look;
    }
    if (damaged) {
        look.progressLabel = true;
        look.progressText = QStringLiteral("Damaged");
        look.note = damagedNote(model, downloadsAvailable);
        look.remove = !model.bundled;
        if (ModelStore::shipped(model)) {
            look.action = false;
            return look;
        }
    }
    if (!downloadsAvailable) {
        look.action = false;
        look.progressLabel = true;
        look.progressText = damaged ? QStringLiteral("Damaged") : ModelDownloads::unavailableShortText();
        look.note = damaged ? look.note + QLatin1Char(' ') + ModelDownloads::byHandText(model)
                            : ModelDownloads::unavailableText(model);
        return look;
    }
    look.actionTitle = damaged ? QStringLiteral("Download again") : QStringLiteral("Download");
    if (activeID != model.id)
        return look;
    if (state.kind == Kind::downloading || state.kind == Kind::paused) {
        look.note.clear();
        look.remove = false;
    }
    switch (state.kind) {
    case Kind::downloading:
        look.fraction = state.total < 1 ? 0 : double(state.received) / double(state.total);
        look.progress = true;
        look.progressLabel = true;
        look.progressText = QString::number(std::lround(look.fraction * 100)) + QLatin1Char('%');
        look.actionTitle = QStringLiteral("Pause");
        break;
    case Kind::paused:
        look.fraction = model.bytes < 1 ? 0 : double(state.received) / double(model.bytes);
        look.progress = true;
        look.progressLabel = true;
        look.progressText = QStringLiteral("Paused");
        look.actionTitle = QStringLiteral("Resume");
        break;
    case Kind::failed: {
        // Why, and offline what else there is; after "Try again", that it tried.
        QString why = state.message;
        if (state.message == ModelDownloads::noConnectionText(model))
            why += QLatin1Char(' ') + ModelDownloads::byHandText(model);
        if (retried)
            why = QStringLiteral("Tried again just now. ") + why;
        // The damaged file is still what is on disk: it keeps its label and
        // its "Remove", and the failure is said after it.
        if (damaged) {
            look.note = damagedNote(model, downloadsAvailable) + QLatin1Char(' ') + why;
            break;
        }
        look.progressLabel = true;
        look.progressText = QStringLiteral("Didn’t finish");
        look.actionTitle = QStringLiteral("Try again");
        look.note = why;
        break;
    }
    case Kind::idle:
    case Kind::done:
        break;
    }
    return look;
}

ModelRow::ModelRow(const ModelStore::Model& model, ModelDownloads& store, bool isActive,
                   std::function<void(const ModelStore::Model&)> onRemove, std::function<void(const QString&)> onUse,
                   QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , store_(store)
    , isActive_(isActive)
    , onRemove_(std::move(onRemove))
    , onUse_(std::move(onUse))
{
    auto* title = new QWidget;
    auto* titleLine = new QHBoxLayout(title);
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(8);
    titleLine->addWidget(Label::row(model.name), 0, Qt::AlignVCenter);
    if (model.badge)
        titleLine->addWidget(new Badge(*model.badge), 0, Qt::AlignVCenter);
    if (model.bytes > 0)
        titleLine->addWidget(Label::micro(ModelStore::byteCount(model.bytes)), 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    note_ = Label::help(QString());
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->hide();
    QWidget* left = Stack::tight({title, Label::help(ModelStore::detail(model)), note_}, 3);

    progressLabel_ = Label::micro(QString());
    progress_ = new QProgressBar;
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedSize(96, 6);
    remove_ = new TextButton(QStringLiteral("Remove"), [this] { tappedRemove(); });
    remove_->setTint(Brand::Role::mute);
    remove_->setFont(systemFont(12.5, QFont::Normal));
    action_ = new OutlineButton(QString(), [this] { tapped(); });
    action_->setFixedSize(112, 30);
    inUse_ = new InUsePill;

    auto* right = new QWidget;
    auto* rightLine = new QHBoxLayout(right);
    rightLine->setContentsMargins(0, 0, 0, 0);
    rightLine->setSpacing(12);
    for (QWidget* w : {static_cast<QWidget*>(progressLabel_), static_cast<QWidget*>(progress_),
                       static_cast<QWidget*>(remove_), static_cast<QWidget*>(action_), inUse_})
        rightLine->addWidget(w, 0, Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SideBySide(left, right, QMargins(), 16));

    progressLabel_->hide();
    progress_->hide();
    remove_->hide();

    QPointer<ModelRow> self(this);
    store_.addObserver([self](const ModelDownloads::State& state) {
        if (self && &self->source() == &self->store_)
            self->render(state);
    });
    // Another store's transfer of this model is followed as it goes, and
    // the row falls back to its own store once that transfer is over.
    watch_ = ModelDownloads::watchAll([self] {
        if (self)
            self->render(self->source().state());
    });
    render(source().state());
}

ModelDownloads& ModelRow::source() const
{
    return *ModelDownloads::handling(model_.id, &store_);
}

bool ModelRow::damaged()
{
    const QString path = model_.url();
    const ModelFiles::Verdict verdict = ModelFiles::known(path);
    if (verdict == ModelFiles::Verdict::unknown && !checking_ && QFileInfo(path).isFile()) {
        // The first look at a large file reads all of it: never here.
        checking_ = true;
        static const platform::QueuePtr queue =
            platform::Scheduler::shared().makeQueue(QStringLiteral("pellix.models.check"));
        QPointer<ModelRow> self(this);
        queue->async([self, path] {
            ModelFiles::problem(path);
            platform::Scheduler::shared().onMain([self] {
                if (!self)
                    return;
                self->checking_ = false;
                self->render(self->source().state());
            });
        });
    }
    return verdict == ModelFiles::Verdict::damaged;
}

void ModelRow::render(const ModelDownloads::State& state)
{
    const bool onDisk = QFileInfo(model_.url()).isFile();
    if (state.kind != Kind::failed)
        retried_ = retried_ && state.kind == Kind::downloading;
    shown_ = look(model_, onDisk, isActive_, source().activeID(), state, ModelDownloads::available(model_),
                  onDisk && damaged(), retried_);
    inUse_->setVisible(shown_.inUse);
    action_->setVisible(shown_.action);
    action_->setText(shown_.actionTitle);
    remove_->setVisible(shown_.remove);
    progress_->setVisible(shown_.progress);
    progress_->setValue(int(std::lround(shown_.fraction * 1000)));
    progressLabel_->setVisible(shown_.progressLabel);
    progressLabel_->setText(shown_.progressText);
    note_->setVisible(!shown_.note.isEmpty());
    note_->setText(shown_.note);
}

void ModelRow::tapped()
{
    if (QFileInfo(model_.url()).isFile() && ModelFiles::known(model_.url()) != ModelFiles::Verdict::damaged) {
        if (onUse_)
            onUse_(model_.id);
        return;
    }
    ModelDownloads& store = source();
    if (store.activeID() == model_.id) {
        switch (store.state().kind) {
        case Kind::paused:
            store.start(model_);
            return;
        case Kind::failed:
            retried_ = true;
            store.start(model_);
            return;
        case Kind::downloading:
            store.pause();
            return;
        case Kind::idle:
        case Kind::done:
            break;
        }
    }
    Alert alert;
    alert.message = QStringLiteral("Download ") + model_.name + QLatin1Char('?');
    const auto problem = store_.spaceProblem ? store_.spaceProblem(model_) : std::nullopt;
    if (problem) {
        alert.informative = *problem;
        alert.buttons = {QStringLiteral("OK")};
    } else {
        alert.informative = QStringLiteral("This is a ") + ModelStore::byteCount(model_.bytes)
                            + QStringLiteral(" download. Once it’s on this computer it works without the internet.");
        alert.buttons = {QStringLiteral("Download"), QStringLiteral("Cancel")};
    }
    QPointer<ModelRow> self(this);
    alert.answered = [self](int button) {
        if (!self || button != 0)
            return;
        if (self->store_.spaceProblem && self->store_.spaceProblem(self->model_))
            return;
        self->store_.start(self->model_);
    };
    ask(alert);
}

// A sheet on the row's window, or a modal box when the row is in none.
void ModelRow::ask(const Alert& alert)
{
    Kit::Alerts::shared().ask({alert.message, alert.informative, alert.buttons}, this, alert.answered);
}

void ModelRow::tappedRemove()
{
    Alert alert;
    alert.message = QStringLiteral("Remove ") + model_.name + QLatin1Char('?');
    alert.informative = QStringLiteral("Dictation carries on as normal, and you can download ") + model_.name
                        + QStringLiteral(" again whenever you want it.");
    alert.buttons = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
    QPointer<ModelRow> self(this);
    alert.answered = [self](int button) {
        if (self && button == 0 && self->onRemove_)
            self->onRemove_(self->model_);
    };
    ask(alert);
}
