#include "settings_window/ModelRow.h"

#include "presentation/Brand.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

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

// The row's pieces in plain Qt, each behind one small function so the shared
// controls can take their place.
QLabel* label(const QString& text, qreal size, QFont::Weight weight, bool mute)
{
    auto* l = new QLabel(text);
    l->setFont(systemFont(size, weight));
    if (mute) {
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, Brand::mute());
        l->setPalette(palette);
    }
    return l;
}
QLabel* rowLabel(const QString& text) { return label(text, 13.5, QFont::Medium, false); }
QLabel* helpLabel(const QString& text)
{
    QLabel* l = label(text, 12, QFont::Normal, true);
    l->setWordWrap(true);
    return l;
}
QLabel* microLabel() { return label(QString(), 11, QFont::Medium, true); }
QLabel* badge(const QString& text)
{
    QLabel* l = label(text, 11, QFont::DemiBold, false);
    l->setContentsMargins(7, 2, 7, 2);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; }")
                         .arg(Brand::accentWash().name(), Brand::accent().name()));
    return l;
}
QPushButton* outlineButton()
{
    auto* b = new QPushButton;
    b->setFixedSize(112, 30);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
QPushButton* textButton(const QString& title)
{
    auto* b = new QPushButton(title);
    b->setFlat(true);
    b->setFont(systemFont(12.5, QFont::Normal));
    b->setCursor(Qt::PointingHandCursor);
    QPalette palette = b->palette();
    palette.setColor(QPalette::ButtonText, Brand::mute());
    b->setPalette(palette);
    return b;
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

void askWithMessageBox(QWidget* row, const ModelRow::Alert& alert)
{
    QWidget* window = row ? row->window() : nullptr;
    const bool inWindow = window && window != row;
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Pellix"), alert.message, QMessageBox::NoButton,
                                inWindow ? window : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(alert.informative);
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.push_back(box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box->setWindowModality(inWindow ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered = alert.answered](int) {
        if (answered)
            answered(int(buttons.indexOf(box->clickedButton())));
    });
    box->open();
}

} // namespace

ModelRow::Look ModelRow::look(const ModelStore::Model& model, bool onDisk, bool isActive,
                              const std::optional<QString>& activeID, const ModelDownloads::State& state,
                              bool downloadsAvailable)
{
    Look look;
    if (onDisk) {
        if (isActive) {
            look.action = false;
            look.inUse = true;
        } else {
            look.actionTitle = QStringLiteral("Use");
            look.remove = !model.bundled;
        }
        return look;
    }
    if (!downloadsAvailable) {
        look.action = false;
        look.progressLabel = true;
        look.progressText = ModelDownloads::unavailableShortText();
        look.note = ModelDownloads::unavailableText(model);
        return look;
    }
    look.actionTitle = QStringLiteral("Download");
    if (activeID != model.id)
        return look;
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
    case Kind::failed:
        look.progressLabel = true;
        look.progressText = QStringLiteral("Didn’t finish");
        look.actionTitle = QStringLiteral("Try again");
        break;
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
    , ask(askWithMessageBox)
    , model_(model)
    , store_(store)
    , isActive_(isActive)
    , onRemove_(std::move(onRemove))
    , onUse_(std::move(onUse))
{
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(3);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(rowLabel(model.name), 0, Qt::AlignVCenter);
    if (model.badge)
        title->addWidget(badge(*model.badge), 0, Qt::AlignVCenter);
    title->addStretch(1);
    left->addLayout(title);
    left->addWidget(helpLabel(model.detail));
    note_ = helpLabel(QString());
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->hide();
    left->addWidget(note_);

    progressLabel_ = microLabel();
    progress_ = new QProgressBar;
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedSize(96, 6);
    remove_ = textButton(QStringLiteral("Remove"));
    action_ = outlineButton();
    inUse_ = new InUsePill;

    auto* right = new QHBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(12);
    for (QWidget* w : {static_cast<QWidget*>(progressLabel_), static_cast<QWidget*>(progress_),
                       static_cast<QWidget*>(remove_), static_cast<QWidget*>(action_), inUse_})
        right->addWidget(w, 0, Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addLayout(left, 1);
    row->addLayout(right, 0);

    progressLabel_->hide();
    progress_->hide();
    remove_->hide();

    connect(action_, &QPushButton::clicked, this, [this] { tapped(); });
    connect(remove_, &QPushButton::clicked, this, [this] { tappedRemove(); });

    QPointer<ModelRow> self(this);
    store_.addObserver([self](const ModelDownloads::State& state) {
        if (self)
            self->render(state);
    });
    render(store_.state());
}

void ModelRow::render(const ModelDownloads::State& state)
{
    const bool onDisk = QFileInfo(model_.url()).isFile();
    shown_ = look(model_, onDisk, isActive_, store_.activeID(), state, ModelDownloads::available());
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
    if (QFileInfo(model_.url()).isFile()) {
        if (onUse_)
            onUse_(model_.id);
        return;
    }
    if (store_.activeID() == model_.id) {
        switch (store_.state().kind) {
        case Kind::paused:
        case Kind::failed:
            store_.start(model_);
            return;
        case Kind::downloading:
            store_.pause();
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
    ask(this, alert);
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
    ask(this, alert);
}
