#include "settings_window/HistoryOwnerPrompt.h"

#include "platform/OwnerCheck.h"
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

namespace HistoryOwnerPrompt {

namespace {

std::function<void(const QString&, Answer)>& fake()
{
    static std::function<void(const QString&, Answer)> f;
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

class Dialog final : public QDialog {
public:
    Dialog(const QString& reason, QWidget* parent, Answer done)
        : QDialog(parent)
        , done_(std::move(done))
    {
        setWindowTitle(QStringLiteral("Pellix"));
        setModal(true);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Brand::bg());
        setPalette(p);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(22, 20, 22, 18);
        column->setSpacing(10);
        column->addWidget(Label::heading(message(reason)));
        column->addWidget(Label::help(informative()));
        field_ = new PaddedField(QStringLiteral("Password"));
        field_->setEchoMode(QLineEdit::Password);
        field_->setAccessibleName(QStringLiteral("Password"));
        field_->setFixedWidth(300);
        column->addSpacing(4);
        column->addWidget(field_);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        buttons->addWidget(new OutlineButton(QStringLiteral("Cancel"), [this] { finish(false); }));
        auto* allow = new FilledButton(QStringLiteral("Allow"), [this] { finish(true); });
        buttons->addWidget(allow);
        column->addSpacing(6);
        column->addLayout(buttons);
        QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { finish(true); });
        field_->setFocus();
    }

    ~Dialog() override { forget(field_); }

protected:
    void reject() override { finish(false); }

private:
    void finish(bool allowed)
    {
        if (!done_)
            return;
        Answer done = std::exchange(done_, nullptr);
        std::optional<QByteArray> password;
        if (allowed) {
            QString typed = field_->text();
            password = typed.toUtf8();
            std::fill(typed.begin(), typed.end(), QChar(u'\0'));
        }
        forget(field_);
        hide();
        deleteLater();
        done(std::move(password));
    }

    PaddedField* field_;
    Answer done_;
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

void ask(const QString& reason, QWidget* from, Answer done)
{
    if (fake()) {
        fake()(reason, std::move(done));
        return;
    }
    auto* dialog = new Dialog(reason, from ? from->window() : nullptr, std::move(done));
    dialog->setWindowModality(from ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void replaceForTesting(std::function<void(const QString&, Answer)> f)
{
    fake() = std::move(f);
}

} // namespace HistoryOwnerPrompt
