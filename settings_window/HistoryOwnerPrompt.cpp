#include "settings_window/HistoryOwnerPrompt.h"

#include "platform/OwnerCheck.h"
#include "platform/Scheduler.h"
#include "presentation/Brand.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/ViewFactories.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <thread>
#include <utility>

namespace HistoryOwnerPrompt {

namespace {

using Answer = platform::OwnerCheck::Answer;

std::function<void(const QString&, Typing)>& fake()
{
    static std::function<void(const QString&, Typing)> f;
    return f;
}

// Overwrites the field's text where we can reach it, then empties it.
void forget(QLineEdit* field)
{
    QString text = field->text();
    std::fill(text.begin(), text.end(), QChar(u'\0'));
    field->setText(text);
    field->clear();
}

// The check blocks (and waits after a wrong password): off the main thread,
// the answer back on it.
void checkAside(QByteArray password, std::function<void(Answer)> answered)
{
    auto secret = std::make_shared<QByteArray>(std::move(password));
    std::thread([secret, answered = std::move(answered)] {
        const Answer answer = platform::OwnerCheck::shared().check(*secret);
        platform::Scheduler::shared().onMain([answered, answer] { answered(answer); });
    }).detach();
}

class Dialog final : public QDialog {
public:
    Dialog(const QString& reason, QWidget* parent, std::function<void()> confirmed)
        : QDialog(parent)
        , confirmed_(std::move(confirmed))
    {
        setObjectName(QStringLiteral("historyOwnerPrompt"));
        setWindowTitle(QStringLiteral("Pellix"));
        setModal(true);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Brand::bg());
        setPalette(p);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(22, 20, 22, 18);
        column->setSpacing(10);
        // The reason names how much goes: it wraps rather than being cut.
        column->addWidget(new BrandLabel(message(reason), Brand::Role::ink, Brand::display(14.5, QFont::DemiBold),
                                         BrandLabel::Lines::wrap));
        column->addWidget(Label::help(informative()));
        field_ = new PaddedField(QStringLiteral("Password"));
        field_->setObjectName(QStringLiteral("ownerPassword"));
        field_->setEchoMode(QLineEdit::Password);
        field_->setAccessibleName(QStringLiteral("Password"));
        field_->setFixedWidth(300);
        column->addSpacing(4);
        column->addWidget(field_);
        // What became of the last try; room kept for it, so the buttons stay put.
        status_ = Label::help(QString());
        status_->setObjectName(QStringLiteral("ownerPromptStatus"));
        status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * 2);
        status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(status_);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* cancel = new OutlineButton(QStringLiteral("Cancel"), [this] { finish(false); });
        cancel->setObjectName(QStringLiteral("ownerPromptCancel"));
        buttons->addWidget(cancel);
        allow_ = new FilledButton(QStringLiteral("Allow"), [this] { submit(); });
        allow_->setObjectName(QStringLiteral("ownerPromptAllow"));
        buttons->addWidget(allow_);
        column->addLayout(buttons);
        QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
        field_->setFocus();
    }

    ~Dialog() override { forget(field_); }

protected:
    void reject() override { finish(false); }

private:
    void say(const QString& text, Brand::Role role)
    {
        status_->setRole(role);
        status_->setText(text);
        status_->setAccessibleName(text);
    }

    void submit()
    {
        if (checking_ || !confirmed_)
            return;
        QString typed = field_->text();
        QByteArray password = typed.toUtf8();
        std::fill(typed.begin(), typed.end(), QChar(u'\0'));
        forget(field_);
        checking_ = true;
        field_->setEnabled(false);
        allow_->setEnabled(false);
        say(checkingText(), Brand::Role::mute);
        QPointer<Dialog> self(this);
        checkAside(std::move(password), [self](Answer answer) {
            if (self)
                self->answered(answer);
        });
    }

    void answered(Answer answer)
    {
        checking_ = false;
        if (!confirmed_)
            return;
        if (answer == Answer::confirmed) {
            finish(true);
            return;
        }
        say(answer == Answer::refused ? refusedText() : failedText(), Brand::Role::error);
        field_->setEnabled(true);
        allow_->setEnabled(true);
        field_->setFocus();
    }

    void finish(bool allowed)
    {
        if (!confirmed_)
            return;
        std::function<void()> confirmed = std::exchange(confirmed_, nullptr);
        forget(field_);
        hide();
        deleteLater();
        if (allowed)
            confirmed();
    }

    PaddedField* field_;
    BrandLabel* status_;
    FilledButton* allow_;
    std::function<void()> confirmed_;
    bool checking_ = false;
};

} // namespace

QString message(const QString& reason)
{
    return QStringLiteral("Pellix wants to ") + reason + QStringLiteral(".");
}

QString informative()
{
    return QStringLiteral("Enter your password to allow this.");
}

QString checkingText()
{
    return QStringLiteral("Checking…");
}

QString refusedText()
{
    return QStringLiteral("That password isn’t right. Nothing was deleted; try again.");
}

QString failedText()
{
    return QStringLiteral("Pellix couldn’t check the password just now. Nothing was deleted; try again.");
}

void request(const QString& reason, QWidget* from, std::function<void()> confirmed)
{
    if (fake()) {
        fake()(reason, [confirmed = std::move(confirmed)](std::optional<QByteArray> typed) {
            if (typed)
                checkAside(std::move(*typed), [confirmed](Answer answer) {
                    if (answer == Answer::confirmed)
                        confirmed();
                });
        });
        return;
    }
    auto* dialog = new Dialog(reason, from ? from->window() : nullptr, std::move(confirmed));
    dialog->setWindowModality(from ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void replaceForTesting(std::function<void(const QString&, Typing)> f)
{
    fake() = std::move(f);
}

} // namespace HistoryOwnerPrompt
